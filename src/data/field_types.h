#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace tardel::data {

// How the layer treats a column, derived from its declared SQLite type the
// way SQLite derives affinity, with DATE/TIME columns kept apart because the
// school system stores durations in a date-and-time field.
enum class ColumnKind { Integer, Real, Text, DateTime, Other };

ColumnKind columnKindOf(const QString& declaredType);

// The stored form of a date-and-time value: "yyyy-MM-dd HH:mm:ss", Gregorian.
inline constexpr const char* kStoredDateTimeFormat = "yyyy-MM-dd HH:mm:ss";

// Reads the date-and-time texts the program and the engine produce:
// "yyyy-MM-dd HH:mm:ss" (or with a T), a date alone, a time alone (on day
// zero, 30 December 1899), and a time immediately followed by a date
// ("1:30:001900-01-01"), the form the duration is handed over in.
std::optional<QDateTime> parseDateTimeText(const QString& text);

// Converts an assigned value to what the column stores, as a database engine
// would: "05" into a numeric column becomes 5, a date-and-time text into a
// date column becomes the stored form. Throws DbError when the value cannot
// be converted. Null stays Null.
QVariant toStorage(ColumnKind kind, const QVariant& value);

// Converts a stored value to what readers get: numbers for numeric columns
// (text that is not a number is handed back as text), QDateTime for date
// columns when the text can be read. Null comes back as a null QVariant.
QVariant fromStorage(ColumnKind kind, const QVariant& stored);

} // namespace tardel::data
