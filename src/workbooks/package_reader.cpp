#include "workbooks.h"

#include <QFile>
#include <zip.h>

// libzip rather than a library built on minizip: the workbook writer
// carries minizip's zip functions under the same names, and one module
// cannot hold both.
namespace tardel::workbooks {

void* openPackage(const QString& path) {
    int error = 0;
    return zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
}

PartRead readPackagePart(void* package, const QString& name, qint64 limit, QByteArray* bytes) {
    auto* zip = static_cast<zip_t*>(package);
    const zip_int64_t index = zip_name_locate(zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return PartRead::Absent;
    zip_file_t* part = zip_fopen_index(zip, zip_uint64_t(index), 0);
    if (!part)
        return PartRead::Damaged;
    bytes->clear();
    char buffer[64 * 1024];
    PartRead outcome = PartRead::Read;
    for (;;) {
        const zip_int64_t got = zip_fread(part, buffer, sizeof buffer);
        if (got < 0) {
            outcome = PartRead::Damaged;
            break;
        }
        if (got == 0)
            break;
        // Never more than the limit, whatever size the package claims.
        if (bytes->size() + got > limit) {
            outcome = PartRead::TooLarge;
            break;
        }
        bytes->append(buffer, qsizetype(got));
    }
    zip_fclose(part);
    return outcome;
}

void closePackage(void* package) {
    zip_discard(static_cast<zip_t*>(package));
}

} // namespace tardel::workbooks
