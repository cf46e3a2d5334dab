#pragma once

#include "dates/hijri_calendar.h"

#include <QString>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace tardel::schema {
struct Week;
}

// The school weeks of a year from each term's first day: the rows of the
// week table the week lookup (dates/weeks.h) reads.
namespace tardel::school_setup {

struct TermStart {
    dates::HijriDate firstDay;
    int weeks = 18;
};

// "1447/3/1" or "1447/3/1:17" (Arabic-Indic digits too); the message when
// the text is not such a date, the date is not in the calendar, or the weeks
// are not 1 to 20 (the week list's names).
std::variant<TermStart, QString> parseTermStart(const QString& text, const QString& option);

// "1:8": the eighth week of the first term (a term 1 or 2, a week 1 to 20);
// nothing when not of that form.
std::optional<std::pair<int, int>> parseTermWeek(const QString& text);

// "1447/3/1" (Arabic-Indic digits too) as its three numbers, whether or not
// they make a day; nothing when the text is not three whole numbers.
std::optional<dates::HijriDate> parseHijriDay(const QString& text);

// Whether the date is a day of the calendar exactly: no day 35 carried
// into the next month, a year the calendar holds.
bool isCalendarDay(const dates::HijriDate& date);

// The rows of week_code: for each term, weeks numbered 1.. from its first
// day, Sunday to Thursday; a first day that is not a Sunday starts its week
// on that day. A skipped week (term, number) has no row, and the weeks after
// it keep their numbers. Throws nothing; check the terms first.
std::vector<schema::Week> schoolWeeks(const TermStart& first, const TermStart& second,
                                      const std::set<std::pair<int, int>>& skipped = {});

// Why the two terms cannot make a year (the second starts before the first
// has ended), or nothing.
std::optional<QString> termsProblem(const TermStart& first, const TermStart& second);

} // namespace tardel::school_setup
