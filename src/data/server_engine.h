#pragma once

#include "engine.h"

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace tardel::data {

class Database;

// One schema of the office's PostgreSQL server (server_address.h). Every
// transaction's search path is the school's schema, so the statements are
// the same as on a file; the connection keeps no setting and no prepared
// statement between transactions, so it may go through a pooler that hands
// each transaction to another server connection. The write lock is a transaction that locks
// st_takhir against other writers, so mosalsal stays 1..n under several
// clerks. Every call has a time limit and, on the main thread, runs beside
// the window; a connection that was lost is opened again by the next action.
class ServerEngine final : public Engine {
public:
    explicit ServerEngine(const QString& location);

    // Opens the connection (again), in the school's schema.
    void connect();

    const Dialect& dialect() const override;
    QSqlDatabase connection() const override;
    void await(const std::function<void()>& work) override;
    QSqlQuery run(const SqlText& sql) override;
    void scan(const SqlText& sql, const std::function<void(const ScanRow&)>& visit) override;
    void begin(const std::function<bool()>& holdsLateness) override;
    void commit() override;
    bool changesCounted() const override { return false; }
    qint64 dataVersion() override;
    bool asksByStudentNumber() const override { return true; }
    bool totalsLatenessRows() const override { return true; }
    bool lost() const override { return m_lost; }
    DbError failure(const QSqlError& error) override;
    DbError engineError(const QString& engineText) const override;

protected:
    void enterCall() override;
    void leaveCall() override;

private:
    // The time limit ran out in the call under way: nothing more is sent
    // in it, and no new connection is made for it.
    bool givenUp() const;
    DbError noAnswer(const QString& engineText) const;
    // One statement in a transaction that names the school and the clerk:
    // the program's own, or one of its own.
    QSqlQuery send(const SqlText& sql);
    // Ends what a statement outside the program's transactions left open;
    // before the next statement also once the rows of the last one still
    // coming are dropped.
    void endStrayTransaction(bool beforeNextStatement);
    PGTransactionStatusType transactionStatus() const;

    QString m_searchPath; // the school's schema, then public
    bool m_endingStray = false;

    bool m_lost = false;                              // the connection broke; the next statement reconnects
    int m_callDepth = 0;                              // calls under way, nested
    quint64 m_watch = 0;                              // the watchdog's ticket for the outermost one
    std::chrono::steady_clock::time_point m_deadline; // the outermost call's
    std::mutex m_switching;   // held while the connection is closed, which frees its socket
    std::thread::id m_worker; // the thread running a call while the main thread waits
    QSqlDatabase m_inUse;     // its connection, for that thread
};

// A database on the server, from the connections kept for reuse or a new
// one.
std::shared_ptr<Database> openServerDatabase(const QString& location);
// Closes the idle server connections kept for reuse.
void closeIdleServerConnections();

} // namespace tardel::data
