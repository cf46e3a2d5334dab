#include "arabic_text.h"

#include "data/numeric_text.h"

using tardel::data::asciiDigits;

namespace tardel::platform {

QString searchKey(const QString& text) {
    // Written into a buffer of the text's length (the key is never longer):
    // a roster's keys are made in one go, and a character appended at a time
    // cost more than the rest of the work.
    QString out(text.size(), Qt::Uninitialized);
    QChar* const begin = out.data();
    QChar* to = begin;
    for (const QChar c : text) {
        char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            u = static_cast<char16_t>(u'0' + (u - 0x0660)); // ٠–٩
        else if (u >= 0x06F0 && u <= 0x06F9)
            u = static_cast<char16_t>(u'0' + (u - 0x06F0)); // ۰–۹
        if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == 0x0640)
            continue; // diacritics and tatweel
        switch (u) {
        case 0x0623: // أ
        case 0x0625: // إ
        case 0x0622: // آ
        case 0x0671: // ٱ
            u = 0x0627;
            break;
        case 0x0629: // ة
            u = 0x0647;
            break;
        case 0x0649: // ى
            u = 0x064A;
            break;
        default:
            // Arabic letters have no case; ASCII is lowered here, the rest
            // by Qt's tables.
            if (u >= u'A' && u <= u'Z')
                u = static_cast<char16_t>(u + (u'a' - u'A'));
            else if (u >= 0x80 && !(u >= 0x0600 && u <= 0x06FF))
                u = QChar(u).toLower().unicode();
        }
        *to++ = QChar(u);
    }
    out.truncate(to - begin);
    return out;
}

QValidator::State DigitsValidator::validate(QString& input, int& pos) const {
    Q_UNUSED(pos);
    // Rewrites the caller's text in place, which is how the box comes to hold ASCII digits.
    input = asciiDigits(input);
    if (input.size() > m_maxLength)
        return Invalid;
    for (const QChar c : input) {
        if (c < u'0' || c > u'9')
            return Invalid;
    }
    // An empty input gets here too, so the box can be cleared.
    return Acceptable;
}

} // namespace tardel::platform
