// The record of who changed what in a school file the program made: the
// operating system's user and the computer beside each recording,
// correction and deletion, a record broken under the program, the file
// whose writer gives no names, files without a record, the read-only file
// and the clerk's name from the settings.
#include "data/audit.h"
#include "data/database.h"
#include "data/lateness_writes.h"
#include "data/school_files.h"
#include "fixture.h"
#include "platform/settings.h"
#include "school.h"
#include "school_setup/new_school.h"

#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace tardel;
using namespace tardel::school_setup;

namespace {

// Three students, 11 to 13, read through the same CSV and roster code as a real list. No weeks are
// set, as these tests look up none. The code 302 must agree with the one newSchool() uses to find
// the file.
NewSchool smallSchool() {
    NewSchool school;
    school.name = QStringLiteral("متوسطة السجل");
    school.code = QStringLiteral("302");
    auto rows = csvRows(QStringLiteral("رقم الطالب,اسم الطالب,الصف,الفصل\n"
                                       "11,محمد علي سعد الغامدي,الأول المتوسط,أ\n"
                                       "12,خالد فهد,الأول المتوسط,ب\n"
                                       "13,سعد ناصر عمر,الثاني المتوسط,أ\n")
                            .toUtf8());
    school.roster = readRoster(*rows);
    return school;
}

// The row as a clerk would have had it on the screen before correcting or deleting it: the rowid
// first, then the columns in the table's own order, which is why the query asks for "rowid, *" and
// the rest is cut off with mid(1). The student must have a row already, since front() of an empty
// result is undefined; with several rows the first one returned is taken.
data::SeenRow seenRowOf(const QString& path, const QString& number) {
    auto db = data::Database::open(path);
    const auto rows =
        db->queryRows({QStringLiteral("select rowid, * from st_takhir where numberh = ?"), {number}});
    return {rows.front().front().toLongLong(), rows.front().mid(1)};
}

// A statement run outside the program, as an administrator would.
void runOnFile(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    // A check that fails in this helper marks the test as failed but returns only from the helper,
    // so the caller goes on.
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // SQLite owns the message, so it is copied before being freed. The file is closed before the
    // result is checked, because a failed check returns at once and would leave it open.
    const QByteArray message = error ? QByteArray(error) : QByteArray();
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, message.constData());
}

qint64 latenessRows(const QString& path) {
    return data::Database::open(path)
        ->queryRows({QStringLiteral("select count(*) from st_takhir"), {}})
        .front()
        .value(0)
        .toLongLong();
}

} // namespace

// The clerk's name is set for the process and not for a file, so it stays in force from one test
// to the next. A test whose result depends on the name sets it itself.
class TestAuditFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Filled once by initTestCase() with exactly four changes, which later tests count. A test
    // that writes or breaks something takes a file from newSchool() instead, or those counts would
    // no longer hold.
    QString m_school;

    // A new school of its own, for a test that breaks it.
    QString newSchool(const QString& name) {
        // The name must be new for each call: makeSchool() refuses a folder that already holds a
        // school.
        const QString folder = m_dir.filePath(name);
        makeSchool(folder, smallSchool());
        return data::schoolDbPath(folder, QStringLiteral("302"));
    }

private slots:
    // Lays down the history the next tests read. The first clerk records students 11 and 12, then
    // the second corrects the row of 11 and deletes that of 12: two changes for each student and
    // two for each clerk. Each name has to be set before the writes that should carry it. The
    // quotation marks in the first one show that it reaches the record unchanged.
    void initTestCase() {
        m_school = newSchool(QStringLiteral("varo95"));
        data::setClerkName(QStringLiteral("موظف 'أ'"));
        QVERIFY(data::recordLatenessAt(m_school, {QStringLiteral("11"), QStringLiteral("12")},
                                       test::unexcusedEntryOn(5))
                    .isEmpty());
        data::setClerkName(QStringLiteral("موظف ب"));
        data::LatenessCorrection correction;
        correction.reason = QStringLiteral("زحام");
        correction.duration = QStringLiteral("1900-01-01 00:25:00");
        // The row is read again just before the write, so the correction is made against what the
        // file holds now.
        data::correctLatenessRowAt(m_school, seenRowOf(m_school, QStringLiteral("11")), correction);
        data::deleteLatenessRowAt(m_school, seenRowOf(m_school, QStringLiteral("12")));
    }

    void history_data() {
        QTest::addColumn<QString>("student");
        // The place in the student's history, oldest first: 0 is the recording, 1 what followed
        // it.
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("clerk");
        // Compared for the correction only; the other kinds leave it empty.
        QTest::addColumn<QString>("reasonAfter");
        const int recorded = int(data::LatenessChange::Kind::Recorded);
        QTest::newRow("recorded") << "11" << 0 << recorded << "موظف 'أ'"
                                  << "";
        QTest::newRow("corrected") << "11" << 1 << int(data::LatenessChange::Kind::Changed) << "موظف ب"
                                   << "زحام";
        QTest::newRow("second recorded") << "12" << 0 << recorded << "موظف 'أ'"
                                         << "";
        QTest::newRow("second deleted") << "12" << 1 << int(data::LatenessChange::Kind::Deleted) << "موظف ب"
                                        << "";
    }
    void history() {
        QFETCH(QString, student);
        QFETCH(int, event);
        QFETCH(int, kind);
        QFETCH(QString, clerk);
        QFETCH(QString, reasonAfter);
        const auto changes = data::studentLatenessHistoryAt(m_school, student);
        // Stops here on any other count, so that the index below stays in range.
        QCOMPARE(changes.size(), size_t(2));
        const data::LatenessChange& c = changes[size_t(event)];
        QCOMPARE(int(c.kind), kind);
        QCOMPARE(c.osUser, data::osUserName());
        QVERIFY(!c.osUser.isEmpty());
        QCOMPARE(c.computer, QSysInfo::machineHostName());
        QCOMPARE(c.clerk, clerk);
        QCOMPARE(c.student, student);
        QVERIFY(c.login.isEmpty());
        // Ten minutes either way leave room for a slow run; a time stored in local time and read
        // as UTC would be hours off in most zones.
        QVERIFY(qAbs(c.at.secsTo(QDateTime::currentDateTimeUtc())) < 600);
        // A change holds only the sides that existed: a recording has no row before it, a deletion
        // none after it, a correction has both.
        switch (c.kind) {
        case data::LatenessChange::Kind::Recorded:
            QVERIFY(c.before.isEmpty());
            QCOMPARE(c.after.value("numberh").toString(), student);
            QCOMPARE(c.after.value("date1_d").toInt(), 5);
            break;
        case data::LatenessChange::Kind::Changed:
            // A null and an empty text compare equal here, so either will do for a reason not yet
            // given.
            QCOMPARE(c.before.value("alsabab").toString(), QString());
            QCOMPARE(c.after.value("alsabab").toString(), reasonAfter);
            QCOMPARE(c.after.value("almodah").toString(), QStringLiteral("1900-01-01 00:25:00"));
            QVERIFY(c.changedColumns().contains(QStringLiteral("alsabab")));
            QVERIFY(!c.renumberedOnly());
            break;
        case data::LatenessChange::Kind::Deleted:
            QCOMPARE(c.before.value("numberh").toString(), student);
            QVERIFY(c.after.isEmpty());
            break;
        }
    }

    // All four changes were made moments ago, so a period of ten minutes around now holds them
    // all, and one that starts in ten minutes holds none.
    void changesByPeriodAndClerk() {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QCOMPARE(data::latenessChangesAt(m_school, now.addSecs(-600), now.addSecs(600)).size(), size_t(4));
        QCOMPARE(
            data::latenessChangesAt(m_school, now.addSecs(-600), now.addSecs(600), QStringLiteral("موظف ب"))
                .size(),
            size_t(2));
        // The name is matched against the operating system's user as well as the clerk: no change
        // was made under this name as clerk, yet all four are found.
        QCOMPARE(
            data::latenessChangesAt(m_school, now.addSecs(-600), now.addSecs(600), data::osUserName()).size(),
            size_t(4));
        QCOMPARE(data::latenessChangesAt(m_school, now.addSecs(600), now.addSecs(1200)).size(), size_t(0));
    }

    void states_data() {
        QTest::addColumn<QString>("breakIt");
        QTest::addColumn<int>("state");
        QTest::newRow("as made") << "" << int(data::AuditState::On);
        // The triggers are still there and have nowhere to write, which is not the same as a file
        // that never had a record.
        QTest::newRow("record dropped")
            << "DROP TABLE tardel_audit_log" << int(data::AuditState::HalfInstalled);
        QTest::newRow("a trigger dropped")
            << "DROP TRIGGER tardel_audit_update" << int(data::AuditState::HalfInstalled);
        // With the triggers and the table all gone, nothing tells the file from one made without a
        // record, so the state is None and not HalfInstalled.
        QTest::newRow("all taken away")
            << "DROP TRIGGER tardel_audit_insert; DROP TRIGGER tardel_audit_update; "
               "DROP TRIGGER tardel_audit_delete; DROP TABLE tardel_audit_log"
            << int(data::AuditState::None);
    }
    void states() {
        QFETCH(QString, breakIt);
        QFETCH(int, state);
        // Each data row breaks a school of its own, named after its tag, so no damage carries over
        // to the next.
        const QString path = newSchool(QStringLiteral("states-%1").arg(QTest::currentDataTag()));
        if (!breakIt.isEmpty())
            runOnFile(path, breakIt.toUtf8().constData());
        const data::AuditCheck check = data::auditCheckAt(path);
        QCOMPARE(int(check.state), state);
        // Only the half-installed state has something to tell the user; the sentence is empty both
        // for a working record and for none.
        QCOMPARE(data::auditSentence(check).isEmpty(), check.state != data::AuditState::HalfInstalled);
    }

    // The trigger runs in the write's transaction: without its record the
    // write is not done, and the clerk reads why.
    void brokenRecordRefusesTheWrite() {
        // Two students are sent in one write, and the count of 0 at the end shows that neither row
        // stayed behind.
        const QString path = newSchool(QStringLiteral("broken"));
        runOnFile(path, "DROP TABLE tardel_audit_log");
        try {
            data::recordLatenessAt(path, {QStringLiteral("11"), QStringLiteral("13")},
                                   test::unexcusedEntryOn(6));
            QFAIL("the write went through without its record");
        } catch (const data::DbError& e) {
            // The message must open with the words for the record of changes, so the clerk learns
            // which part failed and does not get a bare database error.
            QVERIFY2(e.message().startsWith(QStringLiteral("سجل التعديلات")), qPrintable(e.message()));
        }
        QCOMPARE(latenessRows(path), 0);
    }

    // A writer that gives no names still gets its row recorded, with them
    // empty.
    void noNamesGiven() {
        const QString path = newSchool(QStringLiteral("nameless"));
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // SQLite functions belong to one connection, so a writer from outside has to register
        // these three itself, and before its insert. Each takes no arguments and returns null.
        for (const char* name : {"tardel_os_user", "tardel_computer", "tardel_clerk"})
            sqlite3_create_function_v2(
                db, name, 0, SQLITE_UTF8, nullptr,
                [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_null(c); }, nullptr, nullptr,
                nullptr);
        // The result is kept and compared after the close, so that a failed insert does not leave
        // the file open.
        const int rc = sqlite3_exec(db, "INSERT INTO st_takhir (numberh, mosalsal) VALUES ('13', 1)", nullptr,
                                    nullptr, nullptr);
        sqlite3_close(db);
        QCOMPARE(rc, SQLITE_OK);
        const auto changes = data::studentLatenessHistoryAt(path, QStringLiteral("13"));
        QCOMPARE(changes.size(), size_t(1));
        QCOMPARE(changes.front().osUser, QString());
        QCOMPARE(changes.front().computer, QString());
        QCOMPARE(changes.front().clerk, QString());
    }

    // Files not made by the program (here as tardel-sample-data makes them)
    // get no record: the program writes to them only the lateness rows.
    void fileWithoutRecord() {
        test::Fixture folder;
        folder.shared({});
        folder.school()->addStudents({test::student(QStringLiteral("11"), "سعد", "علي", "فهد", "الحربي")});
        const QString path = folder.path(QStringLiteral("raRUVI.mdb"));
        // The type and name of everything in the schema, taken before the write and compared after
        // it: recording a row must not add a table or a trigger to such a file.
        const QString tables =
            folder.dump(QStringLiteral("raRUVI.mdb"),
                        QStringLiteral("select type || ':' || name from sqlite_master order by name"));
        QCOMPARE(data::auditState(path), data::AuditState::None);
        QVERIFY(data::recordLatenessAt(path, {QStringLiteral("11")}, test::unexcusedEntryOn(5)).isEmpty());
        QCOMPARE(latenessRows(path), 1);
        QCOMPARE(folder.dump(QStringLiteral("raRUVI.mdb"),
                             QStringLiteral("select type || ':' || name from sqlite_master order by name")),
                 tables);
        // In a file that does have a record, a student without changes gives an empty history and
        // no error.
        QVERIFY(data::studentLatenessHistoryAt(m_school, QStringLiteral("99")).empty());
    }

    void mayWrite() {
        QVERIFY(data::mayWriteLatenessAt(m_school));
        // File permissions do not hold back the superuser, so the check below would fail for no
        // reason of the program's.
        if (::geteuid() == 0)
            QSKIP(
                "the superuser may write any file; the server's read-only login is tested in tst_server_audit");
        const QString path = newSchool(QStringLiteral("read-only"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        QVERIFY(!data::mayWriteLatenessAt(path));
    }

    void clerkNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kept"); // empty: refused
        QTest::newRow("arabic") << "سارة العتيبي"
                                << "سارة العتيبي";
        QTest::newRow("quotes") << "O'Neil \"x\"; drop table st_takhir; --"
                                << "O'Neil \"x\"; drop table st_takhir; --";
        // The run of control characters between the two words comes out as a single blank, and the
        // direction mark at the end disappears.
        QTest::newRow("control characters") << "سارة\n\t\x01العتيبي\u200f"
                                            << "سارة العتيبي";
        // Blanks at the ends go and those inside shrink to one.
        QTest::newRow("blanks") << "  سارة   العتيبي "
                                << "سارة العتيبي";
        // Nothing is left once the unreadable characters are gone, which counts as refused and not
        // as an accepted empty name.
        QTest::newRow("nothing readable") << "\x01\x02 \u200e"
                                          << "";
        QTest::newRow("ten thousand letters") << QString(10000, u'س') << "";
        // The limit is 100 characters. One more and the whole name is refused, not cut to fit.
        QTest::newRow("a hundred and one") << QString(101, u'س') << "";
        QTest::newRow("a hundred") << QString(100, u'س') << QString(100, u'س');
    }
    void clerkNames() {
        QFETCH(QString, name);
        QFETCH(QString, kept);
        const auto checked = data::checkedClerkName(name);
        // The first alternative holds the cleaned name; a refusal is turned into an empty text to
        // match the column.
        QCOMPARE(checked.index() == 0 ? std::get<0>(checked) : QString(), kept);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tardel.ini"));
        {
            // QSettings writes its file at the latest when destroyed, so the block ends before the
            // file is read.
            QSettings settings(file, QSettings::IniFormat);
            settings.setValue(QStringLiteral("clerk/name"), name);
        }
        const platform::ClerkNameSetting setting = platform::clerkNameFromSettings(file);
        // A refused name falls back to the operating system's user and comes with a reason; an
        // accepted one comes with none.
        QCOMPARE(setting.name, kept.isEmpty() ? data::osUserName() : kept);
        QCOMPARE(setting.refusal.isEmpty(), !kept.isEmpty());
        // Whatever the name, a write goes through and keeps it as sent.
        data::setClerkName(name);
        const QString path =
            newSchool(QStringLiteral("clerk-%1").arg(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(data::recordLatenessAt(path, {QStringLiteral("13")}, test::unexcusedEntryOn(9)).isEmpty());
        // The raw name was passed on, not the checked one, so this shows that the write path
        // cleans or replaces it as the settings do.
        QCOMPARE(data::studentLatenessHistoryAt(path, QStringLiteral("13")).front().clerk,
                 kept.isEmpty() ? data::osUserName() : kept);
    }

    void settingUnset() {
        QTemporaryDir dir;
        // The folder is empty, so there is no settings file at all: that gives the default name
        // too.
        QCOMPARE(platform::clerkNameFromSettings(dir.filePath(QStringLiteral("tardel.ini"))).name,
                 data::osUserName());
    }
};

QTEST_GUILESS_MAIN(TestAuditFile)
#include "tst_audit_file.moc"
