#pragma once

#include "lateness/schools.h"
#include "new_school.h"
#include "roster.h"

#include <QString>
#include <QVariant>
#include <array>
#include <vector>

namespace tardel::data {
class Database;
}

// Keeping a school's roster current at the start of a term: a roster file
// (read by readRoster, with its column rules) set against the school's
// st_student, st_sofoof and st_fosool, as a list of changes the clerk reads
// before anything is written, and that list written in one transaction. A
// student missing from the file stays unless the clerk asks to remove them,
// and then only their st_student row goes: st_takhir is never touched. It
// knows no widgets and no command line.
namespace tardel::school_setup {

// One student of st_student as stored.
struct SchoolStudent {
    QVariant storedNumber; // numberh as read: the value that addresses the row
    QString number;        // as compared with the file's (ASCII digits, no blanks)
    std::array<QString, 4> names;
    int gradeCode = 0, sectionCode = 0;
    QString mobile, email; // empty where the table has no such column
};

// The school's side of the comparison.
struct SchoolRoster {
    std::vector<RosterGrade> grades;
    std::vector<RosterSection> sections;
    std::vector<SchoolStudent> students;      // the table's order
    bool hasMobile = false, hasEmail = false; // st_student has guardian_mobile, guardian_email
};

// Reads the school's grades, sections and students. Throws data::DbError.
SchoolRoster readSchoolRoster(data::Database& db);

enum class ChangeKind {
    NewGrade,   // a grade of the file the school has no name for: added to st_sofoof
    NewSection, // the same for a section: added to st_fosool
    Joined,     // a student new to the school
    Moved,      // another grade or section
    Renamed,    // the name parts corrected
    Contacts,   // the guardian's mobile or e-mail, where st_student keeps them
    Missing,    // in the school, not in the file: kept unless asked
};

struct RosterChange {
    ChangeKind kind = ChangeKind::Joined;
    QVariant storedNumber;                // Moved, Renamed, Contacts, Missing: the row's numberh
    QString number;                       // the student's number
    std::array<QString, 4> names;         // the name parts to store (the school's for Missing)
    std::array<QString, 4> oldNames = {}; // Renamed: as the school had them
    int gradeCode = 0, sectionCode = 0;
    QString grade, section; // their names
    int oldGradeCode = 0, oldSectionCode = 0;
    QString oldGrade = {}, oldSection = {}; // Moved
    QString mobile = {}, email = {};        // Joined, Contacts: what is stored (Contacts: empty, unchanged)

    // The change as one Arabic line.
    QString text() const;
    friend bool operator==(const RosterChange&, const RosterChange&) = default;
};

struct RosterUpdate {
    std::vector<RosterChange> changes; // by kind in ChangeKind's order, then the file's (the table's) order
    std::vector<RefusedRow> refused;   // the file's rows that cannot be stored, as a new school lists them
    bool hasMobile = false, hasEmail = false;

    int count(ChangeKind kind) const;
    // Whether applying writes anything.
    bool writes(bool removeMissing) const;
};

// The changes that bring the school to the file. A grade or section of the
// file is the school's when its name is (known grades by any common
// spelling, other names as comparable() sees them); a new one gets the code
// after the school's highest, the new ones among themselves in a new
// school's order. A student of a refused row is not missing.
RosterUpdate compareRoster(const Roster& file, const SchoolRoster& school);

// The counts as one line; removeMissing says what becomes of the missing.
QString countsText(const RosterUpdate& update, bool removeMissing);
// The counts, every change and the refused rows, for the command line.
QString updateText(const RosterUpdate& update, bool removeMissing);

// Writes the changes the clerk read (shown, from compareRoster on file) in
// one transaction. The school is compared with the file again inside it:
// when another clerk changed it since, nothing is written and SetupError
// says so. Missing students are removed only with removeMissing. Throws
// SetupError or data::DbError; on either the school is as it was.
void applyRosterUpdate(data::Database& db, const Roster& file, const RosterUpdate& shown, bool removeMissing);

// The same for a caller that holds no database: the command and the main
// window. Every failure is a SetupError with the sentence the clerk reads.

// The school the command updates: the school of the code in MAR1, else the
// first school of MAR1, else raRUVI.mdb; refused when ZIZ3.mdb, the school
// or its file is not there.
lateness::SchoolFile schoolToUpdate(const QString& dataDir, const QString& code);
// compareRoster with the school at location (a file, or a server schema).
RosterUpdate compareWithSchool(const QString& location, const Roster& file);
// applyRosterUpdate on the school at location.
void applyToSchool(const QString& location, const Roster& file, const RosterUpdate& shown,
                   bool removeMissing);
// What the clerk reads once the changes are written.
QString updatedText(const QString& location);

} // namespace tardel::school_setup
