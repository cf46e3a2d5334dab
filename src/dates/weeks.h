#pragma once

#include <QDate>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

namespace tardel::dates {

// The week list's 21 items; the index is the week number, 0 being "-".
const QStringList& weekNames();
// The term list's two items; the index is the term number less one.
const QStringList& termNames();

// One row of the school's week table as read, values untouched.
struct WeekRow {
    QVariant startY, startM, startD;
    QVariant endY, endM, endD;
    QVariant id;
    QVariant termId;
};

// What the lookup found for a date: the week number (the id column) and the
// term number (term_id) of the last row, in table order, whose first and last
// days enclose the date. A row whose dates cannot be formed never matches.
struct WeekMatch {
    std::optional<int> weekId; // no value: the id could not be read
    std::optional<int> termId; // no value: term_id could not be read
};
std::optional<WeekMatch> lookupWeek(const std::vector<WeekRow>& rows, const QDate& date);

} // namespace tardel::dates
