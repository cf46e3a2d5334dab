/*
 * Reads a number out of loosely typed text and writes it back in plain digits, so that "05", " 5"
 * and "5.0" all become "5". numericText chains the two steps; asciiDigits stands apart and has to
 * run first where Arabic-Indic digits may occur, since leadingNumber ends at them.
 */
#include "numeric_text.h"

#include <cmath>

namespace tardel::data {

namespace {
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}
} // namespace

double leadingNumber(QStringView text) {
    QString digits;
    bool seenSign = false;
    bool seenPoint = false;
    bool seenDigit = false;
    for (QChar c : text) {
        // Blanks are dropped inside the number too: "1 2" reads as 12.
        if (isBlank(c))
            continue;
        if ((c == u'-' || c == u'+') && !seenSign && !seenDigit && !seenPoint) {
            seenSign = true;
            digits += c;
        } else if (c >= u'0' && c <= u'9') {
            seenDigit = true;
            digits += c;
        } else if (c == u'.' && !seenPoint) {
            seenPoint = true;
            digits += c;
        } else {
            break;
        }
    }
    if (!seenDigit)
        return 0.0;
    bool ok = false;
    const double value = digits.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QString plainDecimal(double value) {
    if (value == 0.0)
        return QStringLiteral("0");
    if (std::trunc(value) == value && std::fabs(value) < 9.0e15)
        return QString::number(static_cast<qint64>(value));
    // 2.5 gives "2.500000000000000" and ends as "2.5"; for a large whole number the point stops
    // the loop before the number's own zeros.
    QString text = QString::number(value, 'f', 15);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QString numericText(QStringView text) {
    return plainDecimal(leadingNumber(text));
}

QString asciiDigits(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
    }
    return out;
}

} // namespace tardel::data
