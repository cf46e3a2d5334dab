#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace tardel::dates {

// A lateness lasts less than a day: 24 hours or more is refused.
inline constexpr int kMinutesPerDay = 24 * 60;

// Total minutes of the duration boxes (minutes carry into hours: 75 minutes
// are 1:15), or no value when the duration reaches a whole day.
std::optional<int> durationMinutes(int hours, int minutes);

// The text handed to the duration field: the time of day in its standard
// text "H:mm:ss" immediately followed by the date 1 January 1900 in its
// standard text "yyyy-MM-dd", e.g. "1:30:001900-01-01".
QString durationFieldText(int totalMinutes);

// Whole minutes from midnight to the time of day of a stored duration (a
// date-and-time value or its text), hours and minutes only; seconds and the
// date part are dropped. No value when it cannot be read as a time.
std::optional<int> storedDurationMinutes(const QVariant& stored);

// Minutes as hours ":" two-digit minutes, the one form every total takes on
// screen, on paper and in files: 0 -> "0:00", 75 -> "1:15", 4024 -> "67:04",
// -65 -> "-1:05". Minutes always have two digits, so 67:04 never reads as
// 67:40.
QString hoursMinutesText(qint64 totalMinutes);

} // namespace tardel::dates
