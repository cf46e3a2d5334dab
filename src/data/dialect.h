#pragma once

#include "field_types.h"
#include "sql_text.h"

#include <QString>
#include <QVariant>

namespace tardel::data {

// The facts of an engine's SQL text that the statements depend on: how a
// row is addressed for edit and delete, how rows come in the order they were
// recorded, how names are quoted, how a scan selects a date and time, and
// where the columns of a table are listed. A value: it runs nothing.
class Dialect {
public:
    // A SQLite file: rowid, its own order, names as written.
    static const Dialect& file();
    // A PostgreSQL server: the row's ctid, order by mosalsal, lower-case
    // names, dates and times selected as text.
    static const Dialect& server();

    // The expression that selects a row's key, the condition "key = ?", and
    // the value bound for a key read earlier.
    const QString& rowKey() const { return m_rowKey; }
    const QString& rowKeyIs() const { return m_rowKeyIs; }
    QVariant rowKeyValue(qint64 key) const;
    // Whether an updated row gets a new key (which the update then returns).
    bool keyMovesOnUpdate() const { return m_keyMovesOnUpdate; }
    // A select of st_takhir rows made to return them in recorded order.
    SqlText inRecordedOrder(SqlText sql) const;
    // A table or column name quoted.
    QString quoted(const QString& name) const;
    // A column as a scan selects it.
    QString scanned(const QString& name, ColumnKind kind) const;
    // The statement that lists a table's columns: rows of (position, name,
    // declared type).
    SqlText columnsQuery(const QString& table) const;

private:
    Dialect() = default;
    QString m_rowKey;
    QString m_rowKeyIs;
    bool m_keyIsTid = false; // bound as "(block,offset)" text
    bool m_keyMovesOnUpdate = false;
    QString m_recordedOrder; // appended to a select; empty: the engine keeps the order
    bool m_lowerCaseNames = false;
    QString m_dateTimeScanned; // "%1" is the quoted column; empty: as it is
    bool m_catalogueBindsTable = false;
    QString m_columnsSql;
};

} // namespace tardel::data
