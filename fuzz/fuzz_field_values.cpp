// libFuzzer target: values read from a school file, as the data layer
// converts them: to the column's stored form, back to what readers get, and
// the date-and-time texts of duration fields.
#include "data/db_error.h"
#include "data/field_types.h"

#include <QVariant>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace tardel::data;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const ColumnKind kinds[] = {ColumnKind::Integer, ColumnKind::Real, ColumnKind::Text, ColumnKind::DateTime,
                                ColumnKind::Other};
    const ColumnKind kind = kinds[data[0] % 5];
    // The value as the engine may hand it over: text, a whole number, a
    // double, or Null.
    QVariant value;
    const uint8_t* rest = data + 2;
    const size_t n = size - 2;
    switch (data[1] % 4) {
    case 0:
        value = QString::fromUtf8(reinterpret_cast<const char*>(rest), static_cast<qsizetype>(n));
        break;
    case 1: {
        qint64 v = 0;
        std::memcpy(&v, rest, std::min(n, sizeof v));
        value = v;
        break;
    }
    case 2: {
        double v = 0;
        std::memcpy(&v, rest, std::min(n, sizeof v));
        value = v;
        break;
    }
    default:
        break;
    }
    QVariant stored;
    try {
        stored = toStorage(kind, value);
    } catch (const DbError&) {
        return 0; // refused, as the engine refuses
    }
    if (kind == ColumnKind::Integer && !stored.isNull() && stored.typeId() != QMetaType::LongLong)
        std::abort();
    if (kind == ColumnKind::Real && !stored.isNull() && !std::isfinite(stored.toDouble()))
        std::abort();
    const QVariant read = fromStorage(kind, stored);
    if (value.isNull() != read.isNull())
        std::abort();
    if (const auto dt = parseDateTimeText(value.toString()); dt && !dt->isValid())
        std::abort();
    return 0;
}
