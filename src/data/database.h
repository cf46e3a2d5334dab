#pragma once

#include "db_error.h"
#include "field_types.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlDatabase;
class QSqlQuery;
struct sqlite3_stmt;

namespace tardel::data {

// A statement and the values bound to its placeholders. Student numbers
// always travel in params, never inside text.
struct SqlText {
    QString text;
    QVariantList params;
};

class Recordset;

// Receives every statement the layer sends (file path, statement text) while
// set; tests use it to check the order of database accesses.
using StatementObserver = std::function<void(const QString& path, const QString& sql)>;
void setStatementObserver(StatementObserver observer);

// One open database file. It opens existing files only (a missing file is an
// error naming the path, and no file is created), waits for other writers
// through a busy timeout, and runs write actions in transactions that take
// the write lock at their start. It knows nothing of the school tables.
class Database : public std::enable_shared_from_this<Database> {
public:
    // How long a connection waits for another program's lock (the busy
    // timeout, 5 s) and how long a write action is tried again, with
    // pauses, while the file stays busy (30 s). Tests shorten both.
    struct LockWaits {
        int busyTimeoutMs = 5000;
        int retryForMs = 30000;
    };
    static LockWaits lockWaits();
    static void setLockWaits(LockWaits waits);

    static std::shared_ptr<Database> open(const QString& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return m_path; }

    // A table opened whole by name; it reports its full count at once.
    Recordset openTable(const QString& table);
    // A SQL select; it reports the rows visited so far as its count, the
    // full count after moveLast. "select * from <table> ..." results can be
    // edited and deleted row by row.
    Recordset openDynaset(const SqlText& sql);

    // Runs a statement that returns no rows to the caller.
    void execute(const SqlText& sql);
    // Runs a query and returns every row as values in column order.
    std::vector<QVariantList> queryRows(const SqlText& sql);
    // Runs a query on the engine's own statement and hands each row to
    // visit, for reading a whole table fast: visit reads the columns with
    // SQLite's sqlite3_column_* calls.
    void scanRaw(const QString& sql, const std::function<void(sqlite3_stmt*)>& visit);

    // BEGIN IMMEDIATE: the write lock is taken here, so two programs never
    // interleave inside one action.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    // Increases whenever another connection commits a change to the file.
    qint64 dataVersion();

    // Column names and kinds of a table, in table order (cached).
    struct Column {
        QString name;
        ColumnKind kind;
    };
    const std::vector<Column>& columns(const QString& table);
    // The kind of one column (names compared as the engine does, without
    // regard to case); nothing when the table has no such column.
    std::optional<ColumnKind> columnKind(const QString& table, const QString& name);

    QSqlDatabase connection() const;

    // The error for a failure the engine reported, with the file's path and
    // the engine's own message.
    DbError engineError(const QString& engineText) const;

private:
    friend class Recordset;

    explicit Database(QString path);
    QSqlQuery run(const SqlText& sql);

    QString m_path;
    QString m_connectionName;
    bool m_inTransaction = false;
    QHash<QString, std::vector<Column>> m_columns;
};

// RAII guard for one write action: begins at construction, rolls back at
// destruction unless commit() was called. Inside a transaction already begun
// it does nothing: the outer guard commits or rolls back the whole action.
class Transaction {
public:
    explicit Transaction(Database& db) : m_db(db), m_done(db.inTransaction()) {
        if (!m_done)
            m_db.begin();
    }
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Database& m_db;
    bool m_done;
};

// A result set in the manner the school system's programs use: a current
// row, moves, an end-of-file test, fields read by name, and add, edit, update
// and delete of the current row (by rowid, so two rows with identical values
// are never confused). Rows are read when first needed.
class Recordset {
public:
    enum class Kind { Table, Dynaset };

    int recordCount();
    bool eof();
    void moveFirst();
    void moveLast();
    void moveNext();

    // The current row's value; Null stays a null QVariant, empty text stays
    // an empty string. Throws when there is no current row or no such field.
    QVariant field(const QString& name);
    bool hasField(const QString& name) const;
    // A field the program reads as text: Null there is an error naming the
    // field and the table.
    QString text(const QString& name);

    void addNew();
    void edit();
    void setField(const QString& name, const QVariant& value);
    void update();
    void remove();

    // The current row's rowid and its values as the engine returned them, in
    // column order: what a later check compares the stored row with.
    qint64 currentRowId();
    QVariantList currentValues();

private:
    friend class Database;
    Recordset(std::shared_ptr<Database> db, Kind kind, QString table, SqlText sql, bool editable);

    struct Row {
        qint64 rowid = 0;
        QVariantList values;
    };
    enum class EditMode { None, Adding, Editing };

    void ensureLoaded();
    int columnIndex(const QString& name) const;
    void requireCurrent();
    void requireEditable() const;

    std::shared_ptr<Database> m_db;
    Kind m_kind;
    QString m_table;
    SqlText m_sql;
    bool m_editable;
    bool m_loaded = false;
    QStringList m_names;
    std::vector<ColumnKind> m_kinds;
    std::vector<Row> m_rows;
    int m_pos = 0;
    int m_visited = 0;
    bool m_currentDeleted = false;
    EditMode m_mode = EditMode::None;
    QHash<QString, QVariant> m_buffer;
};

// A plain Arabic sentence for the common causes of an engine failure (the
// file locked by another program, not a database, missing, read-only, a
// full disk, a missing table or field); empty for any other.
QString plainCause(const QString& engineText);

// Whether the engine's text says another program holds the file's lock.
bool isBusyError(const QString& engineText);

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

// A column of a row met by Database::scanRaw as the Qt driver hands it to
// a Recordset (before fromStorage): integer, double, text, bytes or Null.
QVariant engineValue(sqlite3_stmt* row, int column);

// valueNumberOf(fromStorage(kind, engineValue(row, column))), without the
// detour through QVariant for the values stored as numbers.
std::optional<double> engineNumber(sqlite3_stmt* row, int column, ColumnKind kind);

} // namespace tardel::data
