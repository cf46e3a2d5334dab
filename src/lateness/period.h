#pragma once

#include "dates/hijri_calendar.h"
#include "dates/weeks.h"

#include <QString>
#include <compare>
#include <optional>
#include <variant>

namespace tardel::lateness {

// A Hijri day for comparing: year, month, day in that order.
struct HijriDay {
    int year = 0, month = 0, day = 0;
    friend auto operator<=>(const HijriDay&, const HijriDay&) = default;
    QString text() const; // "1448/6/1"
};

// The span a summary covers: a term as the report window filters it
// (the stored term = 1 or = 2, or both terms, every row), or the rows whose
// Hijri date lies between two days, both included.
struct Period {
    enum class Kind { FirstTerm, SecondTerm, BothTerms, DateRange };
    Kind kind = Kind::BothTerms;
    HijriDay from, to; // DateRange only

    // A term period from the report window's term filter: 0 both, 1 first,
    // 2 second; termFilter() gives it back.
    static Period ofTerm(int termFilter);
    // The report window's term filter: 0 both, 1 first, 2 second.
    int termFilter() const;
    // Whether a row dated so lies in the period; a row without a readable
    // date lies in every term period and in no date range.
    bool contains(const std::optional<HijriDay>& date) const;
    // "الفصل الدراسي الأول", "المدة من 1448/6/1 إلى 1448/7/30 هـ", as it reads
    // after "خلال" in a letter
    QString text() const;
};

// The first and the last day of a term (1, 2; 0 both) by the school's week
// table: the earliest first day and the latest last day of its weeks. A
// week whose days or term cannot be read is left out; nothing when no week
// is left.
struct DaySpan {
    HijriDay first, last;
};
std::optional<DaySpan> termSpan(const std::vector<dates::WeekRow>& weeks, int termFilter);

// "1448/6/1" (Arabic-Indic digits accepted) as a day of the calendar, or
// the Arabic message naming the field (fieldName, e.g. "تاريخ البداية")
// when it is not a date: incomplete, not numbers, or a day the month does
// not have.
std::variant<HijriDay, QString> parseHijriDay(const QString& text, const QString& fieldName);

// A date range from the two typed dates, or the message naming the field
// that is wrong (including an end before the start).
std::variant<Period, QString> dateRangePeriod(const QString& fromText, const QString& toText);

} // namespace tardel::lateness
