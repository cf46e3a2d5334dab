#include "scan_row.h"

#include "value_reads.h"

#include <QSqlQuery>
#include <cmath>
#include <sqlite3.h>

namespace tardel::data {

std::optional<double> ScanRow::number(int column, ColumnKind kind) const {
    if (!m_stmt)
        return valueNumberOf(fromStorage(kind, value(column)));
    // A number reads as itself whatever the column's kind: numeric columns
    // hand it over as it is, text columns as its shortest text, which reads
    // back to the same number.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return static_cast<double>(sqlite3_column_int64(m_stmt, column));
    case SQLITE_FLOAT: {
        const double d = sqlite3_column_double(m_stmt, column);
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    case SQLITE_NULL:
        return std::nullopt;
    default:
        return valueNumberOf(fromStorage(kind, value(column)));
    }
}

QVariant ScanRow::value(int column) const {
    if (!m_stmt)
        return m_query->value(column);
    // What the engine's Qt driver hands over for each storage class.
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT:
        return QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(m_stmt, column)),
                       sqlite3_column_bytes16(m_stmt, column) / 2);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, column)),
                          sqlite3_column_bytes(m_stmt, column));
    default:
        return QVariant();
    }
}

bool ScanRow::isText(int column) const {
    if (!m_stmt)
        return m_query->value(column).typeId() == QMetaType::QString;
    return sqlite3_column_type(m_stmt, column) == SQLITE_TEXT;
}

bool ScanRow::isNumber(int column) const {
    if (!m_stmt) {
        const int type = m_query->value(column).typeId();
        return type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int;
    }
    const int type = sqlite3_column_type(m_stmt, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

QByteArray ScanRow::textBytes(int column) const {
    if (!m_stmt)
        return m_query->value(column).toString().toUtf8();
    // The engine's own bytes, not copied: valid until the row moves on or
    // the column is read in another form.
    return QByteArray::fromRawData(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)),
                                   sqlite3_column_bytes(m_stmt, column));
}

} // namespace tardel::data
