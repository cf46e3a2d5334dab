#pragma once

#include <QString>
#include <variant>

namespace tardel::lateness {

// Whether this login may add, change and delete lateness rows at a school
// (a school file, or its schema on the office's server). The answer comes
// from the place itself: the server's privileges on st_takhir, or whether
// the file and its folder may be written. Never from a setting: whoever sits
// at the computer could change that. A school that cannot be asked counts as
// writable; the window goes on as before, and a write that then fails says
// why in the error box.
bool mayWriteLatenessAt(const QString& location);

// The line a window shows while the login may only read.
inline const QString kReadOnlyNote = QStringLiteral("للاطلاع فقط");
// Why the morning gate does not open for such a login.
inline const QString kGateRefusedReadOnly = QStringLiteral(
    "لا تفتح بوابة الصباح لهذا المستخدم لأنه للاطلاع فقط ولا يملك حق تسجيل التأخر في هذه المدرسة؛ راجع مدير النظام.");

// The clerk's name the program tells the database with each write (the
// record of who changed what). checkedClerkName gives the name as kept, or
// the Arabic sentence refusing it; setClerkName takes a name that passes
// those checks (one refused leaves the operating system's user name).
std::variant<QString, QString> checkedClerkName(const QString& name);
void setClerkName(const QString& name);
QString clerkName();
// The operating system's user running the program.
QString osUserName();

} // namespace tardel::lateness
