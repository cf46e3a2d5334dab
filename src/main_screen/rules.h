#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <variant>
#include <vector>

#include "lateness/day_rules.h"
#include "lateness/school_session.h"
#include "lateness/students.h"

// The arithmetic and text rules of the main window, free of widgets so tests
// call them directly.
namespace tardel::main_screen {

using lateness::fullName;

// The day's rules the late list and "tardel export" share
// (lateness/day_rules.h), under the names the window's code uses.
using lateness::DateField;
using lateness::DateFieldError;
using lateness::dateRangeErrors;
using lateness::kDayRangeMessage;
using lateness::kMonthRangeMessage;
using lateness::kYearRangeMessage;
using lateness::percentText;
using lateness::recordingDateError;

struct CounterTexts {
    QString total, present, late, percent;
};
CounterTexts counterTexts(int present, int late);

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

} // namespace tardel::main_screen
