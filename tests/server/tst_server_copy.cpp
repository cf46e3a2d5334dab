// Moving a data folder to a PostgreSQL server with tardel-copy. Run by ctest
// through scripts/with-postgres, which starts a server of its own.
#include "fixture.h"
#include "sample_data.h"
#include "school_setup/new_school.h"
#include "server_copy.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace tardel;
using copy::CopyError;

namespace {

copy::ServerAddress server() {
    return copy::parseServerAddress(QString::fromLocal8Bit(qgetenv("TARDEL_TEST_PG_URL")));
}

// A connection of the test's own; everything in the database is dropped
// first, so each test starts from an empty server.
struct Peek {
    Peek() {
        const auto a = server();
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "peek");
        db.setHostName(a.host);
        db.setDatabaseName(a.database);
        db.setUserName(a.user);
        if (!db.open())
            qFatal("no server: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        q.exec("drop schema if exists public cascade");
        q.exec("create schema public");
        QSqlQuery schemas(db);
        schemas.exec("select nspname from pg_namespace where nspname like 'm%aref'");
        QStringList names;
        while (schemas.next())
            names << schemas.value(0).toString();
        for (const QString& n : names)
            q.exec(QStringLiteral("drop schema \"%1\" cascade").arg(n));
    }
    ~Peek() { QSqlDatabase::removeDatabase("peek"); }
    QString one(const QString& sql) const {
        QSqlQuery q(QSqlDatabase::database("peek"));
        if (!q.exec(sql) || !q.next())
            return QStringLiteral("<%1>").arg(q.lastError().text());
        return q.value(0).toString();
    }
};

QString sqliteOne(const QString& file, const QString& sql) {
    return test::run("sqlite3", {file, sql}).trimmed();
}

// A generated data folder: schools (0: one school file), students and
// lateness rows per school.
void sampleFolder(test::Fixture& f, int schools, int students, int rows) {
    sample::Options options;
    options.outDir = f.dir();
    options.schools = schools;
    options.studentsPerSchool = students;
    options.latenessRows = rows;
    options.seed = 3;
    sample::generate(options);
}

QStringList lines;
void collect(const QString& line) {
    lines << line;
}

} // namespace

class TestServerCopy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("TARDEL_TEST_PG_URL"))
            QFAIL("no server: run this test through scripts/with-postgres (ctest does)");
    }

    void addresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("seen"); // user|host|port|database, or the start of the message
        QTest::newRow("tcp") << "postgresql://clerk@school-server:5433/tardel"
                             << "clerk|school-server|5433|tardel";
        QTest::newRow("socket") << "postgresql://postgres@/tardel?host=/tmp/pg%20x"
                                << "postgres||-1|tardel";
        QTest::newRow("password in the address") << "postgresql://clerk:secret@host/tardel"
                                                 << "لا تكتب كلمة المرور";
        QTest::newRow("other scheme") << "mysql://clerk@host/tardel"
                                      << "عنوان الخادم";
        QTest::newRow("no database") << "postgresql://clerk@host"
                                     << "اذكر قاعدة البيانات";
    }
    void addresses() {
        QFETCH(QString, url);
        QFETCH(QString, seen);
        try {
            const auto a = copy::parseServerAddress(url);
            QCOMPARE(QStringLiteral("%1|%2|%3|%4")
                         .arg(a.user, url.contains("host=") ? QString() : a.host)
                         .arg(a.port)
                         .arg(a.database),
                     seen);
            if (url.contains("host="))
                QCOMPARE(a.host, QStringLiteral("/tmp/pg x"));
        } catch (const CopyError& e) {
            QVERIFY2(e.message().startsWith(seen), qPrintable(e.message()));
        }
    }

    // A new school made on a server that holds a school already: it joins
    // the school list and gets a schema of its own; the same code again, or
    // a schema of that name, is refused with the server as it was.
    void aNewSchoolJoinsTheSchoolsOnTheServer() {
        Peek peek;
        test::Fixture f;
        sampleFolder(f, 1, 20, 50);
        copy::copyDataFolder(f.dir(), server(), collect);
        QCOMPARE(peek.one("select string_agg(code, ',' order by code) from public.mar1"),
                 QStringLiteral("114"));

        school_setup::NewSchool school;
        school.name = QStringLiteral("ثانوية الخادم");
        school.code = QStringLiteral("301");
        auto rows = school_setup::csvRows(
            QStringLiteral(
                "رقم الطالب,اسم الطالب,الصف,الفصل\n1,علي سعد,الأول الثانوي,أ\n2,فهد ناصر,الأول الثانوي,ب\n")
                .toUtf8());
        school.roster = school_setup::readRoster(*rows);
        const QString url = QString::fromLocal8Bit(qgetenv("TARDEL_TEST_PG_URL"));
        school_setup::makeSchoolOnServer(url, school);
        QCOMPARE(peek.one("select string_agg(code || ':' || mar1, ',' order by code) from public.mar1"),
                 QStringLiteral("114:") + peek.one("select mar1 from public.mar1 where code = '114'") +
                     QStringLiteral(",301:ثانوية الخادم"));
        QCOMPARE(peek.one("select count(*) from m301aref.st_student"), QStringLiteral("2"));
        QCOMPARE(peek.one("select count(*) from m301aref.st_takhir"), QStringLiteral("0"));
        QCOMPARE(peek.one("select count(*) from m114aref.st_student"), QStringLiteral("20"));

        const QString schemas = peek.one("select count(*) from information_schema.schemata");
        school.name = QStringLiteral("مدرسة ثانية");
        QVERIFY_THROWS_EXCEPTION(school_setup::SetupError, school_setup::makeSchoolOnServer(url, school));
        QCOMPARE(peek.one("select count(*) from public.mar1"), QStringLiteral("2"));
        peek.one("delete from public.mar1 where code = '301' returning 1"); // the list forgets it; the schema
                                                                            // stays
        QVERIFY_THROWS_EXCEPTION(school_setup::SetupError, school_setup::makeSchoolOnServer(url, school));
        QCOMPARE(peek.one("select count(*) from public.mar1"), QStringLiteral("1"));
        QCOMPARE(peek.one("select count(*) from information_schema.schemata"), schemas);
        QCOMPARE(peek.one("select count(*) from m301aref.st_student"), QStringLiteral("2"));
    }

    // Two schools: MAR1 into public, each school into its own schema; the
    // counts and the checksums agree; a second copy is refused whole.
    void copiesEverySchoolAndRefusesToOverwrite() {
        Peek peek;
        test::Fixture f;
        sampleFolder(f, 2, 40, 400);
        lines.clear();
        const auto tables = copy::copyDataFolder(f.dir(), server(), collect);
        QCOMPARE(tables.size(), size_t(1 + 2 * 5));
        QCOMPARE(peek.one("select count(*) from public.mar1"), QStringLiteral("2"));
        for (const QString& code : {QStringLiteral("114"), QStringLiteral("115")}) {
            const QString file = f.path(QStringLiteral("m%1AREF.mdb").arg(code));
            for (const char* table : {"st_takhir", "st_student", "week_code"})
                QCOMPARE(
                    peek.one(
                        QStringLiteral("select count(*) from m%1aref.%2").arg(code, QLatin1String(table))),
                    sqliteOne(file, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))));
            // Durations are date-and-time values on the server.
            QCOMPARE(
                peek.one(QStringLiteral(
                             "select to_char(min(almodah), 'YYYY-MM-DD HH24:MI:SS') from m%1aref.st_takhir")
                             .arg(code)),
                sqliteOne(file, "select min(almodah) from st_takhir"));
        }
        QVERIFY(lines.last().startsWith(QStringLiteral("تحقق")));

        const QString before = peek.one("select count(*) from m114aref.st_takhir");
        try {
            copy::copyDataFolder(f.dir(), server(), collect);
            QFAIL("a second copy went through");
        } catch (const CopyError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("فيه بيانات")), qPrintable(e.message()));
        }
        QCOMPARE(peek.one("select count(*) from m114aref.st_takhir"), before);
    }

    // A folder with one school file and an empty MAR1 goes to public.
    void oneSchoolGoesToPublic() {
        Peek peek;
        test::Fixture f;
        sampleFolder(f, 0, 20, 50);
        copy::copyDataFolder(f.dir(), server(), collect);
        QCOMPARE(peek.one("select count(*) from public.st_takhir"),
                 sqliteOne(f.path("raRUVI.mdb"), "select count(*) from st_takhir"));
    }

    // The sample generator writes a folder and copies it in one go.
    void theSampleGeneratorWritesToAServer() {
        Peek peek;
        test::Fixture f;
        QProcess gen;
        gen.start(QStringLiteral(SAMPLE_DATA_EXE),
                  {"--out", f.dir(), "--schools", "1", "--students", "15", "--lateness-rows", "30", "--to",
                   QString::fromLocal8Bit(qgetenv("TARDEL_TEST_PG_URL"))});
        QVERIFY(gen.waitForFinished(60000));
        QVERIFY2(gen.exitCode() == 0, gen.readAllStandardError().constData());
        QCOMPARE(peek.one("select count(*) from m114aref.st_student"), QStringLiteral("15"));
    }

    // A value the server's column cannot hold: the copy stops, names the
    // row, and the server holds nothing of it.
    void aValueThatCannotBeCopiedLeavesTheServerEmpty() {
        Peek peek;
        test::Fixture f;
        sampleFolder(f, 0, 20, 50);
        QVERIFY(
            test::run("sqlite3", {f.path("raRUVI.mdb"), "update st_takhir set almodah = 'x' where rowid = 7"})
                .isEmpty());
        try {
            copy::copyDataFolder(f.dir(), server(), collect);
            QFAIL("the copy went through");
        } catch (const CopyError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("الصف 7")), qPrintable(e.message()));
        }
        QVERIFY(peek.one("select count(*) from information_schema.tables where table_schema = 'public'") ==
                "0");
    }
};

QTEST_MAIN(TestServerCopy)
#include "tst_server_copy.moc"
