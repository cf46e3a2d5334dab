#pragma once

#include "db_error.h"
#include "scan_row.h"
#include "sql_text.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

class QSqlError;
class QSqlQuery;

namespace tardel::data {

class Dialect;

// What differs between a SQLite file and a PostgreSQL server, behind
// Database: the connection, the write lock, commit and rollback, the
// forward-only scan, change detection, lost connections and the server's
// time limit. An engine owns one Qt connection and the transaction state;
// it knows nothing of tables (Database keeps the columns) nor of recordsets.
class Engine {
public:
    Engine(QString path, QString connectionName);
    virtual ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const QString& path() const { return m_path; }
    const QString& connectionName() const { return m_connectionName; }
    bool inTransaction() const { return m_inTransaction; }
    virtual const Dialect& dialect() const = 0;

    // The connection, for the thread that calls.
    virtual QSqlDatabase connection() const;
    // Runs work as the engine's calls must run: on a server beside the
    // window; on a file here and now.
    virtual void await(const std::function<void()>& work) { work(); }
    // One statement; a server connection that was lost is opened again.
    virtual QSqlQuery run(const SqlText& sql) = 0;
    // Every row of a query, handed to visit as it comes.
    virtual void scan(const SqlText& sql, const std::function<void(const ScanRow&)>& visit) = 0;

    // The write lock: begin takes it; holdsLateness tells whether the
    // database holds st_takhir (it throws when it cannot be read).
    virtual void begin(const std::function<bool()>& holdsLateness) = 0;
    virtual void commit();
    void rollback();

    // A counter that grows whenever another connection commits a change;
    // only where changesCounted().
    virtual bool changesCounted() const = 0;
    virtual qint64 dataVersion() = 0;
    // Whether a short list of students' rows is found faster by their
    // numbers than by reading the table whole.
    virtual bool asksByStudentNumber() const = 0;
    // Whether the engine totals a summary's rows itself faster than it hands
    // them over (latenessTotalsQuery).
    virtual bool totalsLatenessRows() const { return false; }
    // The connection broke; the next statement connects again.
    virtual bool lost() const { return false; }
    // The file's bytes (a SQLite file only; null elsewhere).
    virtual FileBytes fileBytes() { return {}; }

    // The error for a failure the engine reported.
    virtual DbError failure(const QSqlError& error) = 0;
    virtual DbError engineError(const QString& engineText) const = 0;

    // Rolls back an open transaction before the engine goes.
    void rollbackOnClose();

    // One call, from its statement to its last row: on a server the time
    // limit holds it; nested calls share the outer one's.
    class Call {
    public:
        explicit Call(Engine& engine) : m_engine(engine) { m_engine.enterCall(); }
        ~Call() { m_engine.leaveCall(); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        Engine& m_engine;
    };

protected:
    virtual void enterCall() {}
    virtual void leaveCall() {}
    // Sends one statement as it is (prepared when it binds values, or
    // always when prepareAlways).
    QSqlQuery runOnce(const SqlText& sql, bool prepareAlways);
    // Tells the statement observer.
    void observe(const QString& sql) const;

    bool m_inTransaction = false;

private:
    QString m_path;
    QString m_connectionName;
};

// The engine's own message of a Qt SQL error.
QString engineMessage(const QSqlError& error);
// A name for a new Qt connection.
QString nextConnectionName();

} // namespace tardel::data
