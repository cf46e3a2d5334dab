#pragma once

#include "dates/hijri_calendar.h"

#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace tardel::data {
class Database;
}

// The school's weeks once the school exists: read from its week table
// (week_code, which the week lookup of dates/weeks.h reads), checked as a
// whole after the clerk changed them, and written back in one transaction.
// It shows nothing: "tardel school weeks" prints the weeks, the calendar
// window shows them.
namespace tardel::school_setup {

// One row of week_code as typed values: term_id, id and the first and last
// day. A part the table holds as no whole number reads as 0, which the
// check then refuses.
struct SchoolWeek {
    int term = 0;   // 1 or 2
    int number = 0; // 1 to 20, the week list's index
    dates::HijriDate first, last;
    friend bool operator==(const SchoolWeek&, const SchoolWeek&) = default;
};

// "الأسبوع الثالث من الفصل الأول": the names of the week and term lists, or
// the number for one outside them.
QString weekTitle(int term, int number);

// By term, then week number, then first day: the order the clerk reads.
void sortWeeks(std::vector<SchoolWeek>& weeks);

// Why the list cannot be the school's weeks, as one sentence naming the
// week: a term other than 1 or 2, a number outside 1 to 20, a day not in the
// calendar, a last day before the first, a number twice in a term, or two
// weeks sharing a day (in either term: the lookup would find only one of
// them). Nothing when the list is fit to be written.
std::optional<QString> weeksProblem(const std::vector<SchoolWeek>& weeks);

// "1:3=1447/3/15-1447/3/19" (the --set form; Arabic-Indic digits too): the
// week and its days, or the sentence saying how it is written. The days are
// not checked here: weeksProblem checks the whole list.
std::variant<SchoolWeek, QString> parseWeekSetting(const QString& text);

// A week as the calendar window's row holds it, the days as typed
// (Arabic-Indic digits too); the sentence, naming the week, when a day is
// not written year/month/day.
std::variant<SchoolWeek, QString> typedWeek(int term, int number, const QString& first, const QString& last);

// "1447/3/15"; empty for a day not given yet (0/0/0).
QString dayText(const dates::HijriDate& day);

// The week the clerk adds to a term: the number after the term's highest,
// Sunday to Thursday after that week's last day. In a term without weeks
// (or one whose last week has no day of the calendar) it is week 1 with no
// days, for the clerk to type.
SchoolWeek nextWeek(const std::vector<SchoolWeek>& weeks, int term);

// Puts the week in place of the one with its term and number, or adds it.
void setWeek(std::vector<SchoolWeek>& weeks, const SchoolWeek& week);
// Takes out the weeks of that term and number; false when there was none.
bool removeWeek(std::vector<SchoolWeek>& weeks, int term, int number);

// The weeks as "tardel school weeks --show" prints them: a heading, then one
// line per week, columns separated by tabs (term, week number and name,
// first day, last day as Y/M/D).
QString weeksTable(const std::vector<SchoolWeek>& weeks);

// The school file whose weeks "tardel school weeks" shows and changes: the
// one the code names in ZIZ3.mdb's MAR1, else the first school there, as
// the commands find a school (lateness/schools.h). Throws SetupError when
// there is no such school or ZIZ3.mdb cannot be read.
QString calendarSchoolLocation(const QString& dataDir, const QString& code);

// Every row of the school's week table, in table order. Throws
// data::DbError.
std::vector<SchoolWeek> readSchoolWeeks(data::Database& db);

// Writes weeks as the school's whole week table, in one transaction, after
// checking them (weeksProblem) and that the table still holds seen, the
// weeks read before the clerk changed them (another clerk may have saved
// since). Rows are updated in place rather than deleted and inserted
// again: other programs keep columns of their own in the table (week_import,
// notes), which stay as they are for every week that is kept. Only the first
// and last day of a kept week are set; a week no longer in the list loses
// its row (and a second row of the same week, which the check allows no
// more); a new week gets a row with only the columns the program knows,
// the others left to the table's defaults. Throws SetupError for a refusal
// (nothing written) and data::DbError when the engine fails (rolled back).
void saveSchoolWeeks(data::Database& db, const std::vector<SchoolWeek>& seen,
                     const std::vector<SchoolWeek>& weeks);

// The same on the school at a location (a school file, or its schema on the
// server), the data layer's failures given as SetupError with its sentence:
// what the command and the window call.
std::vector<SchoolWeek> readSchoolWeeks(const QString& schoolLocation);
void saveSchoolWeeks(const QString& schoolLocation, const std::vector<SchoolWeek>& seen,
                     const std::vector<SchoolWeek>& weeks);

} // namespace tardel::school_setup
