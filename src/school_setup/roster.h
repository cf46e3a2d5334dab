#pragma once

#include "roster_source.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

// A school's roster as it will be stored: the columns found by their
// headers, each student's four name parts, the grades and sections with
// their codes, and every row that cannot be stored with the reason why.
namespace tardel::school_setup {

enum class RosterField { Number, Name, First, Father, Grandfather, Family, Grade, Section, Mobile, Email };

// The field an option names: number, name, first, father, grandfather,
// family, grade, section, mobile, email.
std::optional<RosterField> fieldNamed(const QString& key);

// Headers the school's file uses where the usual ones are not found
// (--column number=HEADER).
using ColumnHeaders = QHash<RosterField, QString>;

struct RosterStudent {
    int line = 0;
    QString number;                     // numberh
    QString name1, name2, name3, name4; // empty: stored as Null
    int gradeCode = 0, sectionCode = 0; // alsaf, alfasel
    QString grade, section;             // their names
    QString mobile, email;              // the guardian's, empty when not given
};

enum class Refusal { NoNumber, NumberTwice, NoName, LettersInNumber, NoGrade, NoSection };

struct RefusedRow {
    int line = 0;
    Refusal reason = Refusal::NoNumber;
    QString number;    // as written
    QString name;      // as written, joined
    int firstLine = 0; // NumberTwice: the row that keeps the number
    // The reason as one Arabic sentence.
    QString reasonText() const;
};

struct RosterGrade {
    int code = 0;
    QString name;
};

struct RosterSection {
    int gradeCode = 0;
    int code = 0;
    QString name;
};

struct Roster {
    int headerLine = 0;
    std::vector<RosterGrade> grades;     // by code
    std::vector<RosterSection> sections; // by grade code, then code
    std::vector<RosterStudent> students; // the file's order
    std::vector<RefusedRow> refused;     // the file's order
};

// Reads the rows into a roster. The header row is the first of the first
// twenty rows that has a student number column and a name (or first name)
// column. Throws RosterError when there is no such row or no student row.
Roster readRoster(RowSource& rows, const ColumnHeaders& headers = {});

// What the clerk sees before anything is written.
struct RosterPreview {
    int students = 0, grades = 0, sections = 0;
    std::vector<RosterGrade> gradeList;
    std::vector<RosterStudent> firstStudents;
    std::vector<RefusedRow> refused; // all of them
};
RosterPreview previewOf(const Roster& roster, int firstStudents = 10);

// The preview as lines of text for the command line.
QString previewText(const RosterPreview& preview);

} // namespace tardel::school_setup
