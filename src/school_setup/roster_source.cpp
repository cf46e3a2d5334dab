/*
 * Opens a roster file and chooses the reader for its format. openRosterFile checks the path, reads
 * the bytes and lets formatOf decide from them and the name; CSV is then read from those bytes,
 * while the spreadsheet readers get the path. keepRow holds the rule on blank rows and the row
 * limit for the readers.
 */
#include "roster_source.h"

#include "data/school_files.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tardel::school_setup {

// Not in the header, so this declaration has to stay the same as the definition, or the program no
// longer links.
std::unique_ptr<RowSource> csvRowsShown(const QByteArray& bytes, const ReadLimits& limits,
                                        const QString& shown);

// A row the reader hands on: a blank one is skipped; past the limit the
// file is no school's roster.
bool keepRow(const SourceRow& row, int& kept, const ReadLimits& limits) {
    // A row without cells is blank too, because all_of is true for an empty range.
    const bool blank = std::all_of(row.cells.begin(), row.cells.end(),
                                   [](const QString& cell) { return cell.trimmed().isEmpty(); });
    if (blank)
        return false;
    // kept belongs to the caller and has to live as long as its reading. Blank rows do not count;
    // with a limit of 50000 the 50001st row with content throws.
    if (++kept > limits.rows)
        throw RosterError(
            QStringLiteral("في الملف أكثر من %1 صف؛ هذا لا يكون قائمة طلاب مدرسة.").arg(limits.rows));
    return true;
}

// The content goes before the name: a file called list.csv that starts with the zip signature is
// read as XLSX. The suffix decides only when neither signature fits, and an unknown suffix means
// CSV.
RosterFormat formatOf(const QString& path, const QByteArray& firstBytes) {
    if (firstBytes.startsWith("PK\x03\x04"))
        return RosterFormat::Xlsx;
    if (firstBytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return RosterFormat::Xls;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xlsx" || suffix == u"xlsm")
        return RosterFormat::Xlsx;
    if (suffix == u"xls")
        return RosterFormat::Xls;
    return RosterFormat::Csv;
}

namespace {

// The whole file, read through a descriptor opened without blocking and
// checked again after opening, so a FIFO put in its place meanwhile is
// refused rather than waited on.
QByteArray readRegularFile(const QString& path, qint64 size, const QString& refusal) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw RosterError(QStringLiteral("تعذّر فتح الملف %1: %2.")
                              .arg(data::displayPath(path), QString::fromLocal8Bit(strerror(errno))));
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw RosterError(refusal);
    }
    QByteArray bytes;
    // The size comes from the earlier stat and bounds the read, so a file that grows meanwhile
    // cannot go past the limit already checked.
    bytes.resize(size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, bytes.data() + done, static_cast<size_t>(size - done));
        // A read interrupted by a signal has failed without reaching the end, so it is tried
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    ::close(fd);
    // A file that became shorter since the stat leaves unread space at the end of the buffer; it
    // is cut off so that it is not parsed as text.
    bytes.truncate(done);
    return bytes;
}

} // namespace

std::unique_ptr<RowSource> openRosterFile(const QString& path, const ReadLimits& limits) {
    const QString shown = data::displayPath(path);
    const QString notRegular =
        QStringLiteral("المسار %1 ليس ملفاً عادياً يمكن قراءة قائمة الطلاب منه.").arg(shown);
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        throw RosterError(QStringLiteral("ملف قائمة الطلاب %1 غير موجود.").arg(shown));
    if (S_ISDIR(info.st_mode))
        throw RosterError(QStringLiteral("المسار %1 مجلد وليس ملف قائمة طلاب.").arg(shown));
    // The type is settled before the size is looked at, because st_size says how much there is to
    // read only for a regular file.
    if (!S_ISREG(info.st_mode))
        throw RosterError(notRegular);
    if (info.st_size == 0)
        throw RosterError(QStringLiteral("الملف %1 فارغ، ليس فيه طلاب.").arg(shown));
    if (info.st_size > limits.fileBytes)
        throw RosterError(QStringLiteral("الملف %1 أكبر من %2 ميغابايت؛ هذا لا يكون قائمة طلاب مدرسة.")
                              .arg(shown)
                              .arg(limits.fileBytes / (1024 * 1024)));
    const QByteArray bytes = readRegularFile(path, info.st_size, notRegular);
    // Eight bytes are enough for the longer of the two signatures.
    switch (formatOf(path, bytes.left(8))) {
    case RosterFormat::Xlsx:
        return xlsxRows(path, limits);
    case RosterFormat::Xls:
        return xlsRows(path, limits);
    case RosterFormat::Csv:
        break;
    }
    return csvRowsShown(bytes, limits, shown);
}

} // namespace tardel::school_setup
