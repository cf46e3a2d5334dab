#pragma once

#include "field_types.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace tardel::data {

// One row met by Database::scan, read column by column as the engine hands
// the values over, without making a Recordset of the whole result. Each
// engine reads its own rows (sqlite_engine.cpp, server_engine.cpp).
class ScanRow {
public:
    virtual ~ScanRow() = default;
    // The value as the Qt driver hands it to a Recordset (before
    // fromStorage): integer, double, text, bytes, a date and time, or Null.
    virtual QVariant value(int column) const = 0;
    // valueNumberOf(fromStorage(kind, value(column))), without the detour
    // through QVariant for the values stored as numbers.
    virtual std::optional<double> number(int column, ColumnKind kind) const = 0;
    // A whole number as the engine holds it (a row key, say).
    virtual qint64 integer(int column) const = 0;
    virtual bool isText(int column) const = 0;
    virtual bool isNumber(int column) const = 0;
    // A text value's UTF-8 bytes, valid until the next call on this row.
    virtual QByteArray textBytes(int column) const = 0;

protected:
    ScanRow() = default;
    ScanRow(const ScanRow&) = default;
    ScanRow& operator=(const ScanRow&) = default;
};

// Runs sql and hands each row to visit (Database::readFile).
using Scanner = std::function<void(const QString& sql, const std::function<void(const ScanRow&)>& visit)>;
// Reads length bytes at offset of a connection's file through the file
// SQLite itself holds open: the program never opens the file a second time,
// for closing that would let go every lock SQLite holds on it. False when
// the bytes could not all be read.
using FileBytes = std::function<bool(qint64 offset, void* into, int length)>;

} // namespace tardel::data
