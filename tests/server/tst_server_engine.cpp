// What only the server engine does: connections lost and made again,
// schools missing on the server, the program started on a server address.
// Run by ctest through scripts/with-postgres with TARDEL_TEST_ENGINE set.
#include "data/database.h"
#include "data/date_index.h"
#include "data/lateness_writes.h"
#include "data/school_files.h"
#include "data/server_address.h"
#include "data/sql_texts.h"
#include "lateness/gate.h"
#include "lateness/write_access.h"
#include "school.h"
#include "silent_relay.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <sys/types.h>

using namespace tardel;
using namespace tardel::test;

namespace {

// Ends every other connection to the fixture's database, as a server
// restart does.
void dropConnections(Fixture& f) {
    const auto admin = data::Database::open(
        data::inSchema(QString::fromLocal8Bit(qgetenv("TARDEL_TEST_PG_URL")), QStringLiteral("public")));
    const QString name = data::parseServerAddress(f.location()).database;
    admin->queryRows(
        {QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where datname = ? and "
                        "pid <> pg_backend_pid()"),
         {name}});
    // Gone once the server no longer lists them.
    for (int i = 0; i < 500; ++i) {
        if (admin
                ->queryRows(
                    {QStringLiteral("select count(*) from pg_stat_activity where datname = ?"), {name}})
                .front()
                .value(0)
                .toInt() == 0)
            return;
        QThread::msleep(10);
    }
    QFAIL("the connections did not end");
}

// The test server's processes: the postmaster (first line of its pid file)
// and every process it started.
QList<pid_t> serverProcesses() {
    QFile pidFile(QString::fromLocal8Bit(qgetenv("TARDEL_TEST_PG_DATA")) + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return {};
    const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toLongLong());
    QList<pid_t> pids{postmaster};
    QDirIterator proc(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (proc.hasNext()) {
        const QString dir = proc.next();
        QFile stat(dir + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold blanks, so read after ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[1].toLongLong() == postmaster)
            pids.append(pid_t(QFileInfo(dir).fileName().toLongLong()));
    }
    return pids;
}

// The st_takhir rows of a school as the report window reads them.
std::vector<data::SeenRow> seenRows(const QString& school, const QString& number) {
    auto db = data::Database::open(school);
    std::vector<data::SeenRow> rows;
    for (data::Recordset rs = db->openDynaset(data::studentRowsQuery(number)); !rs.eof(); rs.moveNext())
        rows.push_back({rs.currentRowId(), rs.currentValues()});
    return rows;
}

} // namespace

class TestServerEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(onServer(), "run with TARDEL_TEST_ENGINE=postgresql beside scripts/with-postgres");
    }

    // A connection that died while idle is made again for a read; a write
    // cut in the middle is said in Arabic, leaves nothing, and the next
    // action works on a new connection.
    void aLostConnectionIsSaidAndTheNextActionReconnects() {
        Fixture f;
        standardSchool(f);
        const QString school = f.location(QStringLiteral("raRUVI.mdb"));
        auto db = data::Database::open(school);
        QCOMPARE(data::lateStudentsOn(*db, {"S1"}, dates::HijriDate{1446, 3, 10}), QSet<QString>());

        dropConnections(f);
        QCOMPARE(
            db->queryRows({QStringLiteral("select count(*) from st_student"), {}}).front().value(0).toInt(),
            4);

        db->begin();
        db->execute({QStringLiteral("insert into st_takhir (numberh, mosalsal) values ('S1', 1)"), {}});
        dropConnections(f);
        try {
            db->execute({QStringLiteral("insert into st_takhir (numberh, mosalsal) values ('S2', 1)"), {}});
            QFAIL("a statement on a lost connection succeeded");
        } catch (const data::DbError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("انقطع الاتصال بخادم قاعدة البيانات")),
                     qPrintable(e.message()));
        }
        QVERIFY(!db->inTransaction());
        QCOMPARE(f.dump(QStringLiteral("raRUVI.mdb"), "select count(*) from st_takhir"), QStringLiteral("0"));

        data::recordLatenessAt(school, {"S1", "S2"}, entryOn(10));
        QCOMPARE(data::lateStudentsOn(*db, {"S1", "S2", "S3"}, dates::HijriDate{1446, 3, 10}),
                 QSet<QString>({"S1", "S2"}));
    }

    // A server that stops answering (its processes halted) holds no action
    // past the time limit, and the program handles its events meanwhile: the recording is given up, nothing
    // is saved, the clerk is told the server does not answer, a new connection is given up at the limit too,
    // and once the server runs again the next action works.
    void aServerThatStopsAnsweringIsGivenUpAtTheLimit() {
        Fixture f;
        standardSchool(f);
        const QString school = f.location(QStringLiteral("raRUVI.mdb"));
        auto db = data::Database::open(school);
        QCOMPARE(data::lateStudentsOn(*db, {"S1"}, dates::HijriDate{1446, 3, 10}), QSet<QString>());

        const QList<pid_t> pids = serverProcesses();
        QVERIFY2(pids.size() > 2, "the test server's processes were not found");
        data::setServerTimeLimitSeconds(2);
        auto resume = qScopeGuard([&pids] {
            for (const pid_t pid : pids)
                ::kill(pid, SIGCONT);
            data::setServerTimeLimitSeconds(30);
        });
        for (const pid_t pid : pids)
            QCOMPARE(::kill(pid, SIGSTOP), 0);

        // Events go on being handled while the call waits (the window
        // paints); one that wants the same connection meanwhile is refused
        // instead of sent along.
        bool handledWhileWaiting = false;
        QString meanwhile;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&handledWhileWaiting, &meanwhile, &db] {
                handledWhileWaiting = true;
                try {
                    db->queryRows({QStringLiteral("select 1"), {}});
                } catch (const data::DbError& e) {
                    meanwhile = e.message();
                }
            },
            Qt::QueuedConnection);
        QElapsedTimer waited;
        waited.start();
        try {
            data::recordLateness(*db, {"S1", "S2"}, entryOn(10));
            QFAIL("a recording on a halted server succeeded");
        } catch (const data::DbError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("لا يجيب خادم قاعدة البيانات")),
                     qPrintable(e.message()));
        }
        // Given up at the limit, not again on a new connection.
        QVERIFY2(waited.elapsed() < 4000, qPrintable(QStringLiteral("%1 ms").arg(waited.elapsed())));
        QVERIFY(handledWhileWaiting);
        QVERIFY2(meanwhile.startsWith(QStringLiteral("لا يزال البرنامج ينتظر خادم قاعدة البيانات")),
                 qPrintable(meanwhile));
        QVERIFY(!db->inTransaction());
        waited.restart();
        try {
            data::Database::open(school);
            QFAIL("a connection to a halted server was made");
        } catch (const data::DbError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("لا يجيب خادم قاعدة البيانات")),
                     qPrintable(e.message()));
        }

        QVERIFY2(waited.elapsed() < 4000, qPrintable(QStringLiteral("%1 ms").arg(waited.elapsed())));

        resume.dismiss();
        for (const pid_t pid : pids)
            ::kill(pid, SIGCONT);
        data::setServerTimeLimitSeconds(30);
        QCOMPARE(f.dump(QStringLiteral("raRUVI.mdb"), "select count(*) from st_takhir"), QStringLiteral("0"));
        data::recordLateness(*db, {"S1", "S2"}, entryOn(10));
        QCOMPARE(data::lateStudentsOn(*db, {"S1", "S2", "S3"}, dates::HijriDate{1446, 3, 10}),
                 QSet<QString>({"S1", "S2"}));
    }

    // A connection that passes the login and then goes silent, at any of
    // the queries the driver or the program sends on the new connection or
    // at the first one of the action, is given up once, at the time limit:
    // no second wait on another connection.
    void aConnectionThatGoesSilentIsGivenUpAtTheLimit_data() {
        QTest::addColumn<int>("silentAt");
        // The login, the driver's queries, the look for the school's schema,
        // then two messages for each statement: its transaction's settings,
        // and the statement with its commit.
        for (const int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
            QTest::newRow(qPrintable(QStringLiteral("at message %1").arg(n))) << n;
    }
    void aConnectionThatGoesSilentIsGivenUpAtTheLimit() {
        QFETCH(int, silentAt);
        Fixture f;
        standardSchool(f);
        const QString school = f.location(QStringLiteral("raRUVI.mdb"));
        SilentRelay relay(SilentRelay::socketOf(school));
        relay.silentAtMessage(silentAt);
        data::setServerTimeLimitSeconds(3);
        auto reset = qScopeGuard([] {
            data::setServerTimeLimitSeconds(30);
            data::Database::closeIdleConnections();
        });
        QElapsedTimer waited;
        waited.start();
        try {
            auto db = data::Database::open(relay.address(school));
            db->queryRows({QStringLiteral("select count(*) from st_student"), {}});
            db->queryRows({QStringLiteral("select count(*) from st_takhir"), {}});
            QFAIL("every statement was answered through a silent relay");
        } catch (const data::DbError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("لا يجيب خادم قاعدة البيانات")),
                     qPrintable(e.message()));
        }
        // The limit and a little (a slow machine's connection included): not
        // two limits (6 s) or three.
        QVERIFY2(waited.elapsed() < 4800, qPrintable(QStringLiteral("%1 ms").arg(waited.elapsed())));
    }

    // The answer to a gate's commit is lost: the clerk is told once that
    // nobody knows whether the scan was saved (never that nothing was), and
    // the next scan first reads the row back and says what it found.
    void aScanWhoseSavingIsInDoubtIsSettledAtTheNextScan() {
        Fixture f;
        standardSchool(f);
        const QString school = f.location(QStringLiteral("raRUVI.mdb"));
        SilentRelay relay(SilentRelay::socketOf(school));
        data::setServerTimeLimitSeconds(2);
        auto reset = qScopeGuard([] {
            data::setServerTimeLimitSeconds(30);
            data::Database::closeIdleConnections();
        });
        QDateTime now(testToday(), QTime(7, 25));
        lateness::Gate gate(lateness::GateSetup{relay.address(school), QTime(7, 0), 1, 2, {}},
                            [&now] { return now; });
        relay.silentAfter("COMMIT");
        try {
            gate.scan(QStringLiteral("S1"));
            QFAIL("a scan whose commit went unanswered was taken as stored");
        } catch (const data::DbError& e) {
            QVERIFY(e.outcomeUnknown());
            QVERIFY2(e.message().contains(QStringLiteral("فلا يُعرف أحُفظ")), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(QStringLiteral("لم يُحفظ")), qPrintable(e.message()));
        }
        QCOMPARE(f.dump(QStringLiteral("raRUVI.mdb"), "select count(*) from st_takhir where numberh = 'S1'"),
                 QStringLiteral("1"));

        relay.speak();
        data::Database::closeIdleConnections();
        now = now.addSecs(30);
        // Settled before anything else, and the scan is the one to undo.
        const lateness::UndoResult undo = gate.undoLast();
        QVERIFY2(undo.settled.contains(QStringLiteral("حُفظ")) &&
                     !undo.settled.contains(QStringLiteral("لم يُحفظ")),
                 qPrintable(undo.settled));
        QVERIFY2(undo.undone, qPrintable(undo.message));
        QCOMPARE(f.dump(QStringLiteral("raRUVI.mdb"), "select count(*) from st_takhir"), QStringLiteral("0"));

        // The commit never reached the server: the next scan says first
        // that the earlier one was not saved, then stores its own.
        relay.silentBefore("COMMIT");
        try {
            gate.scan(QStringLiteral("S2"));
            QFAIL("a scan whose commit went unanswered was taken as stored");
        } catch (const data::DbError& e) {
            QVERIFY(e.outcomeUnknown());
        }
        relay.speak();
        data::Database::closeIdleConnections();
        const lateness::ScanResult next = gate.scan(QStringLiteral("S3"));
        QVERIFY2(next.settled.contains(QStringLiteral("لم يُحفظ")) &&
                     next.settled.contains(QStringLiteral("S2")),
                 qPrintable(next.settled));
        QCOMPARE(next.outcome, lateness::ScanOutcome::Stored);
        QCOMPARE(f.dump(QStringLiteral("raRUVI.mdb"), "select numberh from st_takhir"), QStringLiteral("S3"));
    }

    // The real program on a server that goes silent: one Arabic message,
    // at the settings' time limit, naming the address as the office wrote
    // it, and none of Qt's own English lines; a limit longer than five
    // minutes is refused before anything is opened.
    void theProgramGivesUpASilentServerInArabicOnly() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        SilentRelay relay(SilentRelay::socketOf(f.location()));
        relay.silentAtMessage(12);
        QTemporaryDir home;
        const auto settings = [&home](const QByteArray& seconds) {
            QDir().mkpath(home.filePath(QStringLiteral(".config/tardel")));
            QFile ini(home.filePath(QStringLiteral(".config/tardel/tardel.ini")));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[connection]\ntimeout_seconds=" + seconds + "\n");
        };
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        const QString address = relay.address(f.location());
        const QString out = QDir(f.dir()).filePath(QStringLiteral("late.csv"));
        QProcess p;
        p.setProcessEnvironment(env);

        settings("301");
        p.start(QStringLiteral(TARDEL_EXE), {"--database", address, "export", "late-list", "--date",
                                             "1446/3/10", "--format", "csv", "--out", out});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("timeout_seconds")));

        settings("2");
        p.start(QStringLiteral(TARDEL_EXE), {"--database", address, "export", "late-list", "--date",
                                             "1446/3/10", "--format", "csv", "--out", out});
        QVERIFY(p.waitForFinished(60000));
        const QString said = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(said.contains(QStringLiteral("لا يجيب خادم قاعدة البيانات")), qPrintable(said));
        QVERIFY2(!said.contains(u'#'), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("QSql")) && !said.contains(QStringLiteral("Unable to")) &&
                     !said.contains(QStringLiteral("QPSQL")),
                 qPrintable(said));
        QVERIFY(!QFile::exists(out));
    }

    // A school whose code holds characters an address or a statement
    // treats specially opens on the server as it does from its file.
    void aSchoolWhoseCodeHoldsAQuoteOpens_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("double quote") << "q\"x";
        QTest::newRow("hash and blank") << "7# 1";
    }
    void aSchoolWhoseCodeHoldsAQuoteOpens() {
        QFETCH(QString, code);
        Fixture f;
        f.shared({{QStringLiteral("مدرسة"), code}});
        {
            auto w = standardSchool(f, QStringLiteral("m") + code + QStringLiteral("AREF.mdb"));
            w->addLateness({latenessRow("S1", 1, 1446, 3, 10)});
        }
        const QString school = data::schoolDbPath(f.location(), code);
        auto db = data::Database::open(school);
        QCOMPARE(data::lateStudentsOn(*db, {"S1", "S2"}, dates::HijriDate{1446, 3, 10}),
                 QSet<QString>({"S1"}));
        data::recordLateness(*db, {"S2"}, entryOn(10));
        QCOMPARE(data::lateStudentsOn(*db, {"S1", "S2"}, dates::HijriDate{1446, 3, 10}),
                 QSet<QString>({"S1", "S2"}));
    }

    // A database or a role the server does not have is named as such, with
    // the server's own words after it.
    void aMissingDatabaseOrRoleIsSaid_data() {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("engine");
        QTest::newRow("database") << "database"
                                  << QStringLiteral("قاعدة البيانات المذكورة في عنوان الخادم غير موجودة")
                                  << "database \"nosuch_db\" does not exist";
        QTest::newRow("role") << "role" << QStringLiteral("مستخدم الخادم المذكور في العنوان غير موجود")
                              << "role \"nosuch_clerk\" does not exist";
    }
    void aMissingDatabaseOrRoleIsSaid() {
        QFETCH(QString, part);
        QFETCH(QString, sentence);
        QFETCH(QString, engine);
        QUrl url(QString::fromLocal8Bit(qgetenv("TARDEL_TEST_PG_URL")));
        if (part == u"database")
            url.setPath(QStringLiteral("/nosuch_db"));
        else
            url.setUserName(QStringLiteral("nosuch_clerk"));
        try {
            data::Database::open(data::inSchema(url.toString(), QStringLiteral("public")));
            QFAIL("opened what the server does not have");
        } catch (const data::DbError& e) {
            QVERIFY2(e.message().startsWith(sentence), qPrintable(e.message()));
            QVERIFY2(e.message().contains(engine), qPrintable(e.message()));
        }
    }

    // A statement the server refuses for a reason without a sentence of its
    // own still begins with a plain one and keeps the server's words.
    void everyServerFailureHasAPlainSentence() {
        Fixture f;
        standardSchool(f);
        auto db = data::Database::open(f.location(QStringLiteral("raRUVI.mdb")));
        try {
            db->execute({QStringLiteral("select 1/0"), {}});
            QFAIL("a division by zero succeeded");
        } catch (const data::DbError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("لم يتم هذا الإجراء على خادم قاعدة البيانات")),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains(u"division by zero"), qPrintable(e.message()));
        }
    }

    // A NUL typed into the reason is refused in plain words before anything
    // is sent; nothing is recorded.
    void aNulInTheReasonIsRefused() {
        Fixture f;
        standardSchool(f);
        const QString school = f.location(QStringLiteral("raRUVI.mdb"));
        data::LatenessEntry entry = entryOn(10);
        entry.reason = QStringLiteral("سبب") + QChar(0) + QStringLiteral("آخر");
        try {
            data::recordLatenessAt(school, {"S1"}, entry);
            QFAIL("a reason holding NUL was sent");
        } catch (const data::DbError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("في نص مكتوب محرف خفي (NUL)")),
                     qPrintable(e.message()));
        }
        QCOMPARE(f.dump(QStringLiteral("raRUVI.mdb"), "select count(*) from st_takhir"), QStringLiteral("0"));
    }

    // A row whose term the server holds as NaN is corrected or deleted like
    // any other: NaN is what the grid showed, so the row did not change.
    void aRowWhoseTermIsNaNCanBeCorrectedAndDeleted_data() {
        QTest::addColumn<bool>("deleting");
        QTest::newRow("correct") << false;
        QTest::newRow("delete") << true;
    }
    void aRowWhoseTermIsNaNCanBeCorrectedAndDeleted() {
        QFETCH(bool, deleting);
        Fixture f;
        {
            auto w = standardSchool(f);
            w->addLateness({latenessRow("S1", 1, 1446, 3, 9), latenessRow("S1", 2, 1446, 3, 10)});
        }
        const QString school = f.location(QStringLiteral("raRUVI.mdb"));
        data::Database::open(school)->execute({QStringLiteral("update st_takhir set term = 'NaN'"), {}});
        const auto rows = seenRows(school, QStringLiteral("S1"));
        QCOMPARE(rows.size(), size_t(2));
        if (deleting) {
            data::deleteLatenessRowAt(school, rows[0]);
            QCOMPARE(f.dump(QStringLiteral("raRUVI.mdb"), "select mosalsal, date1_d from st_takhir"),
                     QStringLiteral("1|10"));
        } else {
            data::LatenessCorrection correction;
            correction.excuse = 2;
            correction.lateType = 2;
            correction.duration = QStringLiteral("1:05:001900-01-01");
            correction.term = 2;
            data::correctLatenessRowAt(school, rows[0], correction);
            QCOMPARE(f.dump(QStringLiteral("raRUVI.mdb"),
                            "select date1_d, is_accept, term = 'NaN' from st_takhir order by mosalsal"),
                     QStringLiteral("9|2|0\n10|1|1"));
        }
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
        p.start(QStringLiteral(TARDEL_EXE), {"--database", f.location(), "export", "late-list", "--date",
                                             "1446/3/10", "--format", "csv", "--out", out});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QFile csv(out);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(csv.readAll()).contains(QStringLiteral("أحمد علي سعد القحطاني")));

        // The window itself loads from the server (shown, then ended).
        p.start(QStringLiteral(TARDEL_EXE),
                {"--database", f.location(), "--today", "2024-09-13", "--exit-after-start"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);

        p.start(QStringLiteral(TARDEL_EXE), {"--database", "postgresql://clerk:secret@localhost/school"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("لا تكتب كلمة المرور")));
    }

    // The morning gate for a login that may only read (a principal's): one
    // Arabic sentence and the startup failure, before any window.
    void theGateRefusesALoginThatMayOnlyRead() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        const QString role = QStringLiteral("gate_principal");
        {
            auto admin = data::Database::open(data::inSchema(f.location(), QStringLiteral("public")));
            admin->execute(
                {QStringLiteral("do $$ begin create role %1 login; exception when duplicate_object "
                                "then null; end $$")
                     .arg(role),
                 {}});
            admin->execute({QStringLiteral("grant usage on schema public to %1").arg(role), {}});
            admin->execute(
                {QStringLiteral("grant select on all tables in schema public to %1").arg(role), {}});
        }
        QUrl login(f.location());
        login.setUserName(role);
        QProcess p;
        p.start(QStringLiteral(TARDEL_EXE),
                {"--database", login.toString(), "--today", "2024-09-13", "--gate", "--exit-after-start"});
        QVERIFY(p.waitForFinished(60000));
        const QString said = QString::fromUtf8(p.readAllStandardError()).trimmed();
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(said, lateness::kGateRefusedReadOnly);
    }
};

QTEST_GUILESS_MAIN(TestServerEngine)
#include "tst_server_engine.moc"
