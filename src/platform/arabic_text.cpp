/*
 * Folds spelling variants so that names can be compared, and limits an input box to digits; both
 * pass the text through asciiDigits before looking at it.
 */
#include "arabic_text.h"

#include "data/numeric_text.h"

using tardel::data::asciiDigits;

namespace tardel::platform {

// The key is for comparing, not for showing: "أحمد" and "احمد" give the same one. Both sides of a
// comparison must go through here.
QString searchKey(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : asciiDigits(text)) {
        const char16_t u = c.unicode();
        if ((u >= 0x064B && u <= 0x065F) || u == 0x0670 || u == 0x0640)
            continue; // diacritics and tatweel
        switch (u) {
        case 0x0623: // أ
        case 0x0625: // إ
        case 0x0622: // آ
        case 0x0671: // ٱ
            out += QChar(0x0627);
            break;
        case 0x0629: // ة
            out += QChar(0x0647);
            break;
        case 0x0649: // ى
            out += QChar(0x064A);
            break;
        default:
            out += c.toLower();
        }
    }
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
