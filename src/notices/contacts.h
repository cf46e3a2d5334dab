#pragma once

#include <QString>
#include <variant>

// The guardian's mobile number and e-mail address as the school's roster
// keeps them, checked before anything is sent: a value that could change a
// message's headers or a gateway's request is refused, never cleaned up
// into something else.
namespace tardel::notices {

// The text itself, or the Arabic sentence refusing it.
using Checked = std::variant<QString, QString>;
inline bool isRefused(const Checked& c) {
    return c.index() == 1;
}
inline const QString& checkedValue(const Checked& c) {
    return c.index() == 0 ? std::get<0>(c) : std::get<1>(c);
}

// Whether the text holds a line break or another control character: such a
// name, subject or address could start a header of its own.
bool hasControlCharacters(const QString& text);

// A mobile number: digits (Arabic-Indic digits read as ASCII), an optional
// leading "+" or "00", blanks and dashes between the digits dropped;
// 8 to 15 digits. Letters or anything else are refused.
Checked checkedMobile(const QString& stored);

// An e-mail address: one "@", a local part and a domain of printable ASCII
// without blanks, quotes, angle brackets, commas or semicolons, a domain
// with a dot and no empty label. Anything else is refused.
Checked checkedEmail(const QString& stored);

// A student's name as it goes into a subject and a message: refused when it
// holds a control character; blanks run together otherwise.
Checked checkedName(const QString& stored);

} // namespace tardel::notices
