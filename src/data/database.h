#pragma once

#include "db_error.h"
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
#include <thread>
#include <vector>

class QSqlQuery;
class QSqlError;

namespace tardel::data {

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
// What differs between the engines stays in here: how a connection opens
// (a file in read-write mode; a server connection whose search path is the
// school's schema, so the statements are the same on both), the write lock
// (BEGIN IMMEDIATE; a transaction that locks st_takhir against other
// writers, so mosalsal stays 1..n under several clerks), the key of a row
// for edit and delete (rowid; the row's ctid, valid inside the transaction
// that read it), the columns and their kinds, and how a busy or lost
// connection is reported. A server connection that was lost is opened again
// by the next action.
class Database : public std::enable_shared_from_this<Database> {
public:
    enum class Engine { SQLite, PostgreSQL };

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
    Engine engine() const { return m_engine; }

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
    static void scanFile(const QString& path, const QString& sql, const std::function<void(const ScanRow&)>& visit);

    // Takes the write lock: no other program writes st_takhir until commit
    // or rollback.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }

    // SQLite files only: increases whenever another connection commits a
    // change to the file.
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
    class ServerCall;

    Database(QString path, Engine engine);
    void connectToServer();
    QSqlQuery run(const SqlText& sql);
    QSqlQuery runWithReconnect(const SqlText& sql);
    QSqlQuery runOnce(const SqlText& sql);
    std::vector<QVariantList> queryRowsHere(const SqlText& sql);
    template <class Work>
    auto awaitServer(Work work) -> decltype(work());
    DbError failure(const QSqlError& error);
    // Runs work as one call to the server, beside the window, under the time limit.
    void serverCall(const std::function<void()>& work);

    QString m_path;
    Engine m_engine;
    QString m_connectionName;
    bool m_inTransaction = false;
    bool m_lost = false; // the server connection broke; the next statement reconnects
    QHash<QString, std::vector<Column>> m_columns;
    int m_callDepth = 0;  // server calls under way, nested
    quint64 m_watch = 0;  // the watchdog's ticket for the outermost one
    std::thread::id m_worker; // the thread running a call while the main thread waits
    QSqlDatabase m_inUse;     // its connection, for that thread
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

// A plain Arabic sentence for the common causes of an engine failure (the
// file locked by another program, not a database, missing, read-only, a
// full disk, a missing table or field; on the server a lost connection, no
// answer in time, a wrong or missing password, a missing database or role,
// a refused or untrusted encrypted connection); empty for any other.
QString plainCause(const QString& engineText);

// Whether the engine's text says another program holds the file's lock
// (or, on the server, the table's write lock).
bool isBusyError(const QString& engineText);
// Whether the engine's text says the server connection was lost.
bool isLostConnection(const QString& engineText);

} // namespace tardel::data
