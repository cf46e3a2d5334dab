#pragma once

#include "lateness/students.h"

#include <QHash>
#include <QString>
#include <vector>

namespace tardel::data {
class Database;
}

// Who is told: the guardian's mobile and e-mail as the school's roster
// import keeps them (st_student.guardian_mobile, guardian_email), and the
// students late on a day with how long. A school whose st_student has no
// such columns (the administration system's own files) simply has no
// contacts. Nothing here writes.
namespace tardel::notices {

struct GuardianContacts {
    QString mobile, email; // as stored; empty when not given
};

struct ContactBook {
    bool hasMobile = false, hasEmail = false;   // the columns exist
    QHash<QString, GuardianContacts> byStudent; // the student number as text
    // "لا توجد أرقام جوال ولا عناوين بريد لأولياء الأمور في ملف هذه المدرسة." when
    // neither column exists; empty otherwise.
    QString missingColumnsSentence() const;
};

// Throws data::DbError.
ContactBook readContacts(data::Database& db);

struct LateOnDay {
    lateness::RosterEntry student;
    int minutes = 0; // the row's duration (almodah)
};

// The selection's students with a lateness row on the Hijri date, in the
// roster's order; a row whose duration cannot be read is left out.
// Throws data::DbError.
std::vector<LateOnDay> lateOnDay(data::Database& db, const lateness::Selection& selection, int year,
                                 int month, int day);

// The same, opening the school (a file or its schema on the server) for
// the one reading: for windows, which never hold the data layer themselves.
ContactBook readContactsAt(const QString& location);
std::vector<LateOnDay> lateOnDayAt(const QString& location, const lateness::Selection& selection, int year,
                                   int month, int day);

} // namespace tardel::notices
