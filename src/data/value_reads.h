#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace tardel::data {

class Recordset;

// Reads for the procedures that skip what they cannot read: no value when
// there is no current row, no such field, Null, or (for numbers) a value
// that is not a number.
std::optional<QString> readText(Recordset& rs, const QString& name);
std::optional<double> readNumber(Recordset& rs, const QString& name);
// The current row's field as field() reads it; nothing when there is no
// current row or no such field.
std::optional<QVariant> fieldIfAny(Recordset& rs, const QString& name);

// The same reads on a value already taken from a row: the text of a value
// (doubles without a needless ".0"), nothing for Null; its number, nothing
// for Null or what is not a finite number.
QString valueText(const QVariant& value);
std::optional<QString> valueTextOf(const QVariant& value);
std::optional<double> valueNumberOf(const QVariant& value);

} // namespace tardel::data
