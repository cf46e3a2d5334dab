#pragma once

#include "lateness/school_session.h"
#include "output/sheet.h"

namespace tardel::documents {

// The day's late list for a selection: what the daily screen shows as
// late for the date, with each student's stored details of that day.
struct LateListRequest {
    QString schoolName; // empty when the school list is empty
    lateness::RosterScope scope = lateness::RosterScope::WholeSchool;
    QString gradeCode, sectionCode;
    QString day, month, year;
};

// One row per late student (number, full name, grade, section, type,
// duration, excuse, reason; the first of the student's rows that day), in
// the late list's order, and the four counters at the foot. Throws
// lateness::SchoolError when the school cannot be read.
output::Sheet lateListSheet(const lateness::SchoolSession& school, const LateListRequest& request);

} // namespace tardel::documents
