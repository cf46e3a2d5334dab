/*
 * Turns loosely typed field values into text or numbers, giving nothing when a value can't be
 * used. readText and readNumber fetch through fieldIfAny, then hand the value to valueTextOf or
 * valueNumberOf, which also work alone on a value already taken from a row.
 */
#include "value_reads.h"

#include "db_error.h"
#include "recordset.h"

#include <cmath>

namespace tardel::data {

QString valueText(const QVariant& v) {
    if (v.typeId() == QMetaType::Double) {
        // Doubles without a needless ".0". A whole number below 10^15 has
        // the same text in both forms; the integer one is much cheaper.
        const double d = v.toDouble();
        // Negative zero goes to the general form below, as the integer cast would drop its sign.
        // 12.0 gives "12" here; 2.5 falls through.
        if (std::trunc(d) == d && std::abs(d) < 1e15 && !(d == 0 && std::signbit(d)))
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    return v.toString();
}

std::optional<QString> valueTextOf(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return valueText(v);
}

std::optional<double> valueNumberOf(const QVariant& v) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!v.isValid() || v.isNull() || !ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<QVariant> fieldIfAny(Recordset& rs, const QString& name) {
    try {
        return rs.field(name);
    } catch (const DbError&) {
        // Only a DbError counts as no value; other exceptions still reach the caller.
        return std::nullopt;
    }
}

std::optional<QString> readText(Recordset& rs, const QString& name) {
    const auto v = fieldIfAny(rs, name);
    return v ? valueTextOf(*v) : std::nullopt;
}

std::optional<double> readNumber(Recordset& rs, const QString& name) {
    const auto v = fieldIfAny(rs, name);
    return v ? valueNumberOf(*v) : std::nullopt;
}

} // namespace tardel::data
