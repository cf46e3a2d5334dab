/*
 * Looks up the workbooks module's calls and has them write the sheet to the temporary path that
 * the atomic writer supplies, turning either step's reported failure into OutputError.
 */
#include "xlsx.h"

#include "atomic_file.h"
#include "workbooks/workbooks.h"

namespace tardel::output {

void writeXlsx(const Sheet& sheet, const QString& path) {
    QString problem;
    const workbooks::Workbooks* calls = workbooks::workbooks(&problem);
    // Checked before the atomic write begins, so a missing module leaves path untouched.
    if (!calls)
        throw OutputError(QStringLiteral("لم يُكتب ملف Excel: %1").arg(problem));
    writeAtomicallyByPath(path, [&sheet, calls](const QString& temporaryPath) {
        const workbooks::Written written = calls->write(sheet, temporaryPath);
        if (!written.ok)
            throw OutputError(written.error, written.systemError);
    });
}

} // namespace tardel::output
