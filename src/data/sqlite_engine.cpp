#include "sqlite_engine.h"

#include "audit.h"
#include "database.h"
#include "dialect.h"
#include "engine_errors.h"
#include "school_files.h"
#include "value_reads.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <cmath>
#include <sqlite3.h>
#include <unistd.h>

namespace tardel::data {

namespace {

// Files of the school system's own engine start with this signature; this
// build reads the SQLite stand-ins only, and says so instead of failing with
// the engine's "not a database".
bool looksLikeJetFile(const QByteArray& head) {
    const QByteArray signature = head.mid(4, 15);
    return signature == QByteArrayLiteral("Standard Jet DB") ||
           signature == QByteArrayLiteral("Standard ACE DB");
}

// The row a statement stands on, read as the engine hands the values over.
class StatementRow final : public ScanRow {
public:
    explicit StatementRow(sqlite3_stmt* stmt) : m_stmt(stmt) {}

    QVariant value(int column) const override {
        // What the engine's Qt driver hands over for each storage class.
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qlonglong>(sqlite3_column_int64(m_stmt, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, column));
        case SQLITE_TEXT:
            return QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(m_stmt, column)),
                           sqlite3_column_bytes16(m_stmt, column) / 2);
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, column)),
                              sqlite3_column_bytes(m_stmt, column));
        default:
            return QVariant();
        }
    }

    std::optional<double> number(int column, ColumnKind kind) const override {
        // A number reads as itself whatever the column's kind: numeric
        // columns hand it over as it is, text columns as its shortest text,
        // which reads back to the same number.
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return static_cast<double>(sqlite3_column_int64(m_stmt, column));
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(m_stmt, column);
            return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
        }
        case SQLITE_NULL:
            return std::nullopt;
        default:
            return valueNumberOf(fromStorage(kind, value(column)));
        }
    }

    bool isText(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_TEXT; }

    qint64 integer(int column) const override { return sqlite3_column_int64(m_stmt, column); }

    bool isNumber(int column) const override {
        const int type = sqlite3_column_type(m_stmt, column);
        return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    }

    QByteArray textBytes(int column) const override {
        // The engine's own bytes, not copied: valid until the row moves on
        // or the column is read in another form.
        return QByteArray::fromRawData(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)),
                                       sqlite3_column_bytes(m_stmt, column));
    }

private:
    sqlite3_stmt* m_stmt;
};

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
            rc = sqlite3_bind_text(stmt, i + 1, value.constData(), static_cast<int>(value.size()),
                                   SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            throw fail();
    }
    const StatementRow row(stmt);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        visit(row);
    if (rc != SQLITE_DONE)
        throw fail();
}

// The values a school file's record of who changed what takes from the
// program (sql_texts.cpp, fileAuditStatements): functions of this
// connection, so that nothing is written to tell them and two programs on
// one file each record their own. A file without the record never calls
// them.
void resultText(sqlite3_context* context, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    sqlite3_result_text(context, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void registerAuditFunctions(sqlite3* db) {
    static const QString user = osUserName();
    static const QString computer = computerName();
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    sqlite3_create_function_v2(
        db, "tardel_os_user", 0, flags, nullptr,
        [](sqlite3_context* c, int, sqlite3_value**) { resultText(c, user); }, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(
        db, "tardel_computer", 0, flags, nullptr,
        [](sqlite3_context* c, int, sqlite3_value**) { resultText(c, computer); }, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(
        db, "tardel_clerk", 0, flags, nullptr,
        [](sqlite3_context* c, int, sqlite3_value**) { resultText(c, clerkName()); }, nullptr, nullptr,
        nullptr);
}

} // namespace

std::unique_ptr<SqliteEngine> SqliteEngine::open(const QString& path) {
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
        throw DbError(
            QStringLiteral("الملف %1 من ملفات قاعدة البيانات الأصلية (Jet)، وهذا الإصدار من البرنامج "
                           "يفتح ملفات SQLite البديلة فقط.")
                .arg(displayPath(path)));

    std::unique_ptr<SqliteEngine> engine(new SqliteEngine(info.absoluteFilePath(), nextConnectionName()));
    QSqlDatabase conn = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), engine->connectionName());
    QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
    url.setQuery(QStringLiteral("mode=rw"));
    conn.setDatabaseName(url.toString(QUrl::FullyEncoded));
    conn.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(Database::lockWaits().busyTimeoutMs));
    if (!conn.open())
        throw engine->engineError(engineMessage(conn.lastError()));
    const QVariant handle = conn.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        registerAuditFunctions(*static_cast<sqlite3* const*>(handle.constData()));
    return engine;
}

const Dialect& SqliteEngine::dialect() const {
    return Dialect::file();
}

QSqlQuery SqliteEngine::run(const SqlText& sql) {
    return runOnce(sql, true);
}

void SqliteEngine::scan(const SqlText& sql, const std::function<void(const ScanRow&)>& visit) {
    observe(sql.text);
    const QVariant handle = connection().driver()->handle();
    sqlite3* db = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                      ? *static_cast<sqlite3* const*>(handle.constData())
                      : nullptr;
    if (!db)
        throw DbError(QStringLiteral("no SQLite connection for %1").arg(displayPath(path())));
    stepAll(db, sql, visit, [this, db] { return engineError(QString::fromUtf8(sqlite3_errmsg(db))); });
}

namespace {

FileBytes bytesOf(sqlite3* db) {
    return [db](qint64 offset, void* into, int length) {
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
            !file->pMethods)
            return false;
        return file->pMethods->xRead(file, into, length, offset) == SQLITE_OK;
    };
}

} // namespace

FileBytes SqliteEngine::fileBytes() {
    const QVariant handle = connection().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return {};
    return bytesOf(*static_cast<sqlite3* const*>(handle.constData()));
}

void SqliteEngine::readFile(const QString& path,
                            const std::function<void(const Scanner& scan, const FileBytes& bytes)>& reads) {
    sqlite3* raw = nullptr;
    // Used by this thread only: without the engine's lock around every call
    // (a third of a large reading's time).
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    auto fail = [&path, raw] {
        return DbError(QStringLiteral("خطأ في قاعدة البيانات %1\n%2")
                           .arg(displayPath(path), QString::fromUtf8(sqlite3_errmsg(raw))));
    };
    if (rc != SQLITE_OK)
        throw fail();
    sqlite3_busy_timeout(raw, Database::lockWaits().busyTimeoutMs);
    // A reading goes from the first page to the last and reads few pages
    // twice: a page cache of 64 KiB instead of the default 2 MB, which a
    // large file's scan would fill while the window is still starting.
    sqlite3_exec(raw, "PRAGMA cache_size = -64", nullptr, nullptr, nullptr);
    reads(
        [raw, &fail](const QString& sql, const std::function<void(const ScanRow&)>& visit) {
            stepAll(raw, {sql, {}}, visit, fail);
        },
        bytesOf(raw));
}

void SqliteEngine::begin(const std::function<bool()>&) {
    run({QStringLiteral("BEGIN IMMEDIATE"), {}});
    m_inTransaction = true;
}

qint64 SqliteEngine::dataVersion() {
    QSqlQuery query = run({QStringLiteral("PRAGMA data_version"), {}});
    return query.next() ? query.value(0).toLongLong() : 0;
}

DbError SqliteEngine::failure(const QSqlError& error) {
    return engineError(engineMessage(error));
}

DbError SqliteEngine::engineError(const QString& engineText) const {
    // A plain sentence first, then the file, then the engine's own words as
    // the detail.
    QString text;
    const QString cause = plainCause(engineText);
    if (!cause.isEmpty())
        text = cause + u'\n';
    text += QStringLiteral("خطأ في قاعدة البيانات %1").arg(displayPath(path()));
    // A file the program may not write fails with the engine's "readonly"
    // or, when it became read-only while open, "disk I/O error"; say which.
    const QString folder = QFileInfo(path()).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        text += QStringLiteral("\nالمجلد %1 للقراءة فقط، ولا يمكن الحفظ فيه.").arg(displayPath(folder));
    else if (::access(QFile::encodeName(path()).constData(), W_OK) != 0)
        text += QStringLiteral("\nالملف للقراءة فقط، ولا يمكن الحفظ فيه.");
    return DbError(text + u'\n' + engineText, isBusyError(engineText));
}

} // namespace tardel::data
