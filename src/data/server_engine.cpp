#include "server_engine.h"

#include "audit.h"
#include "database.h"
#include "dialect.h"
#include "engine_errors.h"
#include "school_files.h"
#include "server_address.h"
#include "sql_texts.h"
#include "value_reads.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <libpq-fe.h>
#include <map>
#include <mutex>
#include <sys/socket.h>

namespace tardel::data {

namespace {

// Gives up server calls that outlast the time limit. A server that stopped
// answering (its processes halted, the machine gone, a relay gone silent)
// keeps the client library waiting on the socket for ever, and a cancel
// request needs the same server to answer; so at the deadline the socket is
// shut down, the blocked call returns with an error, and the connection
// counts as lost. The server rolls back what the connection had not
// committed. The socket is asked for at the deadline, not when the call
// starts: a connection being opened has none until the login is done, and
// the driver's own queries after the login must fall under the limit too.
class Watchdog {
public:
    using SocketOf = std::function<int()>;
    static Watchdog& instance() {
        static auto* watchdog = new Watchdog; // its thread runs until the program ends
        return *watchdog;
    }
    quint64 arm(SocketOf socket, std::chrono::steady_clock::time_point deadline) {
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            std::thread([this] { watch(); }).detach();
            m_started = true;
        }
        const quint64 id = m_next++;
        m_calls.emplace(id, Call{std::move(socket), deadline, false, false});
        m_wake.notify_one();
        return id;
    }
    bool fired(quint64 id) {
        std::lock_guard lock(m_mutex);
        const auto it = m_calls.find(id);
        return it != m_calls.end() && it->second.fired;
    }
    // After this the socket is the caller's again: never shut down later.
    void disarm(quint64 id) {
        std::lock_guard lock(m_mutex);
        m_calls.erase(id);
    }

private:
    // While a connection past its deadline has no socket yet (the client
    // library is still logging in, within its own connect_timeout), it is
    // looked at again this often.
    static constexpr auto kLookAgain = std::chrono::milliseconds(50);
    struct Call {
        SocketOf socket;
        std::chrono::steady_clock::time_point deadline;
        bool fired;
        bool shut;
    };
    void watch() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            auto next = std::chrono::steady_clock::time_point::max();
            const auto now = std::chrono::steady_clock::now();
            for (auto& [id, call] : m_calls) {
                if (call.shut)
                    continue;
                if (call.deadline <= now) {
                    call.fired = true;
                    const int socket = call.socket();
                    if (socket >= 0) {
                        ::shutdown(socket, SHUT_RDWR);
                        call.shut = true;
                    } else {
                        next = std::min(next, now + kLookAgain);
                    }
                } else {
                    next = std::min(next, call.deadline);
                }
            }
            if (next == std::chrono::steady_clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, next);
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<quint64, Call> m_calls;
    bool m_started = false;
    quint64 m_next = 1;
};

// The calls made on the driver's connection, taken from the client
// library that Qt's driver plugin brought in. The program itself does not
// link it: the client library and its TLS, Kerberos and LDAP libraries
// would otherwise be loaded and relocated at every start, for a data folder
// too. RTLD_NOLOAD never loads anything: without the driver there is no
// connection to ask about.
struct ClientCalls {
    int (*socket)(const PGconn*) = nullptr;
    ConnStatusType (*status)(const PGconn*) = nullptr;
    char* (*errorMessage)(const PGconn*) = nullptr;
    PGTransactionStatusType (*transactionStatus)(const PGconn*) = nullptr;
    PGresult* (*result)(PGconn*) = nullptr;
    void (*clear)(PGresult*) = nullptr;
};

const ClientCalls& clientCalls() {
    static const ClientCalls calls = [] {
        ClientCalls found;
        void* library = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            return found;
        found.socket = reinterpret_cast<decltype(found.socket)>(dlsym(library, "PQsocket"));
        found.status = reinterpret_cast<decltype(found.status)>(dlsym(library, "PQstatus"));
        found.errorMessage = reinterpret_cast<decltype(found.errorMessage)>(dlsym(library, "PQerrorMessage"));
        found.transactionStatus =
            reinterpret_cast<decltype(found.transactionStatus)>(dlsym(library, "PQtransactionStatus"));
        found.result = reinterpret_cast<decltype(found.result)>(dlsym(library, "PQgetResult"));
        found.clear = reinterpret_cast<decltype(found.clear)>(dlsym(library, "PQclear"));
        // The handle stays open: the driver keeps the library loaded anyway.
        return found.socket && found.status && found.errorMessage && found.transactionStatus &&
                       found.result && found.clear
                   ? found
                   : ClientCalls{};
    }();
    return calls;
}

int socketOf(const PGconn* conn) {
    return conn && clientCalls().socket ? clientCalls().socket(conn) : -1;
}

bool connectionBad(const PGconn* conn) {
    return !conn || !clientCalls().status || clientCalls().status(conn) == CONNECTION_BAD;
}

QString clientMessageOf(const PGconn* conn) {
    if (!conn || !clientCalls().errorMessage)
        return {};
    return QString::fromLocal8Bit(clientCalls().errorMessage(conn)).trimmed();
}

PGTransactionStatusType transactionStatusOf(const PGconn* conn) {
    return conn && clientCalls().transactionStatus ? clientCalls().transactionStatus(conn) : PQTRANS_UNKNOWN;
}

// Drops the rows of a query the driver has not read to their end.
void dropPendingResults(PGconn* conn) {
    if (!conn || !clientCalls().result)
        return;
    while (PGresult* rest = clientCalls().result(conn))
        clientCalls().clear(rest);
}

PGconn* serverConnectionOf(const QSqlDatabase& conn) {
    if (!conn.isValid() || !conn.driver())
        return nullptr;
    const QVariant handle = conn.driver()->handle();
    // The driver hands it over as the library's struct behind PGconn.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// The server takes no NUL inside a text value; the driver would cut the
// statement there.
void refuseNul(const QVariantList& params) {
    for (const QVariant& p : params) {
        if (p.typeId() == QMetaType::QString && p.toString().contains(QChar(0)))
            throw DbError(QStringLiteral(
                "في نص مكتوب محرف خفي (NUL) لا يقبله خادم قاعدة البيانات؛ احذفه من النص ثم أعد "
                "المحاولة. لم يُحفظ شيء."));
    }
}

// A value as the driver writes it into a statement, between quotes: the
// server then reads it with the type its place asks for, as it would a
// bound parameter. Null values, and the empty values Qt binds as null, are
// NULL.
QString literalOf(const QVariant& value, const QSqlDriver* driver) {
    bool null = value.isNull();
    switch (value.typeId()) {
    case QMetaType::QString:
        null = null || value.toString().isNull();
        break;
    case QMetaType::QByteArray:
        null = null || value.toByteArray().isNull();
        break;
    case QMetaType::QDate:
        null = null || !value.toDate().isValid();
        break;
    case QMetaType::QTime:
        null = null || !value.toTime().isValid();
        break;
    case QMetaType::QDateTime:
        null = null || !value.toDateTime().isValid();
        break;
    default:
        break;
    }
    if (null)
        return QStringLiteral("NULL");
    QSqlField field(QString(), value.metaType());
    field.setValue(value);
    const QString text = driver->formatValue(field);
    if (text.startsWith(u'\'') || text.startsWith(QLatin1String("E'")))
        return text;
    return u'\'' + text + u'\'';
}

// The statement with its values in place of the "?" outside quotes. The
// driver's prepare would make a named statement on the server connection
// for every statement with values; behind a pooler that hands each
// transaction to another server connection, the next transaction finds it
// missing or finds another client's statement of the same name. The values
// are quoted by the driver, as it does when it sends a prepared statement's
// values, so a typed value never changes the statement.
QString withLiterals(const SqlText& sql, const QSqlDriver* driver) {
    if (sql.params.isEmpty())
        return sql.text;
    QString out;
    out.reserve(sql.text.size() + 16 * sql.params.size());
    qsizetype next = 0;
    QChar quote;
    bool tooMany = false;
    for (const QChar c : sql.text) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            if (next == sql.params.size()) {
                tooMany = true;
                break;
            }
            out += literalOf(sql.params[next++], driver);
            continue;
        }
        out += c;
    }
    if (tooMany || next != sql.params.size())
        throw DbError(QStringLiteral("the statement has %1 values for another number of places: %2")
                          .arg(sql.params.size())
                          .arg(sql.text));
    return out;
}

// A call to the server that is not over by then leaves the window to be
// repainted while it waits; quicker ones (nearly all) never let another
// event in.
constexpr auto kStillFor = std::chrono::milliseconds(1000);

// The row a query stands on, read through the Qt driver.
class QueryRow final : public ScanRow {
public:
    explicit QueryRow(QSqlQuery* query) : m_query(query) {}
    QVariant value(int column) const override { return m_query->value(column); }
    std::optional<double> number(int column, ColumnKind kind) const override {
        return valueNumberOf(fromStorage(kind, value(column)));
    }
    bool isText(int column) const override { return m_query->value(column).typeId() == QMetaType::QString; }
    qint64 integer(int column) const override { return m_query->value(column).toLongLong(); }
    bool isNumber(int column) const override {
        const int type = m_query->value(column).typeId();
        return type == QMetaType::Double || type == QMetaType::LongLong || type == QMetaType::Int;
    }
    QByteArray textBytes(int column) const override { return m_query->value(column).toString().toUtf8(); }

private:
    QSqlQuery* m_query;
};

} // namespace

ServerEngine::ServerEngine(const QString& location) : Engine(location, nextConnectionName()) {}

const Dialect& ServerEngine::dialect() const {
    return Dialect::server();
}

void ServerEngine::enterCall() {
    if (m_callDepth++ > 0)
        return;
    m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(serverTimeLimitSeconds());
    // The driver object stays while the connection is registered, which
    // outlasts the call; the socket is whatever connection it holds at the
    // deadline.
    QSqlDriver* driver = connection().driver();
    std::mutex* switching = &m_switching;
    m_watch = Watchdog::instance().arm(
        [driver, switching] {
            if (!driver)
                return -1;
            std::lock_guard lock(*switching);
            const QVariant handle = driver->handle();
            if (!handle.isValid() ||
                (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
                return -1;
            PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
            return socketOf(conn);
        },
        m_deadline);
}

void ServerEngine::leaveCall() {
    // A statement outside the program's transactions that failed leaves its
    // own transaction open on the connection; behind a pooler that holds a
    // server connection away from every other clerk until it ends.
    if (m_callDepth == 1 && !givenUp()) {
        try {
            endStrayTransaction(false);
        } catch (const DbError&) {
            // The next statement ends it, or finds the connection lost.
        }
    }
    if (--m_callDepth > 0)
        return;
    // A connection whose socket the watchdog shut down is of no more use,
    // even when no statement of the call told it.
    if (givenUp()) {
        m_lost = true;
        m_inTransaction = false;
    }
    if (m_watch)
        Watchdog::instance().disarm(m_watch);
    m_watch = 0;
}

bool ServerEngine::givenUp() const {
    return m_watch && Watchdog::instance().fired(m_watch);
}

DbError ServerEngine::noAnswer(const QString& engineText) const {
    const QString detail = QStringLiteral("no answer within %1 s; the connection was given up (%2)")
                               .arg(serverTimeLimitSeconds())
                               .arg(engineText);
    return DbError(sentenceFor(FailureKind::NoAnswer) +
                   QStringLiteral("\nخطأ في قاعدة البيانات %1\n").arg(displayPath(path())) + detail)
        .withDetail(detail);
}

QSqlDatabase ServerEngine::connection() const {
    // Qt hands a connection only to the thread that made it; the thread
    // that runs a call for it gets it from here.
    if (m_inUse.isValid() && std::this_thread::get_id() == m_worker)
        return m_inUse;
    return Engine::connection();
}

// On the program's main thread a call to the server runs on a thread of its
// own while this one waits, so that the window keeps painting when the
// server is slow or does not answer: after a short while the main thread
// handles events again, except the clerk's input, until the call is done
// (at the latest at the time limit, when the watchdog gives it up). The
// connection is used by one thread at a time: the main thread only waits,
// and a call that an event handled meanwhile makes on the same connection
// is refused instead of sent.
void ServerEngine::await(const std::function<void()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (std::this_thread::get_id() == m_worker)
        return work();
    if (m_worker != std::thread::id())
        throw DbError(QStringLiteral(
            "لا يزال البرنامج ينتظر خادم قاعدة البيانات في إجراء سابق؛ أعد المحاولة بعد قليل."));
    if (!app || QThread::currentThread() != app->thread() || m_callDepth > 0)
        return work();

    struct Outcome {
        std::exception_ptr error;
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
    } outcome;
    QEventLoop waiting;
    m_inUse = connection();
    // The worker starts its call once it is known as this connection's
    // worker (connection() asks).
    std::unique_lock starting(outcome.mutex);
    std::thread worker([&outcome, &waiting, &work] {
        { std::lock_guard started(outcome.mutex); }
        try {
            work();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        {
            std::lock_guard lock(outcome.mutex);
            outcome.done = true;
        }
        outcome.finished.notify_one();
        QMetaObject::invokeMethod(&waiting, &QEventLoop::quit, Qt::QueuedConnection);
    });
    m_worker = worker.get_id();
    starting.unlock();
    bool done = false;
    {
        std::unique_lock lock(outcome.mutex);
        done = outcome.finished.wait_for(lock, kStillFor, [&outcome] { return outcome.done; });
    }
    if (!done)
        waiting.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    m_worker = std::thread::id();
    m_inUse = QSqlDatabase();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
}

void ServerEngine::connect() {
    const ServerAddress address = parseServerAddress(path());
    const QString schema = address.schema.isEmpty() ? QStringLiteral("public") : address.schema;
    QSqlDatabase conn = connection();
    if (!conn.isValid())
        conn = addServerConnection(address, connectionName());
    checkCertificateFiles(address);
    // From the socket to the schema's search path, one time limit: the
    // client library's login, the driver's own queries after it and ours.
    Call call(*this);
    if (givenUp())
        throw noAnswer(QStringLiteral("not connected again"));
    {
        // The watchdog does not look at a connection while it is freed.
        std::lock_guard lock(m_switching);
        conn.close();
    }
    m_lost = true;
    m_inTransaction = false;
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(
        m_deadline - std::chrono::steady_clock::now() + std::chrono::milliseconds(999));
    conn.setConnectOptions(connectOptions(address, int(std::max<qint64>(1, left.count()))));
    const bool opened = conn.open();
    if (givenUp())
        throw noAnswer(engineMessage(conn.lastError()).trimmed());
    if (!opened) {
        const QString text = engineMessage(conn.lastError()).trimmed();
        throw engineError(text.isEmpty() ? QStringLiteral("could not connect to server") : text);
    }
    m_lost = false;
    // The connection itself keeps no setting: a pooler may hand the next
    // transaction to another server connection. The school's schema and the
    // clerk's name come with every transaction (send).
    bool schemaFound = false;
    {
        QSqlQuery found = runOnce({withLiterals(serverSchemaCountQuery(schema), conn.driver()), {}}, false);
        schemaFound = found.next() && found.value(0).toLongLong() > 0;
    }
    if (!schemaFound)
        throw DbError(
            QStringLiteral(
                "لا توجد على الخادم بيانات هذه المدرسة (المخطط «%1»)؛ انسخها إليه بـ tardel-copy.\n%2")
                .arg(schema, displayPath(path())));
    m_searchPath = dialect().quoted(schema) + QStringLiteral(", public");
    // The driver reports some of its own failures only as warnings: a
    // connection the time limit gave up is not taken as made.
    if (givenUp())
        throw noAnswer(QStringLiteral("the connection was not made in time"));
}

PGTransactionStatusType ServerEngine::transactionStatus() const {
    PGconn* conn = serverConnectionOf(connection());
    return transactionStatusOf(conn);
}

void ServerEngine::endStrayTransaction(bool beforeNextStatement) {
    if (m_lost || m_inTransaction || m_endingStray)
        return;
    m_endingStray = true;
    const auto done = qScopeGuard([this] { m_endingStray = false; });
    PGconn* conn = serverConnectionOf(connection());
    if (!conn)
        return;
    // A query whose rows are still coming: the server ran the whole of it,
    // its commit too. Its reader may still want them, until the next
    // statement, which the driver would make drop them anyway.
    if (transactionStatusOf(conn) == PQTRANS_ACTIVE) {
        if (!beforeNextStatement)
            return;
        dropPendingResults(conn);
    }
    const PGTransactionStatusType status = transactionStatusOf(conn);
    if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR)
        runOnce({QStringLiteral("rollback"), {}}, false);
}

QSqlQuery ServerEngine::send(const SqlText& sql) {
    const QSqlDriver* driver = connection().driver();
    if (m_inTransaction || isTransactionControl(sql.text)) {
        // A rollback or commit ends the program's own transaction, which
        // it has already marked as ended.
        if (!m_inTransaction && sql.text.trimmed().startsWith(QLatin1String("begin"), Qt::CaseInsensitive))
            endStrayTransaction(true);
        return runOnce({withLiterals(sql, driver), {}}, false);
    }
    if (runsOutsideTransactions(sql.text)) {
        endStrayTransaction(true);
        return runOnce({withLiterals(sql, driver), {}}, false);
    }
    // A statement on its own gets a transaction of its own that names the
    // school and the clerk first: two round trips instead of one, and the
    // statement never runs in another school's schema.
    endStrayTransaction(true);
    runOnce({withLiterals(serverBeginStatement(m_searchPath, clerkName()), driver), {}}, false);
    if (transactionStatus() != PQTRANS_INTRANS) {
        endStrayTransaction(true);
        throw engineError(QStringLiteral("the server refused the transaction's settings"));
    }
    return runOnce({withLiterals({serverCommittedStatement(sql.text), sql.params}, driver), {}}, false);
}

QSqlQuery ServerEngine::run(const SqlText& sql) {
    refuseNul(sql.params);
    // The statement, and the new connection it may need, under one limit.
    Call call(*this);
    if (m_lost)
        connect();
    const bool wasInTransaction = m_inTransaction;
    try {
        return send(sql);
    } catch (const DbError&) {
        // A connection kept idle may have died with a server restart. A
        // read, or the start of a transaction, is sent again once on a new
        // connection; anything that may have written is not, and nothing is
        // sent again once the time limit gave the call up.
        const QString start = sql.text.trimmed().left(6).toLower();
        if (!m_lost || givenUp() || wasInTransaction || (start != u"select" && !start.startsWith(u"begin")))
            throw;
    }
    connect();
    return send(sql);
}

void ServerEngine::scan(const SqlText& sql, const std::function<void(const ScanRow&)>& visit) {
    await([this, &sql, &visit] {
        Call call(*this);
        QSqlQuery query = run(sql);
        const QueryRow row(&query);
        while (query.next())
            visit(row);
        if (query.lastError().isValid())
            throw failure(query.lastError());
    });
}

void ServerEngine::begin(const std::function<bool()>& holdsLateness) {
    // Writers of st_takhir queue at the lock below, one after the other, as
    // they do for a file's write lock; readers are not held up. A writer
    // that waits past the busy timeout fails as busy and is tried again.
    run(serverBeginStatement(m_searchPath, clerkName(), Database::lockWaits().busyTimeoutMs));
    m_inTransaction = true;
    try {
        if (transactionStatus() != PQTRANS_INTRANS)
            throw engineError(QStringLiteral("the server refused the transaction's settings"));
        bool holdsIt = true;
        try {
            holdsIt = holdsLateness();
        } catch (const DbError&) {
            if (m_lost)
                throw;
            holdsIt = false; // a database without it writes nothing
        }
        if (holdsIt)
            run({QStringLiteral("LOCK TABLE st_takhir IN SHARE ROW EXCLUSIVE MODE"), {}});
    } catch (const DbError&) {
        try {
            rollback();
        } catch (const DbError&) {
            // The server drops the transaction with the connection.
        }
        throw;
    }
}

void ServerEngine::commit() {
    try {
        Engine::commit();
    } catch (const DbError& e) {
        // The commit was sent and no answer came back: the server may have
        // stored the transaction or not. Only that is said; the server's
        // own words follow as the detail, never a second sentence.
        if (m_lost)
            throw DbError(
                QStringLiteral(
                    "انقطع الاتصال بالخادم عند الحفظ، فلا يُعرف أحُفظ هذا الإجراء أم لا. اعرض القائمة "
                    "من جديد وتحقق قبل أن تعيده.\n") +
                    QStringLiteral("خطأ في قاعدة البيانات %1\n").arg(displayPath(path())) + e.detail(),
                false, true);
        throw;
    }
}

qint64 ServerEngine::dataVersion() {
    throw DbError(QStringLiteral("data_version is a SQLite file's counter"));
}

DbError ServerEngine::failure(const QSqlError& error) {
    QString text = engineMessage(error);
    PGconn* conn = serverConnectionOf(connection());
    const bool broken = connectionBad(conn);
    if (text.trimmed().isEmpty() && conn)
        text = clientMessageOf(conn);
    if (text.trimmed().isEmpty() && (broken || !connection().isOpen()))
        text = QStringLiteral("connection to server was lost");
    const bool timedOut = givenUp();
    if (timedOut || broken || isLostConnection(text) || !connection().isOpen()) {
        // The server ends the transaction with the connection.
        m_lost = true;
        m_inTransaction = false;
    }
    if (timedOut)
        return noAnswer(text);
    return engineError(text);
}

DbError ServerEngine::engineError(const QString& engineText) const {
    // A plain sentence first, then the database, then the server's own
    // words as the detail.
    const QString cause = plainCause(engineText);
    QString text = (cause.isEmpty() ? serverFailureSentence() : cause) + u'\n';
    text += QStringLiteral("خطأ في قاعدة البيانات %1").arg(displayPath(path()));
    return DbError(text + u'\n' + engineText, isBusyError(engineText)).withDetail(engineText);
}

// Server connections are kept open for reuse while idle: the program opens
// a database for every action, and a new server connection costs far more
// than a file. A connection is reused only by the thread that made it.
struct ServerConnections {
    static constexpr size_t kKeep = 8;
    struct Idle {
        QString location;
        QThread* thread;
        Database* db;
    };
    static QMutex& mutex() {
        static QMutex m;
        return m;
    }
    // Made once and never destroyed; emptied when the application object
    // goes, while Qt's connection registry still exists. Newest last.
    static std::vector<Idle>& idle() {
        static auto* connections = new std::vector<Idle>;
        return *connections;
    }
    static std::shared_ptr<Database> wrap(Database* db) {
        return std::shared_ptr<Database>(db, [](Database* d) { giveBack(d); });
    }
    static std::shared_ptr<Database> take(const QString& location) {
        static const bool cleanUpRegistered = [] {
            qAddPostRoutine(Database::closeIdleConnections);
            return true;
        }();
        Q_UNUSED(cleanUpRegistered);
        {
            QMutexLocker lock(&mutex());
            auto& list = idle();
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                if (it->location == location && it->thread == QThread::currentThread()) {
                    Database* db = it->db;
                    list.erase(std::next(it).base());
                    return wrap(db);
                }
            }
        }
        auto engine = std::make_unique<ServerEngine>(location);
        ServerEngine* server = engine.get();
        std::unique_ptr<Database> db(new Database(location, std::move(engine)));
        // Made here, on the thread that uses it; opened while the window
        // keeps painting.
        addServerConnection(parseServerAddress(location), server->connectionName());
        server->await([server] { server->connect(); });
        return wrap(db.release());
    }
    static void giveBack(Database* db) {
        Database* oldest = nullptr;
        // Only the main thread's connections are kept: a worker's would
        // outlive its thread.
        if (!db->m_engine->lost() && !db->m_engine->inTransaction() && QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread()) {
            QMutexLocker lock(&mutex());
            auto& list = idle();
            list.push_back({db->path(), QThread::currentThread(), db});
            if (list.size() <= kKeep)
                return;
            oldest = list.front().db;
            list.erase(list.begin());
            db = nullptr;
        }
        delete db;
        delete oldest;
    }
    static void closeIdle() {
        std::vector<Idle> all;
        {
            QMutexLocker lock(&mutex());
            all.swap(idle());
        }
        for (const auto& idle : all)
            delete idle.db;
    }
};

std::shared_ptr<Database> openServerDatabase(const QString& location) {
    return ServerConnections::take(location);
}

void closeIdleServerConnections() {
    ServerConnections::closeIdle();
}

} // namespace tardel::data
