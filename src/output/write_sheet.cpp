/*
 * Picks an output format from a name or a path's extension and hands the sheet to the writer for
 * it; the stamp goes to the PDF alone, since the other two writers take no print date.
 */
#include "write_sheet.h"

#include "csv.h"
#include "xlsx.h"

#include <QFileInfo>

namespace tardel::output {

std::optional<Format> formatNamed(const QString& name) {
    const QString n = name.toLower();
    if (n == u"pdf")
        return Format::Pdf;
    if (n == u"xlsx")
        return Format::Xlsx;
    if (n == u"csv")
        return Format::Csv;
    return std::nullopt;
}

// The suffix is what follows the last dot, so "list.2026.PDF" gives "PDF", which formatNamed
// matches in lower case.
std::optional<Format> formatOfPath(const QString& path) {
    return formatNamed(QFileInfo(path).suffix());
}

void writeSheet(const Sheet& sheet, const QString& path, Format format, const PrintStamp& stamp) {
    switch (format) {
    case Format::Pdf:
        writePdf(sheet, path, stamp);
        return;
    case Format::Xlsx:
        writeXlsx(sheet, path);
        return;
    case Format::Csv:
        writeCsv(sheet, path);
        return;
    }
}

} // namespace tardel::output
