#pragma once

#include "levels.h"
#include "period.h"
#include "report_rules.h"
#include "students.h"

#include <optional>
#include <vector>

namespace tardel::data {
class Database;
}

namespace tardel::lateness {

class ChartTally;

// One student's lateness in a period: the report window's six totals for
// that student and term filter (further limited to the dates of a date
// range), the last late day and the level reached; the rows themselves
// when asked for (letters).
struct StudentSummary {
    Student student;
    lateness::ReportTotals totals;
    std::optional<HijriDay> lastDate;
    int level = 0;
    std::vector<lateness::ReportRow> rows; // in the engine's order; filled only when asked for
};

enum class WithRows { No, Yes };

// The summary of the given students, in their order. The rows are read in
// one pass over the lateness table when the file compares student numbers
// as text (as school files do); otherwise each student is asked with the
// report window's own statement. Either way each row goes through the
// report window's own reading and counting. Each row counted for a
// student is also handed to charts, when given, with its week number.
// Throws data::DbError.
std::vector<StudentSummary> summarize(data::Database& db, const std::vector<Student>& students,
                                      const Period& period, const LevelSettings& levels,
                                      WithRows withRows = WithRows::No, ChartTally* charts = nullptr);

} // namespace tardel::lateness
