#pragma once

#include "hijri_date.h"

#include <QDate>
#include <QString>
#include <optional>

namespace tardel::dates {

// The Umm al-Qura calendar (the official civil Hijri calendar). A date value
// is a QDate: a day count that does not depend on the calendar, so shifting
// by days is QDate::addDays and dates compare chronologically.
//
// Years accepted when building a date: kMinYear to kMaxYear, the span for
// which the calendar holds the official month lengths.
class HijriCalendar {
public:
    static constexpr int kMinYear = 1300;
    static constexpr int kMaxYear = 1600;

    static HijriDate fromDate(const QDate& date);

    // Builds a date from Hijri components. Components beyond their range
    // carry into the next larger unit (day 35 of a 30-day month is day 5 of
    // the next month; month 13 is month 1 of the next year). A year outside
    // kMinYear..kMaxYear gives no date.
    static std::optional<QDate> toDate(int year, int month, int day);

    // As toDate, from the texts of the date fields: an empty or non-numeric
    // component gives no date.
    static std::optional<QDate> fromTexts(const QString& year, const QString& month, const QString& day);

    // "1430/4/20": year, month and day without leading zeros.
    static QString labelText(const HijriDate& date);
};

} // namespace tardel::dates
