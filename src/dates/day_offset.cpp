#include "day_offset.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tardel::dates {

QStringList offsetItems() {
    // A left-to-right mark before each signed number: in the right-to-left
    // list the sign stays before the digit ("-2", not "2-").
    const QChar ltr(0x200E);
    return {ltr + QStringLiteral("-2"), ltr + QStringLiteral("-1"), QStringLiteral("0"),
            ltr + QStringLiteral("+1"), ltr + QStringLiteral("+2")};
}

std::optional<int> parseOffsetIndex(const QByteArray& content) {
    // First line, then its first field (fields end at a comma or a blank
    // after the value).
    QByteArray line = content;
    const int eol = line.indexOf('\n');
    if (eol >= 0)
        line.truncate(eol);
    line = line.trimmed();
    const int comma = line.indexOf(',');
    if (comma >= 0)
        line.truncate(comma);
    line = line.trimmed();

    QByteArray number;
    int i = 0;
    if (i < line.size() && (line[i] == '-' || line[i] == '+'))
        number += line[i++];
    bool digits = false;
    bool point = false;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            number += c;
        } else if (c == '.' && !point) {
            point = true;
            number += c;
        } else {
            break;
        }
    }
    if (!digits)
        return std::nullopt;
    // An exponent belongs to the number: "1e308" is far outside the list,
    // not a 1 followed by text.
    if (i < line.size() && (line[i] == 'e' || line[i] == 'E')) {
        int j = i + 1;
        if (j < line.size() && (line[j] == '-' || line[j] == '+'))
            ++j;
        if (j < line.size() && line[j] >= '0' && line[j] <= '9') {
            number += line.mid(i, j - i);
            for (i = j; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
                number += line[i];
        }
    }
    // A number in another base ("0x3") is not a decimal index; reading its
    // leading zero would pick a shift the file never asked for.
    const QByteArray unsignedNumber =
        number.startsWith('-') || number.startsWith('+') ? number.mid(1) : number;
    if (i < line.size() && QByteArray("xXbBoO").contains(line[i]) && unsignedNumber == "0")
        return std::nullopt;
    bool ok = false;
    const double value = number.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value); // the default rounding mode rounds halves to even
    if (rounded < 0 || rounded > 4)
        return std::nullopt;
    return static_cast<int>(rounded);
}

HijriDate shiftedToday(const QDate& today, int index) {
    const int shift = index < 0 ? 0 : index - kNoShiftIndex;
    return HijriCalendar::fromDate(today.addDays(shift));
}

QByteArray offsetFileContent(int index) {
    return QByteArray(" ") + QByteArray::number(index) + QByteArray(" \r\n");
}

int readOffsetIndex(const QString& folder) {
    // Only a regular file is read: a pipe would block startup for ever, and
    // a folder or a device is no offset file. It is checked before opening
    // and again on what was opened (without blocking), in case the name was
    // replaced in between; anything else counts as an unreadable file.
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(kOffsetFileName));
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return kNoShiftIndex;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return kNoShiftIndex;
    QByteArray content;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // The index is one digit; a few hundred bytes hold any sensible first line.
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            content = QByteArray(buffer, static_cast<qsizetype>(n));
    }
    ::close(fd);
    return parseOffsetIndex(content).value_or(kNoShiftIndex);
}

bool writeOffsetIndex(const QString& folder, int index) {
    QSaveFile file(QDir(folder).filePath(kOffsetFileName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(offsetFileContent(index));
    return file.commit();
}

} // namespace tardel::dates
