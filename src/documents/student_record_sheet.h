#pragma once

#include "output/sheet.h"

namespace tardel::lateness {
class SchoolSession;
}

namespace tardel::documents {

// One student's record as a list to print or export: the same rows and the
// same six totals as the report window shows for that student and term
// filter (0 both terms, 1 first, 2 second), in date order, under the
// student's name, number, grade and section.
output::Sheet studentRecordSheet(const lateness::SchoolSession& school, const QString& schoolName,
                                 const QString& studentName, const QString& studentNumber, int term);

} // namespace tardel::documents
