#pragma once

#include "field_types.h"

#include <QByteArray>
#include <QVariant>
#include <optional>

class QSqlQuery;
struct sqlite3_stmt;

namespace tardel::data {

// One row met by Database::scan, read column by column as the engine hands
// the values over, without making a Recordset of the whole result.
class ScanRow {
public:
    // The value as the Qt driver hands it to a Recordset (before
    // fromStorage): integer, double, text, bytes, a date and time, or Null.
    QVariant value(int column) const;
    // valueNumberOf(fromStorage(kind, value(column))), without the detour
    // through QVariant for the values stored as numbers.
    std::optional<double> number(int column, ColumnKind kind) const;
    bool isText(int column) const;
    bool isNumber(int column) const;
    // A text value's UTF-8 bytes, valid until the next call on this row.
    QByteArray textBytes(int column) const;

    // The row an engine's statement stands on.
    static ScanRow ofStatement(sqlite3_stmt* stmt) { return ScanRow(stmt, nullptr); }
    static ScanRow ofQuery(QSqlQuery* query) { return ScanRow(nullptr, query); }

private:
    ScanRow(sqlite3_stmt* stmt, QSqlQuery* query) : m_stmt(stmt), m_query(query) {}
    sqlite3_stmt* m_stmt;
    QSqlQuery* m_query;
};

} // namespace tardel::data
