// What only the server engine does: connections lost and made again,
// schools missing on the server, the program started on a server address.
// Run by ctest through scripts/with-postgres with TARDEL_TEST_ENGINE set.
#include "data/database.h"
#include "data/late_students.h"
#include "data/lateness_writes.h"
#include "data/school_files.h"
#include "data/server_address.h"
#include "school.h"

#include <QProcess>
#include <QtTest>

using namespace tardel;
using namespace tardel::test;

namespace {

// Ends every other connection to the fixture's database, as a server
// restart does.
void dropConnections(Fixture& f) {
    const auto admin = data::Database::open(data::inSchema(QString::fromLocal8Bit(qgetenv("TARDEL_TEST_PG_URL")),
                                                           QStringLiteral("public")));
    const QString name = data::parseServerAddress(f.location()).database;
    admin->queryRows({QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = ? and "
                                     "pid <> pg_backend_pid()"),
                      {name}});
    // Gone once the server no longer lists them.
    for (int i = 0; i < 500; ++i) {
        if (admin->queryRows({QStringLiteral("select count(*) from pg_stat_activity where datname = ?"), {name}})
                .front()
                .value(0)
                .toInt() == 0)
            return;
        QThread::msleep(10);
    }
    QFAIL("the connections did not end");
}

} // namespace

class TestServerEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(onServer(), "run with TARDEL_TEST_ENGINE=postgresql beside scripts/with-postgres"); }

    // A connection that died while idle is made again for a read; a write
    // cut in the middle is said in Arabic, leaves nothing, and the next
    // action works on a new connection.
    void aLostConnectionIsSaidAndTheNextActionReconnects() {
        Fixture f;
        standardSchool(f);
        const QString school = f.location(QStringLiteral("raRUVI.mdb"));
        auto db = data::Database::open(school);
        QCOMPARE(data::lateStudentsOn(*db, {"S1"}, "10", "3", "1446"), QSet<QString>());

        dropConnections(f);
        QCOMPARE(db->queryRows({QStringLiteral("select count(*) from st_student"), {}}).front().value(0).toInt(), 4);

        db->begin();
        db->execute({QStringLiteral("insert into st_takhir (numberh, mosalsal) values ('S1', 1)"), {}});
        dropConnections(f);
        try {
            db->execute({QStringLiteral("insert into st_takhir (numberh, mosalsal) values ('S2', 1)"), {}});
            QFAIL("a statement on a lost connection succeeded");
        } catch (const data::DbError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("انقطع الاتصال بخادم قاعدة البيانات")), qPrintable(e.message()));
        }
        QVERIFY(!db->inTransaction());
        QCOMPARE(f.dump(QStringLiteral("raRUVI.mdb"), "select count(*) from st_takhir"), QStringLiteral("0"));

        data::recordLatenessAt(school, {"S1", "S2"}, entryOn(10));
        QCOMPARE(data::lateStudentsOn(*db, {"S1", "S2", "S3"}, "10", "3", "1446"), QSet<QString>({"S1", "S2"}));
    }

    void aSchoolMissingOnTheServerIsNamed() {
        Fixture f;
        standardSchool(f);
        try {
            data::Database::open(data::schoolDbPath(f.location(), QStringLiteral("999")));
            QFAIL("a missing school opened");
        } catch (const data::DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("«m999aref»")), qPrintable(e.message()));
        }
    }

    // The real program on a server address: the export reads the server,
    // the window starts on it; an address with a password is refused before
    // anything is opened.
    void theProgramRunsOnTheServer() {
        Fixture f;
        f.shared({});
        {
            auto w = standardSchool(f);
            w->addLateness({latenessRow("S1", 1, 1446, 3, 10)});
        }
        const QString out = QDir(f.dir()).filePath(QStringLiteral("late.csv"));
        QProcess p;
        p.start(QStringLiteral(TARDEL_EXE), {"--database", f.location(), "export", "late-list", "--date", "1446/3/10",
                                             "--format", "csv", "--out", out});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QFile csv(out);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(csv.readAll()).contains(QStringLiteral("أحمد علي سعد القحطاني")));

        // The window itself loads from the server (shown, then ended).
        p.start(QStringLiteral(TARDEL_EXE), {"--database", f.location(), "--today", "2024-09-13", "--exit-after-start"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);

        p.start(QStringLiteral(TARDEL_EXE), {"--database", "postgresql://clerk:secret@localhost/school"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("لا تكتب كلمة المرور")));
    }
};

QTEST_GUILESS_MAIN(TestServerEngine)
#include "tst_server_engine.moc"
