/*
 * Puts one interface over the engine behind an open database: most calls go straight to m_engine
 * or its dialect. Statements pass through run, which wraps them in awaitServer, so a caller on any
 * engine gets the finished result or an exception. What this code adds itself is the cache of
 * column lists, the row key slipped into editable selects, and the guard that rolls an unfinished
 * write back. Because recordsets hold the database through shared_from_this, it has to be owned by
 * a shared_ptr, as open arranges.
 */
#include "database.h"

#include "dialect.h"
#include "engine.h"
#include "engine_errors.h"
#include "school_files.h"
#include "server_address.h"
#include "server_engine.h"
#include "sqlite_engine.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <optional>
#include <type_traits>

namespace tardel::data {

namespace {

// "select * from <table> ..." can be edited row by row: the row's key is
// added to the selected columns so that edits and deletions reach exactly that row.
const QRegularExpression& selectStarFrom() {
    // Anchored at the start but not at the end, so a where or order by clause may follow. A column
    // list or a quoted table name does not match, and such a select gets no row key.
    static const QRegularExpression re(QStringLiteral(R"(^\s*select\s+\*\s+from\s+([A-Za-z_][A-Za-z0-9_]*))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The key is returned beside the table's own columns from the star, so this name must not be that
// of a real column.
const QString kRowidAlias = QStringLiteral("tardel_rowid__");

// Shared by the whole process. Each value is atomic by itself but the pair is not: a reader
// running during setLockWaits may get one old and one new value.
std::atomic<int> g_busyTimeoutMs{5000};
std::atomic<int> g_retryForMs{30000};

} // namespace

Database::LockWaits Database::lockWaits() {
    return {g_busyTimeoutMs.load(), g_retryForMs.load()};
}

void Database::setLockWaits(LockWaits waits) {
    g_busyTimeoutMs = waits.busyTimeoutMs;
    g_retryForMs = waits.retryForMs;
}

// Runs work as the engine's calls run: on the server beside the window.
template <class Work> auto Database::awaitServer(Work work) -> decltype(work()) {
    using Result = decltype(work());
    // An optional of void cannot exist, so work without a result takes a branch of its own.
    if constexpr (std::is_void_v<Result>) {
        m_engine->await([&work] { work(); });
    } else {
        // The optional lets a result without a default constructor be built inside the callback.
        // The callback refers to locals of this function, so await must have finished the work, or
        // thrown, before it returns.
        std::optional<Result> result;
        m_engine->await([&work, &result] { result.emplace(work()); });
        return std::move(*result);
    }
}

void Database::closeIdleConnections() {
    closeIdleServerConnections();
}

std::shared_ptr<Database> Database::open(const QString& path) {
    if (isServerAddress(path))
        return openServerDatabase(path);
    std::unique_ptr<Engine> engine = SqliteEngine::open(path);
    // Taken before the engine is moved: the order in which arguments are evaluated is not fixed,
    // so asking for the path inside the constructor call could reach an emptied pointer.
    const QString absolute = engine->path();
    std::shared_ptr<Database> db(new Database(absolute, std::move(engine)));
    // Reading the schema tells a damaged or foreign file at once.
    db->run({QStringLiteral("PRAGMA schema_version"), {}});
    return db;
}

Database::Database(QString path, std::unique_ptr<Engine> engine)
    : m_path(std::move(path)), m_engine(std::move(engine)) {}

Database::~Database() {
    m_engine->rollbackOnClose();
}

bool Database::countsChanges() const {
    return m_engine->changesCounted();
}

bool Database::asksByStudentNumber() const {
    return m_engine->asksByStudentNumber();
}

bool Database::totalsLatenessRows() const {
    return m_engine->totalsLatenessRows();
}

bool Database::inTransaction() const {
    return m_engine->inTransaction();
}

const Dialect& Database::dialect() const {
    return m_engine->dialect();
}

QSqlDatabase Database::connection() const {
    return m_engine->connection();
}

QSqlQuery Database::run(const SqlText& sql) {
    return awaitServer([this, &sql] { return m_engine->run(sql); });
}

DbError Database::failure(const QSqlError& error) {
    return m_engine->failure(error);
}

DbError Database::engineError(const QString& engineText) const {
    return m_engine->engineError(engineText);
}

void Database::execute(const SqlText& sql) {
    run(sql);
}

void Database::serverCall(const std::function<void()>& work) {
    awaitServer([this, &work] {
        Engine::Call call(*m_engine);
        work();
    });
}

std::vector<QVariantList> Database::queryRows(const SqlText& sql) {
    return awaitServer([this, &sql] { return queryRowsHere(sql); });
}

std::vector<QVariantList> Database::queryRowsHere(const SqlText& sql) {
    Engine::Call call(*m_engine);
    // run calls awaitServer again although queryRows is already inside it, so an engine's await
    // has to accept a nested call.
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
    // next() returns false at the end and on an error alike. Without this check a reading that
    // broke off halfway would pass for a complete, shorter answer.
    if (query.lastError().isValid())
        throw failure(query.lastError());
    return rows;
}

void Database::scan(const SqlText& sql, const std::function<void(const ScanRow&)>& visit) {
    // visit may start another scan on the same database while its row is current; the date index
    // does so to keep one read lock over several reads.
    m_engine->scan(sql, visit);
}

void Database::scanFile(const QString& path, const QString& sql,
                        const std::function<void(const ScanRow&)>& visit) {
    SqliteEngine::readFile(path, [&](const Scanner& scan, const FileBytes&) { scan(sql, visit); });
}

void Database::readFile(const QString& path,
                        const std::function<void(const Scanner& scan, const FileBytes& bytes)>& reads) {
    SqliteEngine::readFile(path, reads);
}

FileBytes Database::fileBytes() const {
    return m_engine->fileBytes();
}

std::optional<ColumnKind> Database::columnKind(const QString& table, const QString& name) {
    // A missing table throws from columns; the empty result means that the table exists without
    // such a column.
    for (const Column& c : columns(table)) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return c.kind;
    }
    return std::nullopt;
}

void Database::begin() {
    // Transactions do not nest here. The Transaction guard asks inTransaction first and so does
    // not reach this error inside an outer action.
    if (inTransaction())
        throw DbError(QStringLiteral("transaction already started"));
    awaitServer([this] {
        // The callback loads the columns of st_takhir, so a missing table throws there. Once they
        // are cached it sends no statement.
        m_engine->begin([this] {
            columns(QStringLiteral("st_takhir"));
            return true;
        });
    });
}

void Database::commit() {
    awaitServer([this] { m_engine->commit(); });
}

void Database::rollback() {
    awaitServer([this] { m_engine->rollback(); });
}

qint64 Database::dataVersion() {
    if (!countsChanges())
        throw DbError(QStringLiteral("data_version is a SQLite file's counter"));
    return m_engine->dataVersion();
}

QString Database::rowKey() const {
    return dialect().rowKey();
}

QString Database::rowKeyIs() const {
    return dialect().rowKeyIs();
}

QVariant Database::rowKeyValue(qint64 key) const {
    return dialect().rowKeyValue(key);
}

SqlText Database::inRecordedOrder(SqlText sql) const {
    return dialect().inRecordedOrder(std::move(sql));
}

QString Database::scanned(const Column& column) const {
    return dialect().scanned(column.name, column.kind);
}

QString Database::quoted(const QString& name) const {
    return dialect().quoted(name);
}

const std::vector<Database::Column>& Database::columns(const QString& table) {
    // The key is the name as passed, so two spellings that differ in case are cached separately.
    // The returned reference points into the hash and may become invalid when another table is
    // added.
    auto it = m_columns.find(table);
    if (it != m_columns.end())
        return *it;
    std::vector<Column> cols;
    QSqlQuery query = run(dialect().columnsQuery(table));
    // Each dialect's columnsQuery must give the name at position 1 and the declared type at
    // position 2, counted from 0.
    while (query.next())
        cols.push_back({query.value(1).toString(), columnKindOf(query.value(2).toString())});
    // No rows means no such table. Nothing is cached then, so a later call asks again.
    if (cols.empty())
        throw DbError(QStringLiteral("الجدول «%1» غير موجود في قاعدة البيانات %2\nno such table: %1")
                          .arg(table, displayPath(m_path)));
    return *m_columns.insert(table, std::move(cols));
}

Recordset Database::openTable(const QString& table) {
    columns(table); // a missing table fails here, at the open
    return Recordset(
        shared_from_this(), Recordset::Kind::Table, table,
        {QStringLiteral("SELECT %1 AS %2, * FROM %3").arg(rowKey(), kRowidAlias, quoted(table)), {}}, true);
}

Recordset Database::openDynaset(const SqlText& source) {
    // A table name opens the whole table as a dynaset.
    static const QRegularExpression bareName(QStringLiteral(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s*$)"));
    // A copy, so that the text can be rewritten while the bound values stay with it.
    SqlText sql = source;
    if (const auto name = bareName.match(sql.text); name.hasMatch())
        sql.text = QStringLiteral("select * from ") + name.captured(1);
    const auto match = selectStarFrom().match(sql.text);
    if (!match.hasMatch())
        return Recordset(shared_from_this(), Recordset::Kind::Dynaset, QString(), sql, false);
    const QString table = match.captured(1);
    columns(table);
    SqlText withRowid = sql;
    // Just the matched head is replaced, so conditions and their placeholders keep their order:
    // "select * from st_takhir where numberh = ?" becomes the key AS tardel_rowid__, then the
    // star, with the same where clause behind it.
    withRowid.text.replace(match.capturedStart(0), match.capturedLength(0),
                           QStringLiteral(" select %1 AS %2, * from %3").arg(rowKey(), kRowidAlias, table));
    Recordset rs(shared_from_this(), Recordset::Kind::Dynaset, table, withRowid, true);
    rs.ensureLoaded(); // a dynaset runs its query when it is opened
    return rs;
}

Transaction::~Transaction() {
    // m_done is also true for a guard made inside a running transaction, which leaves the rollback
    // to the outer one. An exception leaving a destructor would end the program, hence the catch.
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
    // If this throws, m_done stays false and the destructor still rolls back.
    m_db.commit();
    m_done = true;
}

} // namespace tardel::data
