#pragma once

#include "data/sql_texts.h"
#include "output/sheet.h"

namespace tardel::documents {

// The day's late list for a selection: what the daily screen shows as
// late for the date, with each student's stored details of that day.
struct LateListRequest {
    QString schoolName; // empty when the school list is empty
    data::RosterScope scope = data::RosterScope::WholeSchool;
    QString gradeCode, sectionCode;
    QString day, month, year;
};

// One row per late student (number, full name, grade, section, type,
// duration, excuse, reason; the first of the student's rows that day), in
// the late list's order, and the four counters at the foot. Throws
// data::DbError when the school file cannot be read.
output::Sheet lateListSheet(data::Database& db, const LateListRequest& request);

} // namespace tardel::documents
