/*
 * Reduces rows to a row count and a 64-bit sum: each row's canonical values are hashed, and the
 * first eight bytes of the hash are added up.
 */
#include "checksum.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace tardel::copy {

QByteArray canonical(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QByteArrayLiteral("\\N");
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Seventeen digits keep different doubles apart, while an integer 5 and a double 5.0 both
        // give "5".
        return QByteArray::number(v.toDouble(), 'g', 17);
    default:
        return v.toString().toUtf8();
    }
}

void Checksum::add(const QVariantList& row) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QVariant& v : row) {
        hash.addData(canonical(v));
        // Marks where a value ends; otherwise "ab", "c" and "a", "bc" would hash alike.
        hash.addData(QByteArrayView("\x1f", 1));
    }
    const QByteArray digest = hash.result();
    quint64 part = 0;
    for (int i = 0; i < 8; ++i)
        part = (part << 8) | static_cast<quint8>(digest[i]);
    // Wraps modulo 2^64. Repeated rows add up, where an exclusive or would cancel them in pairs.
    m_sum += part;
    ++m_rows;
}

} // namespace tardel::copy
