#pragma once

#include "db_error.h"
#include "engine_errors.h"
#include "field_types.h"
#include "recordset.h"
#include "scan_row.h"
#include "sql_text.h"
#include "value_reads.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlQuery;
class QSqlError;

namespace tardel::data {

class Dialect;
class Engine;

// Receives every statement the layer sends (file path, statement text) while
// set; tests use it to check the order of database accesses.
using StatementObserver = std::function<void(const QString& path, const QString& sql)>;
void setStatementObserver(StatementObserver observer);

// One open database: a SQLite file of the data folder, or one schema of the
// office's PostgreSQL server (server_address.h). It opens what exists only
// (a missing file is an error naming the path, and no file, table or field
// is ever created), waits for other writers, and runs write actions in
// transactions that take the write lock at their start. It knows nothing of
// the school tables beyond the one the program writes, st_takhir.
//
// What differs between the engines is not in here: each has a class of its
// own behind one interface (engine.h: sqlite_engine.h, server_engine.h),
// the SQL text facts are a dialect value (dialect.h), and the engines'
// messages one table (engine_errors.h). Callers ask for a capability
// (countsChanges, asksByStudentNumber), never for the engine.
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

    // A file path, or a server address with its schema ("...#m114aref").
    static std::shared_ptr<Database> open(const QString& location);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return m_path; }

    // Whether dataVersion() tells when another connection changed the data
    // (a file); where it does not (a server), every answer comes from the
    // tables, which always hold the other clerks' latest.
    bool countsChanges() const;
    // Whether the rows of a short list of students are found faster by
    // asking for their numbers than by reading the table whole (a server,
    // with its index on numberh; a file is read whole faster).
    bool asksByStudentNumber() const;
    // Whether a summary's rows are totalled faster by the engine itself
    // (latenessTotalsQuery) than read one by one: a server, whose columns
    // hold values of their declared type only.
    bool totalsLatenessRows() const;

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
    // Runs a query and hands each row to visit as it comes, for reading a
    // whole table fast.
    void scan(const SqlText& sql, const std::function<void(const ScanRow&)>& visit);
    // The same on a SQLite file through a read-only connection of its own,
    // made and closed here: safe on any thread.
    static void scanFile(const QString& path, const QString& sql,
                         const std::function<void(const ScanRow&)>& visit);
    // Scans of one read-only connection of its own, as scanFile: a scan
    // started while another one's row is visited runs under the same read
    // lock, so both read the file as one program's commit left it.
    static void readFile(const QString& path,
                         const std::function<void(const Scanner& scan, const FileBytes& bytes)>& reads);
    // The bytes of the file, read through this connection's own open file
    // (a file only: null on a server).
    FileBytes fileBytes() const;

    // Takes the write lock: no other program writes st_takhir until commit
    // or rollback.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const;

    // Only where countsChanges(): increases whenever another connection
    // commits a change to the file.
    qint64 dataVersion();

    // The key that addresses one row of a table for edit and delete: the
    // expression to select it, the condition "key = ?" and the value bound
    // for a key read earlier.
    QString rowKey() const;
    QString rowKeyIs() const;
    QVariant rowKeyValue(qint64 key) const;

    // A select of st_takhir rows, made to return them in the order they were
    // recorded: a file keeps that order by itself; the server keeps none,
    // so there the rows come by mosalsal, which numbers each student's rows
    // 1..n in that order.
    SqlText inRecordedOrder(SqlText sql) const;

    // A table or column name quoted for this engine.
    QString quoted(const QString& name) const;

    // Column names and kinds of a table, in table order (cached).
    struct Column {
        QString name;
        ColumnKind kind;
    };
    const std::vector<Column>& columns(const QString& table);
    // A column as a scan should select it: quoted; on the server a date and
    // time comes as its text ("yyyy-MM-dd HH:mm:ss"), which the driver
    // hands over many times faster than a date-and-time value and which
    // fromStorage reads to the same value.
    QString scanned(const Column& column) const;
    // The kind of one column (names compared as the engine does, without
    // regard to case); nothing when the table has no such column.
    std::optional<ColumnKind> columnKind(const QString& table, const QString& name);

    QSqlDatabase connection() const;

    // The error for a failure the engine reported, with the file's path and
    // the engine's own message.
    DbError engineError(const QString& engineText) const;

    // Closes the idle server connections kept for reuse.
    static void closeIdleConnections();

private:
    friend class Recordset;
    friend struct ServerConnections;

    Database(QString path, std::unique_ptr<Engine> engine);
    const Dialect& dialect() const;
    QSqlQuery run(const SqlText& sql);
    std::vector<QVariantList> queryRowsHere(const SqlText& sql);
    template <class Work> auto awaitServer(Work work) -> decltype(work());
    DbError failure(const QSqlError& error);
    // Runs work as one call to the server, beside the window, under the time limit.
    void serverCall(const std::function<void()>& work);

    QString m_path;
    std::unique_ptr<Engine> m_engine;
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

} // namespace tardel::data
