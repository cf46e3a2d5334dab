#pragma once

#include <QString>
#include <optional>
#include <vector>

// The rules of a school day's entry that the main window, the late list and
// "tardel export" share: the range of each date field and the lateness
// percentage of the counters.
namespace tardel::lateness {

// The lateness percentage: late / total * 100 rounded to 3 decimals with
// ties to even, shortest decimal text, then two blanks and "%". A total of
// 0 gives "0  %".
QString percentText(int late, int total);

// The checks made when the clerk leaves one of the five text fields: the
// message of each date field that holds a number outside its range (day 1-30,
// month 1-12, year 1400-1500), in that order. Empty fields pass.
enum class DateField { Day, Month, Year };
struct DateFieldError {
    DateField field;
    QString message;
};
std::vector<DateFieldError> dateRangeErrors(const QString& day, const QString& month, const QString& year);

// The check made before recording: the date must be complete and in range.
// Returns the message naming the first wrong field, or nothing.
std::optional<QString> recordingDateError(const QString& day, const QString& month, const QString& year);

inline const QString kDayRangeMessage = QStringLiteral("اليوم يجب أن يكون بين 1 و 30");
inline const QString kMonthRangeMessage = QStringLiteral("الشهر يجب أن يكون بين 1 و 12");
inline const QString kYearRangeMessage = QStringLiteral("السنة يجب أن تكون بين 1400 و 1500");

} // namespace tardel::lateness
