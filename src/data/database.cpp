#include "database.h"

#include "engine_errors.h"
#include "school_files.h"
#include "server_address.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <atomic>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlDriver>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <libpq-fe.h>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>
#include <sqlite3.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tardel::data {

namespace {

QString engineMessage(const QSqlError& error) {
    const QString db = error.databaseText();
    return db.isEmpty() ? error.text() : db;
}

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("tardel-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Files of the school system's own engine start with this signature; this
// build reads the SQLite stand-ins only, and says so instead of failing with
// the engine's "not a database".
bool looksLikeJetFile(const QByteArray& head) {
    const QByteArray signature = head.mid(4, 15);
    return signature == QByteArrayLiteral("Standard Jet DB") || signature == QByteArrayLiteral("Standard ACE DB");
}

QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// "select * from <table> ..." can be edited row by row: the row's key is
// added to the selected columns so that edits and deletions reach exactly that row.
const QRegularExpression& selectStarFrom() {
    static const QRegularExpression re(QStringLiteral(R"(^\s*select\s+\*\s+from\s+([A-Za-z_][A-Za-z0-9_]*))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QString kRowidAlias = QStringLiteral("tardel_rowid__");

// A row's ctid, (block, offset), as one number: offsets stay below 2^16.
const QString kServerRowKey = QStringLiteral(
    "(CAST((CAST(CAST(ctid AS text) AS point))[0] AS bigint)*65536+CAST((CAST(CAST(ctid AS text) AS point))[1] AS bigint))");

StatementObserver& observer() {
    static StatementObserver o;
    return o;
}

// Gives up server calls that outlast the time limit. A server that stopped
// answering (its processes halted, the machine gone) keeps the client
// library waiting on the socket for ever, and a cancel request needs the
// same server to answer; so at the deadline the socket is shut down, the
// blocked call returns with an error, and the connection counts as lost.
// The server rolls back what the connection had not committed.
class Watchdog {
public:
    static Watchdog& instance() {
        static auto* watchdog = new Watchdog; // its thread runs until the program ends
        return *watchdog;
    }
    quint64 arm(int socket, std::chrono::steady_clock::time_point deadline) {
        std::lock_guard lock(m_mutex);
        if (!m_started) {
            std::thread([this] { watch(); }).detach();
            m_started = true;
        }
        const quint64 id = m_next++;
        m_calls.emplace(id, Call{socket, deadline, false});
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
    struct Call {
        int socket;
        std::chrono::steady_clock::time_point deadline;
        bool fired;
    };
    void watch() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            auto next = std::chrono::steady_clock::time_point::max();
            const auto now = std::chrono::steady_clock::now();
            for (auto& [id, call] : m_calls) {
                if (call.fired)
                    continue;
                if (call.deadline <= now) {
                    ::shutdown(call.socket, SHUT_RDWR);
                    call.fired = true;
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

PGconn* serverConnectionOf(const QSqlDatabase& conn) {
    if (!conn.isValid() || !conn.driver())
        return nullptr;
    const QVariant handle = conn.driver()->handle();
    // The driver hands it over as the library's struct behind PGconn.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

// The server takes no NUL inside a text value; the driver would cut the
// statement there.
void refuseNul(const QVariantList& params) {
    for (const QVariant& p : params) {
        if (p.typeId() == QMetaType::QString && p.toString().contains(QChar(0)))
            throw DbError(QStringLiteral("في نص مكتوب محرف خفي (NUL) لا يقبله خادم قاعدة البيانات؛ احذفه من النص ثم أعد "
                                         "المحاولة. لم يُحفظ شيء."));
    }
}

} // namespace

// Every call to the server, from the statement to its last row, runs under
// one of these: the watchdog gives it up at the time limit. Nested calls
// share the outer one's limit.
class Database::ServerCall {
public:
    explicit ServerCall(Database& db) : m_db(db) {
        if (m_db.m_engine != Engine::PostgreSQL || m_db.m_callDepth++ > 0)
            return;
        PGconn* conn = serverConnectionOf(m_db.connection());
        const int socket = conn ? PQsocket(conn) : -1;
        if (socket >= 0)
            m_db.m_watch = Watchdog::instance().arm(
                socket, std::chrono::steady_clock::now() + std::chrono::seconds(serverTimeLimitSeconds()));
    }
    ~ServerCall() {
        if (m_db.m_engine != Engine::PostgreSQL || --m_db.m_callDepth > 0)
            return;
        if (m_db.m_watch)
            Watchdog::instance().disarm(m_db.m_watch);
        m_db.m_watch = 0;
    }
    ServerCall(const ServerCall&) = delete;
    ServerCall& operator=(const ServerCall&) = delete;

private:
    Database& m_db;
};

void setStatementObserver(StatementObserver o) { observer() = std::move(o); }

namespace {
std::atomic<int> g_busyTimeoutMs{5000};
std::atomic<int> g_retryForMs{30000};
} // namespace

Database::LockWaits Database::lockWaits() { return {g_busyTimeoutMs.load(), g_retryForMs.load()}; }

void Database::setLockWaits(LockWaits waits) {
    g_busyTimeoutMs = waits.busyTimeoutMs;
    g_retryForMs = waits.retryForMs;
}

namespace {
// A call to the server that is not over by then leaves the window to be
// repainted while it waits; quicker ones (nearly all) never let another
// event in.
constexpr auto kStillFor = std::chrono::milliseconds(1000);
} // namespace

// On the program's main thread a call to the server runs on a thread of its
// own while this one waits, so that the window keeps painting when the
// server is slow or does not answer: after a short while the main thread
// handles events again, except the clerk's input, until the call is done
// (at the latest at the time limit, when the watchdog gives it up). The
// connection is used by one thread at a time: the main thread only waits,
// and a call that an event handled meanwhile makes on the same connection
// is refused instead of sent.
template <class Work>
auto Database::awaitServer(Work work) -> decltype(work()) {
    using Result = decltype(work());
    QCoreApplication* app = QCoreApplication::instance();
    if (m_engine != Engine::PostgreSQL || std::this_thread::get_id() == m_worker)
        return work();
    if (m_worker != std::thread::id())
        throw DbError(QStringLiteral("لا يزال البرنامج ينتظر خادم قاعدة البيانات في إجراء سابق؛ أعد المحاولة بعد قليل."));
    if (!app || QThread::currentThread() != app->thread() || m_callDepth > 0)
        return work();

    struct Outcome {
        std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> value;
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
            if constexpr (std::is_void_v<Result>) {
                work();
                outcome.value.emplace(true);
            } else {
                outcome.value.emplace(work());
            }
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
    if constexpr (!std::is_void_v<Result>)
        return std::move(*outcome.value);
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
        std::unique_ptr<Database> db(new Database(location, Database::Engine::PostgreSQL));
        // Made here, on the thread that uses it; opened while the window
        // keeps painting.
        addServerConnection(parseServerAddress(location), db->m_connectionName);
        db->awaitServer([&db] { db->connectToServer(); });
        return wrap(db.release());
    }
    static void giveBack(Database* db) {
        Database* oldest = nullptr;
        // Only the main thread's connections are kept: a worker's would
        // outlive its thread.
        if (!db->m_lost && !db->m_inTransaction && QCoreApplication::instance() &&
            QThread::currentThread() == QCoreApplication::instance()->thread()) {
            QMutexLocker lock(&mutex());
            auto& list = idle();
            list.push_back({db->m_path, QThread::currentThread(), db});
            if (list.size() <= kKeep)
                return;
            oldest = list.front().db;
            list.erase(list.begin());
            db = nullptr;
        }
        delete db;
        delete oldest;
    }
};

void Database::closeIdleConnections() {
    std::vector<ServerConnections::Idle> all;
    {
        QMutexLocker lock(&ServerConnections::mutex());
        all.swap(ServerConnections::idle());
    }
    for (const auto& idle : all)
        delete idle.db;
}

void Database::connectToServer() {
    const ServerAddress address = parseServerAddress(m_path);
    const QString schema = address.schema.isEmpty() ? QStringLiteral("public") : address.schema;
    QSqlDatabase conn = connection();
    if (!conn.isValid())
        conn = addServerConnection(address, m_connectionName);
    conn.close();
    m_lost = true;
    m_inTransaction = false;
    if (!conn.open()) {
        const QString text = engineMessage(conn.lastError()).trimmed();
        throw engineError(text.isEmpty() ? QStringLiteral("could not connect to server") : text);
    }
    m_lost = false;
    // The school's schema first, so that the statements name the tables as
    // they are named in the files.
    runOnce({QStringLiteral("set client_min_messages = warning"), {}});
    QSqlQuery found = runOnce({QStringLiteral("select count(*) from pg_catalog.pg_namespace where nspname = ?"), {schema}});
    if (!found.next() || found.value(0).toLongLong() == 0)
        throw DbError(QStringLiteral("لا توجد على الخادم بيانات هذه المدرسة (المخطط «%1»)؛ انسخها إليه بـ tardel-copy.\n%2")
                          .arg(schema, displayPath(m_path)));
    runOnce({QStringLiteral("set search_path = %1, public").arg(quoted(schema)), {}});
}

std::shared_ptr<Database> Database::open(const QString& path) {
    if (isServerAddress(path))
        return ServerConnections::take(path);
    const QFileInfo info(path);
    if (!info.exists())
        throw DbError(QStringLiteral("تعذر العثور على الملف: %1").arg(displayPath(path)));
    if (info.isDir())
        throw DbError(QStringLiteral("في مكان الملف %1 مجلد، وليس ملف قاعدة بيانات.").arg(displayPath(path)));
    if (!info.isFile())
        throw DbError(QStringLiteral("الملف %1 ليس ملفاً عادياً (قد يكون أنبوباً أو جهازاً)، ولا يُقرأ منه.")
                          .arg(displayPath(path)));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("تعذر فتح الملف: %1\n%2").arg(displayPath(path), file.errorString()));
    const QByteArray head = file.read(32);
    file.close();
    if (looksLikeJetFile(head))
        throw DbError(QStringLiteral("الملف %1 من ملفات قاعدة البيانات الأصلية (Jet)، وهذا الإصدار من البرنامج "
                                     "يفتح ملفات SQLite البديلة فقط.")
                          .arg(displayPath(path)));

    std::shared_ptr<Database> db(new Database(info.absoluteFilePath(), Engine::SQLite));
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), db->m_connectionName);
    QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    url.setQuery(QStringLiteral("mode=rw"));
    conn.setDatabaseName(url.toString(QUrl::FullyEncoded));
    conn.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(lockWaits().busyTimeoutMs));
    if (!conn.open())
        throw db->engineError(engineMessage(conn.lastError()));
    // Reading the schema tells a damaged or foreign file at once.
    db->run({QStringLiteral("PRAGMA schema_version"), {}});
    return db;
}

Database::Database(QString path, Engine engine)
    : m_path(std::move(path)), m_engine(engine), m_connectionName(nextConnectionName()) {}

Database::~Database() {
    {
        QSqlDatabase conn = QSqlDatabase::database(m_connectionName, false);
        if (conn.isOpen()) {
            if (m_inTransaction && !m_lost) {
                ServerCall call(*this);
                QSqlQuery(QStringLiteral("ROLLBACK"), conn);
            }
            conn.close();
        }
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Database::connection() const {
    // Qt hands a connection only to the thread that made it; the thread
    // that runs a call for it gets it from here.
    if (m_inUse.isValid() && std::this_thread::get_id() == m_worker)
        return m_inUse;
    return QSqlDatabase::database(m_connectionName, false);
}

QSqlQuery Database::run(const SqlText& sql) {
    if (m_engine == Engine::PostgreSQL)
        refuseNul(sql.params);
    return awaitServer([this, &sql] { return runWithReconnect(sql); });
}

QSqlQuery Database::runWithReconnect(const SqlText& sql) {
    if (m_lost)
        connectToServer();
    const bool wasInTransaction = m_inTransaction;
    try {
        return runOnce(sql);
    } catch (const DbError&) {
        // A connection kept idle may have died with a server restart. A
        // read, or the start of a transaction, is sent again once on a new
        // connection; anything that may have written is not.
        const QString start = sql.text.trimmed().left(6).toLower();
        if (!m_lost || wasInTransaction || (start != u"select" && start != u"begin"))
            throw;
    }
    connectToServer();
    return runOnce(sql);
}

QSqlQuery Database::runOnce(const SqlText& sql) {
    if (observer())
        observer()(m_path, sql.text);
    QSqlQuery query(connection());
    query.setForwardOnly(true);
    ServerCall call(*this);
    if (m_engine == Engine::PostgreSQL && sql.params.isEmpty()) {
        // The server prepares no SET, LOCK or BEGIN; a statement without
        // values goes as it is.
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

DbError Database::failure(const QSqlError& error) {
    QString text = engineMessage(error);
    if (m_engine != Engine::PostgreSQL)
        return engineError(text);
    PGconn* conn = serverConnectionOf(connection());
    const bool broken = !conn || PQstatus(conn) == CONNECTION_BAD;
    if (text.trimmed().isEmpty() && conn)
        text = QString::fromLocal8Bit(PQerrorMessage(conn)).trimmed();
    if (text.trimmed().isEmpty() && (broken || !connection().isOpen()))
        text = QStringLiteral("connection to server was lost");
    const bool timedOut = m_watch && Watchdog::instance().fired(m_watch);
    if (timedOut || broken || isLostConnection(text) || !connection().isOpen()) {
        // The server ends the transaction with the connection.
        m_lost = true;
        m_inTransaction = false;
    }
    if (timedOut)
        return DbError(sentenceFor(FailureKind::NoAnswer) + QStringLiteral("\nخطأ في قاعدة البيانات %1\n").arg(displayPath(m_path)) +
                       QStringLiteral("no answer within %1 s; the connection was given up (%2)")
                           .arg(serverTimeLimitSeconds())
                           .arg(text));
    return engineError(text);
}

bool isLostConnection(const QString& engineText) { return meaningOf(engineText).kind == FailureKind::Lost; }

bool isBusyError(const QString& engineText) { return meaningOf(engineText).kind == FailureKind::Busy; }

QString plainCause(const QString& engineText) { return meaningOf(engineText).sentence; }

DbError Database::engineError(const QString& engineText) const {
    // A plain sentence first, then the file, then the engine's own words as
    // the detail.
    QString text;
    const QString cause = plainCause(engineText);
    if (!cause.isEmpty())
        text = cause + u'\n';
    else if (m_engine == Engine::PostgreSQL)
        text = serverFailureSentence() + u'\n';
    text += QStringLiteral("خطأ في قاعدة البيانات %1").arg(displayPath(m_path));
    if (m_engine == Engine::PostgreSQL)
        return DbError(text + u'\n' + engineText, isBusyError(engineText));
    // A file the program may not write fails with the engine's "readonly"
    // or, when it became read-only while open, "disk I/O error"; say which.
    const QString folder = QFileInfo(m_path).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        text += QStringLiteral("\nالمجلد %1 للقراءة فقط، ولا يمكن الحفظ فيه.").arg(displayPath(folder));
    else if (::access(QFile::encodeName(m_path).constData(), W_OK) != 0)
        text += QStringLiteral("\nالملف للقراءة فقط، ولا يمكن الحفظ فيه.");
    return DbError(text + u'\n' + engineText, isBusyError(engineText));
}

void Database::execute(const SqlText& sql) { run(sql); }

void Database::serverCall(const std::function<void()>& work) {
    awaitServer([this, &work] {
        ServerCall call(*this);
        work();
    });
}

std::vector<QVariantList> Database::queryRows(const SqlText& sql) {
    return awaitServer([this, &sql] { return queryRowsHere(sql); });
}

std::vector<QVariantList> Database::queryRowsHere(const SqlText& sql) {
    ServerCall call(*this);
    QSqlQuery query = run(sql);
    std::vector<QVariantList> rows;
    const int n = query.record().count();
    while (query.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row.append(query.value(i));
        rows.push_back(std::move(row));
    }
    if (query.lastError().isValid())
        throw failure(query.lastError());
    return rows;
}

namespace {
// Every row of a statement on a SQLite connection, handed to visit.
void stepAll(sqlite3* db, const SqlText& sql, const std::function<void(const ScanRow&)>& visit,
             const std::function<DbError()>& fail) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray text = sql.text.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &stmt, nullptr) != SQLITE_OK)
        throw fail();
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
    for (int i = 0; i < sql.params.size(); ++i) {
        const QVariant& p = sql.params[i];
        int rc = SQLITE_OK;
        if (p.isNull())
            rc = sqlite3_bind_null(stmt, i + 1);
        else if (p.typeId() == QMetaType::Double)
            rc = sqlite3_bind_double(stmt, i + 1, p.toDouble());
        else if (p.typeId() == QMetaType::LongLong || p.typeId() == QMetaType::Int)
            rc = sqlite3_bind_int64(stmt, i + 1, p.toLongLong());
        else {
            const QByteArray value = p.toString().toUtf8();
            rc = sqlite3_bind_text(stmt, i + 1, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            throw fail();
    }
    const ScanRow row = ScanRow::ofStatement(stmt);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        visit(row);
    if (rc != SQLITE_DONE)
        throw fail();
}
} // namespace

void Database::scan(const SqlText& sql, const std::function<void(const ScanRow&)>& visit) {
    if (m_engine == Engine::PostgreSQL) {
        awaitServer([this, &sql, &visit] {
            ServerCall call(*this);
            QSqlQuery query = run(sql);
            const ScanRow row = ScanRow::ofQuery(&query);
            while (query.next())
                visit(row);
            if (query.lastError().isValid())
                throw failure(query.lastError());
        });
        return;
    }
    if (observer())
        observer()(m_path, sql.text);
    const QVariant handle = connection().driver()->handle();
    sqlite3* db = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                      ? *static_cast<sqlite3* const*>(handle.constData())
                      : nullptr;
    if (!db)
        throw DbError(QStringLiteral("no SQLite connection for %1").arg(displayPath(m_path)));
    stepAll(db, sql, visit, [this, db] { return engineError(QString::fromUtf8(sqlite3_errmsg(db))); });
}

void Database::scanFile(const QString& path, const QString& sql, const std::function<void(const ScanRow&)>& visit) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    auto fail = [&path, raw] {
        return DbError(QStringLiteral("خطأ في قاعدة البيانات %1\n%2").arg(displayPath(path), QString::fromUtf8(sqlite3_errmsg(raw))));
    };
    if (rc != SQLITE_OK)
        throw fail();
    sqlite3_busy_timeout(raw, lockWaits().busyTimeoutMs);
    stepAll(raw, {sql, {}}, visit, fail);
}

std::optional<ColumnKind> Database::columnKind(const QString& table, const QString& name) {
    for (const Column& c : columns(table)) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return c.kind;
    }
    return std::nullopt;
}

void Database::begin() {
    if (m_inTransaction)
        throw DbError(QStringLiteral("transaction already started"));
    if (m_engine == Engine::SQLite) {
        run({QStringLiteral("BEGIN IMMEDIATE"), {}});
        m_inTransaction = true;
        return;
    }
    run({QStringLiteral("BEGIN"), {}});
    m_inTransaction = true;
    try {
        // Writers of st_takhir queue here, one after the other, as they do
        // for a file's write lock; readers are not held up. A writer that
        // waits past the busy timeout fails as busy and is tried again.
        run({QStringLiteral("SET LOCAL lock_timeout = %1").arg(lockWaits().busyTimeoutMs), {}});
        bool holdsLateness = true;
        try {
            columns(QStringLiteral("st_takhir"));
        } catch (const DbError&) {
            if (m_lost)
                throw;
            holdsLateness = false; // a database without it writes nothing
        }
        if (holdsLateness)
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

void Database::commit() {
    try {
        run({QStringLiteral("COMMIT"), {}});
    } catch (const DbError& e) {
        if (m_engine == Engine::PostgreSQL && m_lost)
            throw DbError(QStringLiteral("انقطع الاتصال بالخادم عند الحفظ، فلا يُعرف أحُفظ هذا الإجراء أم لا. اعرض القائمة "
                                         "من جديد وتحقق قبل أن تعيده.\n") +
                          e.message());
        throw;
    }
    m_inTransaction = false;
}

void Database::rollback() {
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    run({QStringLiteral("ROLLBACK"), {}});
}

qint64 Database::dataVersion() {
    if (m_engine != Engine::SQLite)
        throw DbError(QStringLiteral("data_version is a SQLite file's counter"));
    QSqlQuery query = run({QStringLiteral("PRAGMA data_version"), {}});
    return query.next() ? query.value(0).toLongLong() : 0;
}

QString Database::rowKey() const { return m_engine == Engine::SQLite ? QStringLiteral("rowid") : kServerRowKey; }

QString Database::rowKeyIs() const {
    return m_engine == Engine::SQLite ? QStringLiteral("rowid=?") : QStringLiteral("ctid=CAST(? AS tid)");
}

QVariant Database::rowKeyValue(qint64 key) const {
    if (m_engine == Engine::SQLite)
        return key;
    return QStringLiteral("(%1,%2)").arg(key / 65536).arg(key % 65536);
}

SqlText Database::inRecordedOrder(SqlText sql) const {
    if (m_engine == Engine::SQLite)
        return sql;
    QString& text = sql.text;
    while (text.endsWith(u' ') || text.endsWith(u';'))
        text.chop(1);
    text += QStringLiteral(" order by mosalsal");
    return sql;
}

QString Database::scanned(const Column& column) const {
    if (m_engine == Engine::PostgreSQL && column.kind == ColumnKind::DateTime)
        return QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(quoted(column.name));
    return quoted(column.name);
}

QString Database::quoted(const QString& name) const {
    // The server's tables and fields were made with lower-case names.
    return quoteIdentifier(m_engine == Engine::SQLite ? name : name.toLower());
}

const std::vector<Database::Column>& Database::columns(const QString& table) {
    auto it = m_columns.find(table);
    if (it != m_columns.end())
        return *it;
    std::vector<Column> cols;
    QSqlQuery query =
        m_engine == Engine::SQLite
            ? run({QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)), {}})
            : run({QStringLiteral("select a.attnum, a.attname, format_type(a.atttypid, a.atttypmod) from "
                                  "pg_catalog.pg_attribute a where a.attrelid = to_regclass(?) and a.attnum > 0 and "
                                  "not a.attisdropped order by a.attnum"),
                   {quoted(table)}});
    while (query.next())
        cols.push_back({query.value(1).toString(), columnKindOf(query.value(2).toString())});
    if (cols.empty())
        throw DbError(QStringLiteral("الجدول «%1» غير موجود في قاعدة البيانات %2\nno such table: %1")
                          .arg(table, displayPath(m_path)));
    return *m_columns.insert(table, std::move(cols));
}

Recordset Database::openTable(const QString& table) {
    columns(table); // a missing table fails here, at the open
    return Recordset(shared_from_this(), Recordset::Kind::Table, table,
                     {QStringLiteral("SELECT %1 AS %2, * FROM %3").arg(rowKey(), kRowidAlias, quoted(table)), {}},
                     true);
}

Recordset Database::openDynaset(const SqlText& source) {
    // A table name opens the whole table as a dynaset.
    static const QRegularExpression bareName(QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*$)"));
    SqlText sql = source;
    if (const auto name = bareName.match(sql.text); name.hasMatch())
        sql.text = QStringLiteral("select * from ") + name.captured(1);
    const auto match = selectStarFrom().match(sql.text);
    if (!match.hasMatch())
        return Recordset(shared_from_this(), Recordset::Kind::Dynaset, QString(), sql, false);
    const QString table = match.captured(1);
    columns(table);
    SqlText withRowid = sql;
    withRowid.text.replace(match.capturedStart(0), match.capturedLength(0),
                           QStringLiteral(" select %1 AS %2, * from %3").arg(rowKey(), kRowidAlias, table));
    Recordset rs(shared_from_this(), Recordset::Kind::Dynaset, table, withRowid, true);
    rs.ensureLoaded(); // a dynaset runs its query when it is opened
    return rs;
}

Transaction::~Transaction() {
    if (!m_done) {
        try {
            m_db.rollback();
        } catch (const DbError&) {
            // The engine rolls back on its own when the connection closes.
        }
    }
}

void Transaction::commit() {
    if (m_done)
        return;
    m_db.commit();
    m_done = true;
}

} // namespace tardel::data
