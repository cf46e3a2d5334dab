#include "server_copy.h"

#include "data/database.h"
#include "data/school_files.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

namespace tardel::copy {

namespace {

// One table to copy: where from, where to, and its columns.
struct Plan {
    QString file;   // source school file
    QString table;  // as named in the file
    QString schema; // target schema on the server
    std::vector<data::Database::Column> columns;
};

QString identifier(const QString& name) {
    return u'"' + name.toLower().replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString serverType(data::ColumnKind kind) {
    switch (kind) {
    case data::ColumnKind::Integer:
        return QStringLiteral("bigint");
    case data::ColumnKind::Real:
        return QStringLiteral("double precision");
    case data::ColumnKind::DateTime:
        return QStringLiteral("timestamp");
    case data::ColumnKind::Text:
    case data::ColumnKind::Other:
        return QStringLiteral("text");
    }
    return QStringLiteral("text");
}

// A value as the checksum sees it, the same whichever side it was read on.
QByteArray canonical(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QByteArrayLiteral("\\N");
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QByteArray::number(v.toDouble(), 'g', 17);
    default:
        return v.toString().toUtf8();
    }
}

// A sum of the rows' hashes: the same for the same rows in any order.
class Checksum {
public:
    void add(const QVariantList& row) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QVariant& v : row) {
            hash.addData(canonical(v));
            hash.addData(QByteArrayView("\x1f", 1));
        }
        const QByteArray digest = hash.result();
        quint64 part = 0;
        for (int i = 0; i < 8; ++i)
            part = (part << 8) | static_cast<quint8>(digest[i]);
        m_sum += part;
        ++m_rows;
    }
    QString text() const { return QString::number(m_sum, 16).rightJustified(16, u'0'); }
    qint64 rows() const { return m_rows; }

private:
    quint64 m_sum = 0;
    qint64 m_rows = 0;
};

// The source rows converted as the program reads them.
std::vector<QVariantList> sourceRows(data::Database& db, const Plan& plan) {
    auto rows = db.queryRows({QStringLiteral("select * from \"%1\"").arg(plan.table), {}});
    for (QVariantList& row : rows) {
        for (int c = 0; c < row.size() && c < static_cast<int>(plan.columns.size()); ++c)
            row[c] = data::fromStorage(plan.columns[c].kind, row[c]);
    }
    return rows;
}

class Server {
public:
    explicit Server(const ServerAddress& address)
        : m_name(QStringLiteral("tardel-copy-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QSqlDatabase db;
        try {
            db = data::addServerConnection(address, m_name);
        } catch (const data::DbError& e) {
            throw CopyError(e.message());
        }
        if (!db.open())
            throw CopyError(QStringLiteral("تعذر الاتصال بالخادم %1/%2\n%3")
                                .arg(address.host, address.database, db.lastError().text()));
        // The server's notices ("already exists, skipping") are no news.
        QSqlQuery(db).exec(QStringLiteral("set client_min_messages = warning"));
    }
    ~Server() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    QSqlQuery run(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        // Statements without values (the server prepares no DDL) go as they are.
        bool ok = values.isEmpty() ? q.exec(sql) : q.prepare(sql);
        if (ok && !values.isEmpty()) {
            for (const QVariant& v : values)
                q.addBindValue(v);
            ok = q.exec();
        }
        if (!ok)
            throw CopyError(QStringLiteral("رفض الخادم الأمر:\n%1\n%2").arg(sql, q.lastError().text()));
        return q;
    }

private:
    QString m_name;
};

std::vector<Plan> planFor(const QString& dataDir) {
    std::vector<Plan> plans;
    auto tablesOf = [](const QString& file, const QString& schema, std::vector<Plan>& out) {
        auto db = data::Database::open(file);
        for (const auto& row : db->queryRows(
                 {QStringLiteral(
                      "select name from sqlite_master where type='table' and name not like 'sqlite_%' "
                      "order by name"),
                  {}}))
            out.push_back({file, row.value(0).toString(), schema, db->columns(row.value(0).toString())});
    };
    const QString shared = data::sharedDbPath(dataDir);
    auto sharedDb = data::Database::open(shared);
    plans.push_back({shared, QStringLiteral("MAR1"), QStringLiteral("public"),
                     sharedDb->columns(QStringLiteral("MAR1"))});
    QStringList codes;
    for (const auto& row : sharedDb->queryRows({QStringLiteral("select code from MAR1"), {}}))
        codes << row.value(0).toString();
    if (codes.isEmpty())
        tablesOf(data::defaultSchoolDbPath(dataDir), QStringLiteral("public"), plans);
    for (const QString& code : codes)
        tablesOf(data::schoolDbPath(dataDir, code), QStringLiteral("m%1aref").arg(code).toLower(), plans);
    return plans;
}

} // namespace

ServerAddress parseServerAddress(const QString& text) {
    try {
        return data::parseServerAddress(text);
    } catch (const data::DbError& e) {
        throw CopyError(e.message());
    }
}

std::vector<CopiedTable> copyDataFolder(const QString& dataDir, const ServerAddress& address,
                                        const std::function<void(const QString&)>& progress) {
    std::vector<Plan> plans;
    try {
        plans = planFor(dataDir);
    } catch (const data::DbError& e) {
        throw CopyError(e.message());
    }
    Server server(address);

    // Nothing is overwritten: every target must be missing or empty.
    for (const Plan& p : plans) {
        QSqlQuery exists =
            server.run(QStringLiteral("select 1 from information_schema.tables where table_schema = ? and "
                                      "table_name = ?"),
                       {p.schema, p.table.toLower()});
        if (!exists.next())
            continue;
        QSqlQuery any = server.run(
            QStringLiteral("select 1 from %1.%2 limit 1").arg(identifier(p.schema), identifier(p.table)));
        if (any.next())
            throw CopyError(QStringLiteral("الجدول %1.%2 على الخادم فيه بيانات؛ لم يُنسخ شيء.")
                                .arg(p.schema, p.table.toLower()));
    }

    std::vector<CopiedTable> copied;
    QSqlDatabase db = server.db();
    if (!db.transaction())
        throw CopyError(db.lastError().text());
    try {
        for (const Plan& p : plans) {
            const QString target = identifier(p.schema) + u'.' + identifier(p.table);
            server.run(QStringLiteral("create schema if not exists %1").arg(identifier(p.schema)));
            QStringList columns, definitions, marks;
            for (const auto& c : p.columns) {
                columns << identifier(c.name);
                definitions << identifier(c.name) + u' ' + serverType(c.kind);
                marks << QStringLiteral("?");
            }
            server.run(QStringLiteral("create table if not exists %1 (%2)")
                           .arg(target, definitions.join(QStringLiteral(", "))));
            auto source = data::Database::open(p.file);
            const auto rows = sourceRows(*source, p);
            const QString insert = QStringLiteral("insert into %1 (%2) values (%3)")
                                       .arg(target, columns.join(u','), marks.join(u','));
            QSqlQuery q(db);
            if (!q.prepare(insert))
                throw CopyError(
                    QStringLiteral("رفض الخادم الأمر:\n%1\n%2").arg(insert, q.lastError().text()));
            Checksum sum;
            for (size_t r = 0; r < rows.size(); ++r) {
                for (const QVariant& v : rows[r])
                    q.addBindValue(v);
                if (!q.exec())
                    throw CopyError(QStringLiteral("تعذر نسخ الصف %1 من الجدول %2 في %3:\n%4")
                                        .arg(r + 1)
                                        .arg(p.table, data::displayPath(p.file), q.lastError().text()));
                sum.add(rows[r]);
                if ((r + 1) % 5000 == 0)
                    progress(
                        QStringLiteral("%1.%2: %3 من %4").arg(p.schema, p.table).arg(r + 1).arg(rows.size()));
            }
            progress(QStringLiteral("%1.%2: %3 صفاً").arg(p.schema, p.table).arg(rows.size()));
            copied.push_back({p.schema, p.table.toLower(), sum.rows(), sum.text()});
        }
        if (!db.commit())
            throw CopyError(db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }

    // What the server holds now, counted and summed the same way.
    for (size_t i = 0; i < plans.size(); ++i) {
        QSqlQuery q = server.run(QStringLiteral("select * from %1.%2")
                                     .arg(identifier(plans[i].schema), identifier(plans[i].table)));
        Checksum sum;
        while (q.next()) {
            QVariantList row;
            for (int c = 0; c < q.record().count(); ++c)
                row << q.value(c);
            sum.add(row);
        }
        if (sum.rows() != copied[i].rows || sum.text() != copied[i].checksum)
            throw CopyError(
                QStringLiteral(
                    "الجدول %1.%2 على الخادم لا يطابق الأصل: %3 صفاً (الأصل %4)، المجموع %5 (الأصل %6)")
                    .arg(copied[i].schema, copied[i].table)
                    .arg(sum.rows())
                    .arg(copied[i].rows)
                    .arg(sum.text(), copied[i].checksum));
        progress(QStringLiteral("تحقق %1.%2: %3 صفاً، المجموع %4")
                     .arg(copied[i].schema, copied[i].table)
                     .arg(sum.rows())
                     .arg(sum.text()));
    }
    return copied;
}

} // namespace tardel::copy
