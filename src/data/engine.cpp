/*
 * Runs statements on one named Qt connection, for SQLite files and PostgreSQL servers alike, and
 * keeps the flag that tells whether a transaction is open. runOnce reports each text to the
 * observer shared by the whole process, executes it, and throws the subclass's failure on an
 * error. commit and rollback send their statements through the subclass's run.
 */
#include "engine.h"

#include "database.h"

#include <QAtomicInteger>
#include <QSqlError>
#include <QSqlQuery>

namespace tardel::data {

namespace {
StatementObserver& observer() {
    static StatementObserver o;
    return o;
}
} // namespace

void setStatementObserver(StatementObserver o) {
    observer() = std::move(o);
}

QString engineMessage(const QSqlError& error) {
    const QString db = error.databaseText();
    return db.isEmpty() ? error.text() : db;
}

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tardel-%1").arg(counter.fetchAndAddRelaxed(1));
}

Engine::Engine(QString path, QString connectionName)
    : m_path(std::move(path)), m_connectionName(std::move(connectionName)) {}

Engine::~Engine() {
    {
        // The handle stays in an inner block because removeDatabase needs it gone first; false
        // keeps the lookup from opening a closed connection.
        QSqlDatabase conn = QSqlDatabase::database(m_connectionName, false);
        if (conn.isOpen())
            conn.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

// Uses the virtual lost and enterCall, so it must run before the subclass part is destroyed;
// ~Engine would reach only the base versions.
void Engine::rollbackOnClose() {
    QSqlDatabase conn = QSqlDatabase::database(m_connectionName, false);
    if (conn.isOpen() && m_inTransaction && !lost()) {
        Call call(*this);
        QSqlQuery(QStringLiteral("ROLLBACK"), conn);
    }
}

QSqlDatabase Engine::connection() const {
    return QSqlDatabase::database(m_connectionName, false);
}

void Engine::observe(const QString& sql) const {
    if (observer())
        observer()(m_path, sql);
}

QSqlQuery Engine::runOnce(const SqlText& sql, bool prepareAlways) {
    observe(sql.text);
    QSqlQuery query(connection());
    // Takes effect only when set before the statement executes.
    query.setForwardOnly(true);
    Call call(*this);
    if (!prepareAlways && sql.params.isEmpty()) {
        if (!query.exec(sql.text))
            throw failure(query.lastError());
        return query;
    }
    if (!query.prepare(sql.text))
        throw failure(query.lastError());
    for (const QVariant& p : sql.params)
        query.addBindValue(p);
    if (!query.exec())
        throw failure(query.lastError());
    return query;
}

void Engine::commit() {
    run({QStringLiteral("COMMIT"), {}});
    // Cleared only after COMMIT succeeded, so that after a throw rollback still acts.
    m_inTransaction = false;
}

void Engine::rollback() {
    if (!m_inTransaction)
        return;
    // Cleared first, so a ROLLBACK that throws is not sent a second time.
    m_inTransaction = false;
    run({QStringLiteral("ROLLBACK"), {}});
}

} // namespace tardel::data
