#pragma once

#include <QString>
#include <QTime>
#include <optional>
#include <variant>

namespace tardel::dates {

// The lateness of an arrival at the given time, for a school day that starts
// at start: minutes after the start. An arrival at or before the start is no
// lateness (a message says so); an arrival more than twelve hours "before"
// the start is taken as after midnight of a start late in the evening.
// Returns the minutes, or the Arabic message.
std::variant<int, QString> lateMinutes(const QTime& start, const QTime& arrival);

// Reads "7:25", "07:25" or "725" (digits in any of the three forms) as a
// time of day; nothing when it is none.
std::optional<QTime> parseClockTime(const QString& text);

} // namespace tardel::dates
