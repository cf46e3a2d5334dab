/*
 * Builds small data folders for the tests in a temporary directory and reads them back as text,
 * either from the files or from a PostgreSQL server when the environment selects it. On the
 * server, location() copies the folder once into a newly created database and keeps its address.
 * open(), snapshot() and dump() reach the server through that address, so a test must write its
 * tables before the first of these calls. The free functions at the end run other programs and
 * bring their output into a form that tests can compare.
 */
#include "fixture.h"
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include "data/database.h"
#include "data/school_files.h"
#include "data/server_address.h"
#include "server_copy.h"

#include <QUrl>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <stdexcept>

namespace tardel::test {

Fixture::Fixture() {
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
}

QString Fixture::path(const QString& name) const {
    return QDir(m_dir.path()).filePath(name);
}

void Fixture::shared(const std::vector<schema::School>& schools) {
    // The writer lives only for this call, whereas school() hands its writer to the caller, who
    // goes on adding rows with it.
    schema::Writer w(path(QStringLiteral("ZIZ3.mdb")));
    w.createSharedTables();
    w.addSchools(schools);
}

std::unique_ptr<schema::Writer> Fixture::school(const QString& fileName, bool withExtraColumns) {
    auto w = std::make_unique<schema::Writer>(path(fileName));
    w->createSchoolTables(withExtraColumns);
    return w;
}

// The value must match exactly; with the variable unset or holding another value, the tests use
// the files.
bool onServer() {
    return qgetenv("TARDEL_TEST_ENGINE") == "postgresql";
}

namespace {

// A new, empty database on the test server; its address.
QString newServerDatabase() {
    const QString base = QString::fromLocal8Bit(qgetenv("TARDEL_TEST_PG_URL"));
    if (base.isEmpty())
        throw std::runtime_error(
            "TARDEL_TEST_ENGINE=postgresql needs TARDEL_TEST_PG_URL (scripts/with-postgres)");
    static int n = 0;
    // The process id keeps test programs running side by side apart, and the counter separates the
    // fixtures within one: process 4711 makes t4711_1, then t4711_2.
    const QString name = QStringLiteral("t%1_%2").arg(QCoreApplication::applicationPid()).arg(++n);
    {
        // A new database can only be created over a connection to an existing one, so the base
        // address serves for that. The name needs no quotes, being a letter, digits and an
        // underscore.
        auto admin = data::Database::open(data::inSchema(base, QStringLiteral("public")));
        admin->execute({QStringLiteral("create database ") + name, {}});
    }
    QUrl url(base);
    // Only the path, which names the database, is replaced; user, host, port and query stay as
    // they were in the base address.
    url.setPath(u'/' + name);
    return url.toString();
}

// Null is tested first because a null value can still carry a type. Booleans become 1 and 0, the
// way SQLite holds them, so one expected text fits both engines.
QString cellText(const QVariant& v) {
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return data::valueText(v);
}

} // namespace

QString Fixture::location() {
    if (!onServer())
        return dir();
    if (m_server.isEmpty()) {
        const QString url = newServerDatabase();
        // The copy starts from the shared file; a test of the school file
        // alone gets an empty one, and its school lands in public.
        if (!QFile::exists(path(data::kSharedDbName)))
            shared({});
        copy::copyDataFolder(dir(), data::parseServerAddress(url), [](const QString&) {});
        // Set only once the copy has succeeded: after an exception it is still empty, and the next
        // call starts over with a fresh database.
        m_server = url;
    }
    return m_server;
}

// On the server, the shared file and the default school file both map to the public schema.
// Another name loses its last four characters, so it must end in a dot and a three-letter
// extension.
QString Fixture::location(const QString& fileName) {
    if (!onServer())
        return path(fileName);
    const QString server = location();
    if (fileName == data::kSharedDbName || fileName == data::kDefaultSchoolDbName)
        return data::inSchema(server, QStringLiteral("public"));
    return data::inSchema(server, fileName.chopped(4).toLower()); // m114AREF.mdb -> m114aref
}

std::shared_ptr<data::Database> Fixture::open(const QString& fileName) {
    return data::Database::open(location(fileName));
}

// Gives the raw bytes of a file but text on the server, so compare only snapshots taken on the
// same engine.
QByteArray Fixture::snapshot(const QString& fileName) {
    if (!onServer())
        return bytes(fileName);
    auto db = open(fileName);
    QByteArray all;
    const auto tables =
        db->queryRows({QStringLiteral("select table_name from information_schema.tables where "
                                      "table_schema = current_schema() order by table_name"),
                       {}});
    for (const QVariantList& t : tables) {
        const QString table = t.value(0).toString();
        // The table's name goes in even when it has no rows, so an added or dropped empty table
        // also changes the snapshot.
        all += table.toUtf8() + '\n';
        // ctid is a row's physical place. An update writes a new version of the row elsewhere, so
        // even one that leaves the values alone can change the order here.
        for (const QVariantList& row :
             db->queryRows({QStringLiteral("select * from %1 order by ctid").arg(db->quoted(table)), {}})) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << cellText(v);
            all += cells.join(u'|').toUtf8() + '\n';
        }
    }
    return all;
}

QString Fixture::dump(const QString& fileName, const QString& sql) {
    if (onServer()) {
        auto db = open(fileName);
        QString text = sql;
        // The word boundaries keep longer identifiers that merely contain rowid from being
        // rewritten.
        text.replace(QRegularExpression(QStringLiteral("\\browid\\b")), db->rowKey());
        QStringList lines;
        for (const QVariantList& row : db->queryRows({text, {}})) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << cellText(v);
            lines << cells.join(u'|');
        }
        return lines.join(u'\n');
    }
    static int n = 0;
    // Connection names are global to the process, so each dump takes a new one.
    const QString name = QStringLiteral("fixture-dump-%1").arg(++n);
    QStringList lines;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path(fileName));
        // Read-only, so that looking at a file cannot alter it.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw std::runtime_error("cannot open for dump");
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw std::runtime_error(("dump failed: " + sql).toStdString());
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            lines << cells.join(u'|');
        }
    }
    // The handle and the query ended with the block above; Qt warns that a connection is still in
    // use if it is removed while they exist.
    QSqlDatabase::removeDatabase(name);
    return lines.join(u'\n');
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray Fixture::bytes(const QString& fileName) const {
    QFile f(path(fileName));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

schema::Student student(const QString& studentNumber, const QVariant& name1, const QVariant& name2,
                        const QVariant& name3, const QVariant& name4, int grade, int section) {
    return {studentNumber, name1, name2, name3, name4, grade, section};
}

QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // The wait also fails when the program could not be started, so a missing tool gives an empty
    // result just as a timeout or a nonzero exit does.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

ProgramRun runProgram(const QString& program, const QStringList& args, const QString& configName) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir::tempPath() + u'/' + configName);
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(120000)) {
        process.kill();
        // Waits for the kill to take effect, so that the exit status below reports a crash and
        // becomes -1, with the output written until then still returned.
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Page 0 passes no range and so reads the whole document; page 3 passes "-f 3 -l 3". Expected text
// has to be squeezed the same way: "10:30" comes back as "1030".
QString pdfText(const QString& path, int page) {
    QStringList args;
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    // Normalising has to come before the removal: it turns a no-break space, for one, into a plain
    // space, which the expression then drops.
    QString text =
        QString::fromUtf8(run("pdftotext", args << path << "-")).normalized(QString::NormalizationForm_KC);
    text.remove(
        QRegularExpression(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}\\s:]")));
    return text;
}

} // namespace tardel::test
