#pragma once

#include "data/sql_texts.h"
#include "dates/weeks.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace tardel::data {
class Database;
}

// The students of a selection with the names the clerk reads: full name,
// grade and section names. The late list, the summary and the notices all
// start from it.
namespace tardel::lateness {

// name1, name2, name3 and name4 joined by single blanks; a Null part is empty
// text and the three blanks are always there.
QString fullName(const QVariant& name1, const QVariant& name2, const QVariant& name3, const QVariant& name4);

// A grade or section code as the statements compare it: as a number.
QString codeKey(const QString& code);

// A text made fit for a file name: no slashes, colons and the like.
QString fileSafe(QString text);

// Who a list is of: the whole school, every section of a grade, or one section.
using RosterScope = data::RosterScope;

struct Selection {
    data::RosterScope scope = data::RosterScope::WholeSchool;
    QString gradeCode, sectionCode;
    friend bool operator==(const Selection&, const Selection&) = default;
};

// The scope the two checks choose: the whole school wins over every section
// of the grade, which wins over the one section.
data::RosterScope scopeOf(bool wholeSchool, bool allSectionsOfGrade);

// One student of the roster as the statement returns them.
struct RosterEntry {
    QString number;
    QString name;                             // the full name, blanks as stored
    QString gradeCode = {}, sectionCode = {}; // as the statements compare them (codeKey)
};
// The selection's roster, in the statement's order; a student without a
// number (who could be neither recorded nor looked up) is left out. The
// daily lists and readStudents both read it here.
std::vector<RosterEntry> readRoster(data::Database& db, const Selection& selection);

struct Student {
    QString number;
    QString name; // the full name, blanks as stored
    QString grade, section;
    QString gradeCode = {}, sectionCode = {}; // as the statements compare them (codeKey)
};

// One entry of a choice list: what the clerk reads and the code the
// statements use (the grade's code too for a section of any grade).
struct Choice {
    QString name, code, gradeCode = {};
};

// How a list treats an empty (Null) name or code: the main window refuses
// it with the engine's sentence, as the school system did; the names read
// for tooltips, headings and commands take it as empty.
enum class Nulls { Refused, Empty };

// The only readers of the school list (MAR1 of the shared file), the grades
// (st_sofoof) and the sections (st_fosool), in the table's order: the
// sections of one grade, or of every grade.
std::vector<Choice> readSchools(data::Database& shared, Nulls nulls);
std::vector<Choice> readGrades(data::Database& db, Nulls nulls);
std::vector<Choice> readSections(data::Database& db, Nulls nulls,
                                 const std::optional<QString>& gradeCode = std::nullopt);

// The school's week table (week_code) in table order, values untouched (a
// column the table lacks reads as Null, so its rows never match a date).
// The only reader of that table but the calendar window's.
std::vector<dates::WeekRow> readWeekRows(data::Database& db);

// The names of the school's grades and sections, by code.
struct ClassNames {
    QHash<QString, QString> grades;   // codeKey(alsaf) -> safname
    QHash<QString, QString> sections; // codeKey(alsaf) "|" codeKey(mosalsalf) -> faslname
    QString grade(const QString& gradeCode) const;
    QString section(const QString& gradeCode, const QString& sectionCode) const;
};
// Reads st_sofoof and st_fosool. Throws data::DbError.
ClassNames readClassNames(data::Database& db);

// One student by number, with the names of the grade and section; no value
// when the roster table has no such number. Throws data::DbError.
std::optional<Student> readStudent(data::Database& db, const QString& number);

// What a student's entry in a list says when pointed at: the full name
// (never cut), the number, the grade and the section, one per line, so that
// two students of the same name can be told apart.
QString studentToolTip(const Student& student);

struct SchoolStudents {
    std::vector<Student> students; // the roster's order; students without a number are left out
    QString selectionText;         // "جميع طلاب المدرسة", "الصف: ... — الفصل: ..."
};

// The selection's students, read as the daily screen reads its roster.
// Throws data::DbError when the school file cannot be read.
SchoolStudents readStudents(data::Database& db, const Selection& selection);

} // namespace tardel::lateness
