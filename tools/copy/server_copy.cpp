/*
 * Copies the tables of a data folder into PostgreSQL and installs, removes or looks for the change
 * record there. A copy is first worked out as a list of Plan entries, from SchoolSource when a
 * genuine file is present and from the data layer otherwise. It is then checked against the
 * server, written in one transaction and read back for comparison. Server owns one named
 * connection and turns a refused statement into a CopyError, which the transaction code answers
 * with a rollback. Record work must run inside an open transaction, because auditOfSchools sets
 * the search path for that transaction.
 */
#include "server_copy.h"

#include "checksum.h"
#include "data/audit.h"
#include "data/database.h"
#include "data/school_files.h"
#include "data/sql_texts.h"
#include "jet/file_kind.h"
#include "school_source.h"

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
    // Read through a reader instead of the data layer (a genuine file).
    const SourceTable* source = nullptr;
};

// Lower-cases the name and doubles inner quotes: MAR1 becomes "mar1" and a"b becomes "a""b". The
// existence checks compare with toLower() names, so without the lower-casing they would miss
// tables created here.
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

// The source rows converted as the program reads them.
std::vector<QVariantList> sourceRows(const SchoolSource* school, const Plan& plan) {
    // planFrom sets source and planFor leaves it null, so school is non-null whenever this branch
    // runs. Values pass through targetValue here and through fromStorage in the branch below.
    if (plan.source) {
        std::vector<QVariantList> rows;
        try {
            school->readRows(*plan.source, [&rows](const QVariantList& row) {
                QVariantList values;
                for (const QVariant& v : row)
                    values << targetValue(v);
                rows.push_back(values);
            });
        } catch (const jet::ReadError& e) {
            throw CopyError(e.message());
        }
        return rows;
    }
    auto source = data::Database::open(plan.file);
    data::Database& db = *source;
    auto rows = db.queryRows({QStringLiteral("select * from \"%1\"").arg(plan.table), {}});
    // Kinds are matched by position, so select * must give the fields in the order
    // Database::columns listed them.
    for (QVariantList& row : rows) {
        for (int c = 0; c < row.size() && c < static_cast<int>(plan.columns.size()); ++c)
            row[c] = data::fromStorage(plan.columns[c].kind, row[c]);
    }
    return rows;
}

// Holds one connection under a random name, so several Server objects can exist at once without
// replacing each other's entry in Qt's connection table. Handles and queries taken from it must be
// gone before its destructor runs, which holds when they are declared after it, as in
// copyDataFolder.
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
            // The inner scope ends this handle before removeDatabase, which warns that the
            // connection is still in use while a QSqlDatabase refers to it.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    // Values fill the ? marks in order, and a refused statement throws with its text. The result
    // is forward-only: read it once with next(), and finish before running another statement on
    // this connection, as the PostgreSQL driver may lose pending rows.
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

// Whether any school file of the folder is a genuine one: only the header tells.
bool holdsGenuineFiles(const QString& dataDir) {
    // One genuine file, even one MAR1 does not name, sends the whole folder through SchoolSource.
    const QDir dir(dataDir);
    const QStringList names = dir.entryList({QStringLiteral("*.mdb"), QStringLiteral("*.MDB")}, QDir::Files);
    return std::any_of(names.begin(), names.end(),
                       [&dir](const QString& n) { return jet::isGenuine(jet::fileKindOf(dir.filePath(n))); });
}

// Each Plan keeps a pointer into school.tables(), so school must outlive the reading of the plans
// and its table list must not change meanwhile. The loop takes t by reference for that reason; the
// address of a copy would dangle.
std::vector<Plan> planFrom(const SchoolSource& school) {
    std::vector<Plan> plans;
    for (const SourceTable& t : school.tables()) {
        Plan plan{school.files()[static_cast<size_t>(t.file)].path, t.table, t.schema, {}, &t};
        for (const auto& c : t.columns)
            plan.columns.push_back({c.name, targetKind(c.kind)});
        plans.push_back(std::move(plan));
    }
    return plans;
}

// Plans a folder without genuine files. Unlike planFrom, which is limited to the required tables,
// it takes what the SQLite catalogue lists apart from SQLite's own tables and the file's change
// record. MAR1 comes first, then the school files it names: code 12 leads to schema m12aref, and
// an empty MAR1 to the default file in public.
std::vector<Plan> planFor(const QString& dataDir) {
    std::vector<Plan> plans;
    auto tablesOf = [](const QString& file, const QString& schema, std::vector<Plan>& out) {
        auto db = data::Database::open(file);
        for (const auto& row : db->queryRows(
                 {QStringLiteral(
                      "select name from sqlite_master where type='table' and name not like 'sqlite_%' "
                      "and name <> ? order by name"),
                  // A file's own record of changes stays with the file: on
                  // the server the audit is the server's (--audit).
                  {data::kFileAuditTable}}))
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

// The schemas holding st_takhir and each one's record as it stands.
std::vector<std::pair<QString, data::AuditCheck>> auditOfSchools(Server& server) {
    std::vector<std::pair<QString, data::AuditCheck>> schools;
    QStringList schemas;
    // Read to the end before the loop below, since the result is forward-only and the loop runs
    // more statements on the same connection.
    QSqlQuery names = server.run(data::schemasWithLatenessQuery());
    while (names.next())
        schemas << names.value(0).toString();
    // The caller must have begun a transaction: without one the path setting would end with its
    // own statement and the pieces query would not see it. The name is quoted without lower-casing
    // because it comes from the server, not from a file.
    for (const QString& schema : schemas) {
        // The pieces query reads the current schema: this one, until the
        // transaction ends.
        server.run(QStringLiteral("select pg_catalog.set_config('search_path', ?, true)"),
                   {u'"' + QString(schema).replace(u'"', QStringLiteral("\"\"")) + u'"'});
        QSqlQuery q = server.run(data::serverAuditPiecesQuery());
        QVariantList pieces;
        if (q.next()) {
            for (int i = 0; i < 4; ++i)
                pieces << q.value(i);
        }
        schools.emplace_back(schema, data::auditCheckOf(true, pieces));
    }
    return schools;
}

QString stateText(const data::AuditCheck& check) {
    switch (check.state) {
    case data::AuditState::None:
        return QStringLiteral("بلا سجل");
    case data::AuditState::On:
        return QStringLiteral("السجل مثبت");
    case data::AuditState::HalfInstalled:
        return QStringLiteral("السجل مثبت جزئياً (ينقصه: %1)").arg(check.missing.join(QStringLiteral("، ")));
    }
    return {};
}

// Inside a transaction already begun: installs and checks every school.
void installAuditHere(Server& server, const std::function<void(const QString&)>& progress) {
    const auto before = auditOfSchools(server);
    if (before.empty())
        throw CopyError(QStringLiteral("لا يوجد على الخادم جدول تأخر (st_takhir) يُثبَّت له السجل."));
    QStringList schemas;
    for (const auto& [schema, check] : before)
        schemas << schema;
    for (const QString& statement : data::serverAuditInstallStatements(schemas))
        server.run(statement);
    // The state is read again from the server, and each school must now be On. A throw here
    // reaches the caller's catch, whose rollback takes back the statements above, as the message
    // says.
    const auto after = auditOfSchools(server);
    for (size_t i = 0; i < after.size(); ++i) {
        const auto& [schema, check] = after[i];
        if (check.state != data::AuditState::On)
            throw CopyError(
                QStringLiteral("لم يكتمل تثبيت السجل في %1: %2؛ لم يُثبَّت شيء.").arg(schema, stateText(check)));
        // Pairs the two lists by position, which relies on both readings giving the schemas in the
        // same order. A school beyond the first list gets a default AuditCheck.
        const data::AuditCheck& was = i < before.size() ? before[i].second : data::AuditCheck{};
        progress(QStringLiteral("%1: كان %2، والآن %3.").arg(schema, stateText(was), stateText(check)));
    }
}

} // namespace

// The schema's presence is the whole test; whether the record is complete in each school is what
// auditOfSchools finds out.
bool serverKeepsAudit(const ServerAddress& address) {
    Server server(address);
    return server
        .run(QStringLiteral("select 1 from information_schema.schemata where schema_name = ?"),
             {data::kServerAuditSchema})
        .next();
}

namespace {

// Runs work in one transaction on the server: committed when it returns,
// rolled back when it throws.
void inOneTransaction(Server& server, const std::function<void()>& work) {
    QSqlDatabase db = server.db();
    if (!db.transaction())
        throw CopyError(db.lastError().text());
    // A failed commit throws inside the try, so it takes the same rollback path as an error in
    // work. Exceptions other than CopyError roll back too, and are rethrown unchanged.
    try {
        work();
        if (!db.commit())
            throw CopyError(db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
}

} // namespace

void installAudit(const ServerAddress& address, const std::function<void(const QString&)>& progress) {
    Server server(address);
    inOneTransaction(server, [&] { installAuditHere(server, progress); });
}

// The earlier states are kept outside the lambda so that progress is told after the commit; if the
// removal fails, nothing is reported as removed. With no schools found it runs the remove
// statements for an empty list, where the install would throw.
void removeAudit(const ServerAddress& address, const std::function<void(const QString&)>& progress) {
    Server server(address);
    std::vector<std::pair<QString, data::AuditCheck>> before;
    inOneTransaction(server, [&] {
        before = auditOfSchools(server);
        QStringList schemas;
        for (const auto& [schema, check] : before)
            schemas << schema;
        for (const QString& statement : data::serverAuditRemoveStatements(schemas))
            server.run(statement);
    });
    for (const auto& [schema, check] : before)
        progress(QStringLiteral("%1: كان %2، وأُزيل.").arg(schema, stateText(check)));
}

ServerAddress parseServerAddress(const QString& text) {
    try {
        return data::parseServerAddress(text);
    } catch (const data::DbError& e) {
        throw CopyError(e.message());
    }
}

// Works in four steps: plan from the folder, refuse if a target is taken, copy in one transaction,
// and compare. plans and copied keep the same order, which the comparison relies on. The
// comparison follows the commit, so a mismatch throws but does not undo the copy. With
// addToSchoolList the server's school list may already hold rows, and the folder's schools are
// added beside them.
std::vector<CopiedTable> copyDataFolder(const QString& dataDir, const ServerAddress& address,
                                        const std::function<void(const QString&)>& progress,
                                        const CopyOptions& options) {
    const bool addToSchoolList = options.addToSchoolList;
    std::vector<Plan> plans;
    std::unique_ptr<SchoolSource> school;
    try {
        if (holdsGenuineFiles(dataDir)) {
            school = std::make_unique<SchoolSource>(dataDir);
            plans = planFrom(*school);
        } else {
            plans = planFor(dataDir);
        }
    } catch (const data::DbError& e) {
        throw CopyError(e.message());
    } catch (const jet::ReadError& e) {
        throw CopyError(e.message());
    }
    Server server(address);

    // The school list's own rows, when the server's list is added to: the
    // codes of the folder's schools.
    const auto isSchoolList = [](const Plan& p) {
        return p.schema == u"public" && p.table.compare(QStringLiteral("MAR1"), Qt::CaseInsensitive) == 0;
    };
    QStringList newCodes;
    if (addToSchoolList) {
        try {
            for (const auto& row : data::Database::open(data::sharedDbPath(dataDir))
                                       ->queryRows({QStringLiteral("select code from MAR1"), {}}))
                newCodes << row.value(0).toString();
        } catch (const data::DbError& e) {
            throw CopyError(e.message());
        }
        for (const Plan& p : plans) {
            if (isSchoolList(p))
                continue;
            // A plan in public here means MAR1 gave no code, so the school has no schema of its
            // own to be added under.
            if (p.schema == u"public")
                throw CopyError(
                    QStringLiteral("لا يُضاف إلى مدارس الخادم إلا مدرسة لها رمز في MAR1؛ لم يُنسخ شيء."));
            if (server
                    .run(QStringLiteral("select 1 from information_schema.schemata where schema_name = ?"),
                         {p.schema})
                    .next())
                throw CopyError(
                    QStringLiteral("على الخادم مدرسة بالمخطط %1 من قبل؛ لا يُكتب فوقها شيء.").arg(p.schema));
        }
        // Asked first because selecting from a missing table is an error; without a list there is
        // no code to clash with.
        const bool listThere =
            server
                .run(QStringLiteral("select 1 from information_schema.tables where table_schema = "
                                    "'public' and table_name = 'mar1'"))
                .next();
        for (const QString& code : std::as_const(newCodes))
            if (listThere &&
                server.run(QStringLiteral("select 1 from public.mar1 where code = ?"), {code}).next())
                throw CopyError(
                    QStringLiteral("في قائمة مدارس الخادم مدرسة بالرمز %1 من قبل؛ لم يُنسخ شيء.").arg(code));
    }

    // Nothing is overwritten: every target must be missing or empty.
    for (const Plan& p : plans) {
        // In this mode the list may hold rows already; the code check above takes the place of the
        // emptiness test.
        if (addToSchoolList && isSchoolList(p))
            continue;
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
            // A new school's first table creates the schema. Its later tables find it, since a
            // transaction sees its own changes, and take the "if not exists" branch.
            const QString target = identifier(p.schema) + u'.' + identifier(p.table);
            // A new school's schema is made here or the whole copy fails: a
            // second administrator adding the same school at the same
            // moment cannot share it.
            if (addToSchoolList && !isSchoolList(p) &&
                !server
                     .run(QStringLiteral("select 1 from information_schema.schemata where schema_name = ?"),
                          {p.schema})
                     .next())
                server.run(QStringLiteral("create schema %1").arg(identifier(p.schema)));
            else
                server.run(QStringLiteral("create schema if not exists %1").arg(identifier(p.schema)));
            // The three lists grow in step with p.columns: numberh (Integer) and name1 (Text) give
            // "numberh" bigint, "name1" text and two ? marks.
            QStringList columns, definitions, marks;
            for (const auto& c : p.columns) {
                columns << identifier(c.name);
                definitions << identifier(c.name) + u' ' + serverType(c.kind);
                marks << QStringLiteral("?");
            }
            // An existing empty table keeps the columns it has; if it lacks one the insert names,
            // the server refuses the insert and the copy is rolled back.
            server.run(QStringLiteral("create table if not exists %1 (%2)")
                           .arg(target, definitions.join(QStringLiteral(", "))));
            const auto rows = sourceRows(school.get(), p);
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
                // Sums the converted values, the same ones bound to the insert, so the result can
                // be compared with what the server returns.
                sum.add(rows[r]);
                // With 12000 rows this reports at 5000 and 10000; the line after the loop gives
                // the total.
                if ((r + 1) % 5000 == 0)
                    progress(
                        QStringLiteral("%1.%2: %3 من %4").arg(p.schema, p.table).arg(r + 1).arg(rows.size()));
            }
            progress(QStringLiteral("%1.%2: %3 صفاً").arg(p.schema, p.table).arg(rows.size()));
            copied.push_back({p.schema, p.table.toLower(), sum.rows(), sum.text()});
        }
        // Comes after the tables, since installAuditHere throws when it finds no st_takhir. It
        // shares the transaction, so a failed installation takes the copied rows back as well.
        if (options.withAudit)
            installAuditHere(server, progress);
        if (!db.commit())
            throw CopyError(db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }

    // What the server holds now, counted and summed the same way.
    for (size_t i = 0; i < plans.size(); ++i) {
        QStringList columns;
        for (const auto& c : plans[i].columns)
            columns << identifier(c.name);
        // Columns are named in plan order instead of with *, so a row is summed in the order it
        // was inserted even if the table already existed with another order.
        const QString all =
            QStringLiteral("select %1 from %2.%3")
                .arg(columns.join(u','), identifier(plans[i].schema), identifier(plans[i].table));
        // In the shared list only the rows with this folder's codes are read, or schools already
        // there would break the comparison. Codes 12 and 15 are sent as the array text {12,15}.
        QSqlQuery q = addToSchoolList && isSchoolList(plans[i])
                          ? server.run(all + QStringLiteral(" where code = any(?)"),
                                       {u'{' + newCodes.join(u',') + u'}'})
                          : server.run(all);
        // The select has no order by, and PostgreSQL then promises no order, so the comparison
        // needs a sum that does not depend on row order.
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
