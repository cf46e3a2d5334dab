#pragma once

#include "database.h"

namespace tardel::data {

// Every statement the program sends, built from fixed fragments. Codes and
// date parts go in as plain decimal numbers (numericText); the student
// number is always a bound parameter. SQLite does not read a number glued to
// a keyword ("5and"), so a blank separates them.

// Sections of a grade.
SqlText sectionsQuery(const QString& gradeCode);

// The roster: the whole school, every section of a grade, or one section.
enum class RosterScope { WholeSchool, WholeGrade, OneSection };
SqlText rosterQuery(RosterScope scope, const QString& gradeCode, const QString& sectionCode);

// A student's rows on one date.
SqlText studentRowsOnDateQuery(const QString& studentNumber, const QString& day, const QString& month, const QString& year);

// Every row on one date, all students.
SqlText rowsOnDateQuery(const QString& day, const QString& month, const QString& year);

// The student number of every row on one date (a student once per row). No
// "distinct": with an index on numberh the engine would walk that index and
// fetch every row of the table in its order, many times slower than reading
// the table once.
SqlText studentsOnDateQuery(const QString& day, const QString& month, const QString& year);

// One student of the roster table, by number.
SqlText studentQuery(const QString& studentNumber);

// A student's rows, every date: term 0 both terms, 1 first, 2 second.
SqlText studentRowsQuery(const QString& studentNumber, int term = 0);

// Every student's rows under the same term filter, in the engine's order.
SqlText latenessRowsQuery(int term = 0);

} // namespace tardel::data
