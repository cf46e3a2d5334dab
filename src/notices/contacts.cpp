/*
 * Checks a student's stored mobile number, email address and name before they are used for a
 * notice. Each check returns a Checked whose alternative 0 holds the tidied value and alternative
 * 1 the Arabic reason for refusal. The checks share no state and can run in any order.
 */
#include "contacts.h"

#include "data/numeric_text.h"

#include <QStringList>

namespace tardel::notices {

// The line and paragraph separators have Unicode categories of their own, so the control category
// alone would miss them. Tabs and newlines count as controls; empty text gives false.
bool hasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        const auto category = c.category();
        if (category == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

Checked checkedMobile(const QString& stored) {
    const QString text = data::asciiDigits(stored).trimmed();
    if (text.isEmpty())
        return Checked(std::in_place_index<1>, QStringLiteral("لا يوجد رقم جوال."));
    QString digits;
    bool plus = false;
    // A plus is accepted only as the first character, and a space or hyphen only after a digit and
    // before the last character. "+12 345-6789" leaves the digits 123456789 with plus set, while
    // "12345678-" is refused.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9')
            digits += c;
        else if (c == u'+' && i == 0)
            plus = true;
        else if ((c == u' ' || c == u'-') && !digits.isEmpty() && i + 1 < text.size())
            continue;
        else
            return Checked(std::in_place_index<1>,
                           QStringLiteral("رقم الجوال «%1» فيه ما ليس رقماً.").arg(stored.simplified()));
    }
    // A leading 00 is rewritten as a plus before the length is checked, so 00123456789 counts as 9
    // digits and becomes +123456789.
    if (!plus && digits.startsWith(QStringLiteral("00"))) {
        digits.remove(0, 2);
        plus = true;
    }
    if (digits.size() < 8 || digits.size() > 15)
        return Checked(std::in_place_index<1>,
                       QStringLiteral("رقم الجوال «%1» ليس بطول رقم جوال.").arg(stored.simplified()));
    return Checked(std::in_place_index<0>, plus ? u'+' + digits : digits);
}

Checked checkedEmail(const QString& stored) {
    const QString text = stored.trimmed();
    const auto refuse = [&stored] {
        return Checked(std::in_place_index<1>,
                       QStringLiteral("عنوان البريد «%1» غير صالح.").arg(stored.simplified()));
    };
    if (text.isEmpty())
        return Checked(std::in_place_index<1>, QStringLiteral("لا يوجد عنوان بريد."));
    if (text.size() > 254 || text.count(u'@') != 1)
        return refuse();
    // Only visible ASCII passes, which also limits the letter and digit test on the domain below
    // to ASCII.
    for (const QChar c : text) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return refuse();
        if (QStringLiteral("\"<>(),;:[]\\").contains(c))
            return refuse();
    }
    const qsizetype at = text.indexOf(u'@');
    const QString local = text.left(at), domain = text.mid(at + 1);
    if (local.isEmpty() || local.size() > 64 || local.startsWith(u'.') || local.endsWith(u'.') ||
        local.contains(QStringLiteral("..")))
        return refuse();
    // split keeps empty parts, so a doubled, leading or trailing dot shows up as an empty label
    // and is refused in the loop. A single label such as localhost is refused for having no dot.
    const QStringList labels = domain.split(u'.');
    if (labels.size() < 2)
        return refuse();
    for (const QString& label : labels) {
        if (label.isEmpty() || label.startsWith(u'-') || label.endsWith(u'-'))
            return refuse();
        for (const QChar c : label)
            if (!c.isLetterOrNumber() && c != u'-')
                return refuse();
    }
    return Checked(std::in_place_index<0>, text);
}

Checked checkedName(const QString& stored) {
    // Tested on the stored text, because simplified() turns newlines and tabs into spaces and
    // would hide them.
    if (hasControlCharacters(stored))
        return Checked(std::in_place_index<1>,
                       QStringLiteral("اسم الطالب فيه سطر جديد أو رمز تحكم؛ لم يُرسل."));
    const QString name = stored.simplified();
    if (name.isEmpty())
        return Checked(std::in_place_index<1>, QStringLiteral("اسم الطالب فارغ؛ لم يُرسل."));
    return Checked(std::in_place_index<0>, name);
}

} // namespace tardel::notices
