#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <variant>
#include <vector>

#include "lateness/school_session.h"
#include "lateness/students.h"

// The arithmetic and text rules of the main window, free of widgets so tests
// call them directly.
namespace tardel::main_screen {

using lateness::fullName;

// The lateness percentage: late / total * 100 rounded to 3 decimals with
// ties to even, shortest decimal text, then two blanks and "%". A total of
// 0 gives "0  %".
QString percentText(int late, int total);

struct CounterTexts {
    QString total, present, late, percent;
};
CounterTexts counterTexts(int present, int late);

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

// The entry panel's values as the clerk left them: the date fields, the
// chosen index of each list, the reason, and the duration's fields as typed
// (empty counts as 0).
struct PanelValues {
    QString day, month, year;
    int excuseIndex = -1, typeIndex = -1, termIndex = -1, weekIndex = -1;
    QString reason;
    QString hours, minutes;
};
// What every row of one recording gets from the panel, or the message that
// stops the recording before anything is stored (an incomplete date or one
// out of range, a duration of a day or more).
std::variant<lateness::LatenessEntry, QString> latenessEntryOf(const PanelValues& panel);

// The message after a recording that skipped students another program had
// recorded on the date meanwhile (each name as the list shows it), and
// whether the other checked students were recorded.
QString alreadyLateMessage(const QStringList& names, bool othersRecorded);

// The civil (Gregorian) day an entered Hijri date stands for: the date
// fields show today shifted by the day offset (index k: k - 2 days), so the
// shift is taken off again. No value for an incomplete date.
std::optional<QDate> civilDayOf(const QString& year, const QString& month, const QString& day,
                                int offsetIndex);
// The weekday's Arabic name and the Gregorian date: "الجمعة 18/12/2026م".
QString civilDayText(const QDate& day);
// The question asked once before recording on a day after today or on a
// Friday or Saturday, naming the weekday and the Gregorian date; nothing for
// a school day up to today.
std::optional<QString> unusualRecordingDayQuestion(const QDate& day, const QDate& today);

inline const QString kDayRangeMessage = QStringLiteral("اليوم يجب أن يكون بين 1 و 30");
inline const QString kMonthRangeMessage = QStringLiteral("الشهر يجب أن يكون بين 1 و 12");
inline const QString kYearRangeMessage = QStringLiteral("السنة يجب أن تكون بين 1400 و 1500");

} // namespace tardel::main_screen
