#pragma once

#include <QString>
#include <array>
#include <vector>

namespace tardel::data {
class Recordset;
}

// The report's cells and totals, free of widgets.
namespace tardel::report {

// The seven cells of one grid row, in the order they are filled.
struct ReportRow {
    QString date, week, term, type, duration, excuse, reason;
};

// The lateness types as cells show them (late_reson 1 and 2).
inline const QString kTypeMorningExercises = QStringLiteral("تأخر عن التمارين الصباحية");
inline const QString kTypeClassPeriod = QStringLiteral("تأخر عن الحصة الدراسية");

inline const QString kExcuseYes = QStringLiteral("نعم");
inline const QString kExcuseNo = QStringLiteral("لا");

// The cells of the recordset's current row. A field that is Null, missing or
// cannot be converted leaves its cell empty; the others are still filled.
ReportRow readReportRow(data::Recordset& rs);

// The six totals, read from the finished cells: days all / with excuse /
// without, and hours:minutes all / with excuse / without.
struct ReportTotals {
    QString days, daysExcused, daysUnexcused;
    QString time, timeExcused, timeUnexcused;
    // The same figures as numbers: rows, and minutes.
    int dayCount = 0, dayCountExcused = 0, dayCountUnexcused = 0;
    qint64 minutes = 0, minutesExcused = 0, minutesUnexcused = 0;
};
ReportTotals totalsOf(const std::vector<ReportRow>& rows);

} // namespace tardel::report
