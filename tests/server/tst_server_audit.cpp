// The record of who recorded, changed or deleted a lateness row on the
// server: two clerks' logins, one over TCP and one over the local socket,
// what the record says of them, what a clerk's login may not do to it, the
// read-only login, and the record's states as an administrator breaks and
// mends it. Runs beside a server of its own with TCP on (scripts/with-postgres
// --tls), as its superuser, the administrator.
#include "data/audit.h"
#include "data/database.h"
#include "data/lateness_writes.h"
#include "data/server_address.h"
#include "fixture.h"
#include "lateness/row_history.h"
#include "notices/send_record.h"
#include "school.h"
#include "school_setup/new_school.h"
#include "server_copy.h"

#include <QThread>
#include <QUrl>
#include <QtTest>

using namespace tardel;

namespace {

// The school file's name in small letters. The SQL below writes the name without quotes, which
// PostgreSQL folds to small letters, so this spelling must stay the same as that of the schema.
const QString kSchema = QStringLiteral("m114aref");

// The address of the test database for a login: over TCP (127.0.0.1) or
// the server's local socket.
QString addressFor(const QString& login, const QString& database, bool overTcp) {
    // Only the login and the database are replaced; the host, the port and the options stay as the
    // environment gives them. The same login can therefore come by either way, and that decides
    // which client address the server sees.
    QUrl url(qEnvironmentVariable(overTcp ? "TARDEL_TEST_PG_TLS_URL" : "TARDEL_TEST_PG_URL"));
    url.setUserName(login);
    url.setPath(u'/' + database);
    return url.toString();
}

// Differs from the shared entry only in its term and week, both set to 1. The day is the day of
// the month: entryOn(5) is the row found later under 1447/3/5.
data::LatenessEntry entryOn(int day) {
    data::LatenessEntry entry = test::unexcusedEntryOn(day);
    entry.term = 1;
    entry.weekNo = 1;
    return entry;
}

// The row of a student on the server as the report reads it.
data::SeenRow seenRowOf(data::Database& db, const QString& number) {
    // The row key comes first and the table's own columns after it, so the key is taken from the
    // front and mid(1) leaves the values in the table's order. The student must have a row, as
    // front() needs one; in the setup each of the two has exactly one.
    const auto rows = db.queryRows(
        {QStringLiteral("select %1, * from st_takhir where numberh = ?").arg(db.rowKey()), {number}});
    data::SeenRow seen;
    seen.rowid = rows.front().front().toLongLong();
    seen.values = rows.front().mid(1);
    return seen;
}

} // namespace

// One server database serves all the tests, and they run in the order in which they are declared.
// initTestCase writes four entries into the record, which the reading tests count. Later tests
// break the record and mend it again, and the last one removes it. A new test that records
// lateness or claims messages must therefore stand after the tests that count them.
class TestServerAudit : public QObject {
    Q_OBJECT

    test::Fixture m_folder;
    // The database with the record. A second one, "unaudited", is copied from the same folder
    // without it, for comparison.
    QString m_database = QStringLiteral("audited");
    QString admin() const {
        return data::inSchema(addressFor(QStringLiteral("postgres"), m_database, false), kSchema);
    }
    // The one login of the four here that comes over TCP, so its entries carry the address
    // 127.0.0.1.
    QString clerkA() const {
        return data::inSchema(addressFor(QStringLiteral("clerk_a"), m_database, true), kSchema);
    }
    // Over the local socket, where there is no client address; the record then holds an empty one.
    QString clerkB() const {
        return data::inSchema(addressFor(QStringLiteral("clerk_b"), m_database, false), kSchema);
    }
    // May only read. The history is mostly read through this login, to show that reading it needs
    // no right to write.
    QString principal() const {
        return data::inSchema(addressFor(QStringLiteral("principal"), m_database, false), kSchema);
    }
    // Opens a connection for this one statement, so no setting of the session is carried over to
    // the next.
    void asAdmin(const QString& sql) { data::Database::open(admin())->execute({sql, {}}); }
    // Counts the lateness record of the whole database, not that of one school.
    qint64 recordCount() {
        return data::Database::open(admin())
            ->queryRows({QStringLiteral("select count(*) from tardel_audit.st_takhir_log"), {}})
            .front()
            .value(0)
            .toLongLong();
    }
    // The lateness table as text, one number|reason line for each row in a fixed order, so that
    // two calls can be compared to show that nothing was written.
    QString lateness() {
        QStringList lines;
        for (const auto& row : data::Database::open(admin())->queryRows(
                 {QStringLiteral("select numberh, alsabab from st_takhir order by numberh, mosalsal"), {}}))
            lines << row.value(0).toString() + u'|' + row.value(1).toString();
        return lines.join(u'\n');
    }
    // Used both to install again over a whole record and to mend a broken one. The progress
    // messages are dropped.
    void install() {
        copy::installAudit(data::parseServerAddress(admin()), [](const QString&) {});
    }

private slots:
    void initTestCase() {
        // Without the TCP address clerk_a couldn't log in as the tests need. A failure here ends
        // the program's tests before anything is made on the server.
        QVERIFY(!qEnvironmentVariableIsEmpty("TARDEL_TEST_PG_TLS_URL"));
        m_folder.shared({{QStringLiteral("متوسطة التجربة"), QStringLiteral("114")}});
        auto school = m_folder.school(QStringLiteral("m114AREF.mdb"));
        // Students 1 and 2 get rows below. Student 3 gets none, and is left for the writes that
        // must fail and for the last one, which must succeed.
        school->addStudents({test::student(QStringLiteral("1"), "أحمد", "علي", "سعد", "الغامدي"),
                             test::student(QStringLiteral("2"), "خالد", "فهد", "ناصر", "العتيبي"),
                             test::student(QStringLiteral("3"), "سعد", "ناصر", "عمر", "القحطاني")});
        // Lets go of the school file before the folder is copied.
        school.reset();
        // A database can't be made from inside itself, so this connects to one that is already
        // there.
        const QString server = addressFor(QStringLiteral("postgres"), QStringLiteral("tardel"), false);
        auto root = data::Database::open(data::inSchema(server, QStringLiteral("public")));
        root->execute({QStringLiteral("create database ") + m_database, {}});
        root->execute({QStringLiteral("create database unaudited"), {}});
        // Two clerks who record, and a principal who only reads.
        for (const QString& role :
             {QStringLiteral("clerk_a"), QStringLiteral("clerk_b"), QStringLiteral("principal")})
            root->execute({QStringLiteral("create role %1 login").arg(role), {}});
        copy::copyDataFolder(m_folder.dir(),
                             data::parseServerAddress(addressFor("postgres", m_database, false)),
                             [](const QString&) {}, {.addToSchoolList = false, .withAudit = true});
        // The same folder with the default options, which install no record.
        copy::copyDataFolder(m_folder.dir(),
                             data::parseServerAddress(addressFor("postgres", "unaudited", false)),
                             [](const QString&) {});
        // The rights come after the copy because "all tables" means the tables that exist at that
        // moment. Without usage on the schema the rights on its tables would be of no use.
        asAdmin(QStringLiteral("grant usage on schema m114aref to clerk_a, clerk_b, principal"));
        asAdmin(
            QStringLiteral("grant select on all tables in schema m114aref to clerk_a, clerk_b, principal"));
        // The clerks may write this one table. They get no right on tardel_audit, so their entries
        // reach the record only through the trigger.
        asAdmin(QStringLiteral("grant insert, update, delete on m114aref.st_takhir to clerk_a, clerk_b"));

        // clerk_a records students 1 and 2 over TCP; clerk_b, on the local
        // socket, corrects 1's row and deletes 2's.
        data::setClerkName(QStringLiteral("أحمد \"الأول\" O'Neil"));
        // Both students in one call, which must become one transaction; a later test compares the
        // numbers.
        QVERIFY(data::recordLatenessAt(clerkA(), {QStringLiteral("1"), QStringLiteral("2")}, entryOn(5))
                    .isEmpty());
        data::setClerkName(QStringLiteral("سارة"));
        {
            auto db = data::Database::open(clerkB());
            // Both rows are read before either is written, as the windows do when a clerk picks a
            // row and then acts on it.
            const data::SeenRow first = seenRowOf(*db, QStringLiteral("1"));
            const data::SeenRow second = seenRowOf(*db, QStringLiteral("2"));
            // Ends the reading session; the two writes below are given the address and not this
            // connection.
            db.reset();
            data::LatenessCorrection correction;
            correction.reason = QStringLiteral("مرض");
            // A duration is kept as a time of day on 1900-01-01, so this is twenty minutes, shown
            // to the clerk as 0:20.
            correction.duration = QStringLiteral("1900-01-01 00:20:00");
            correction.term = 1;
            correction.weekNo = 1;
            // Two separate calls, so two transactions. With the two recordings the record now
            // holds four entries, two for each student.
            data::correctLatenessRowAt(clerkB(), first, correction);
            data::deleteLatenessRowAt(clerkB(), second);
        }
    }

    // The event is the place in the student's history, oldest first: 0 is the recording, 1 the
    // correction or the deletion. A reason counts only where the test reads it, so those of a
    // recording are left empty.
    void history_data() {
        QTest::addColumn<QString>("student");
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("clerk");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reasonBefore");
        QTest::addColumn<QString>("reasonAfter");
        // The kind goes through the table as an int, which Qt Test can carry and print without the
        // enum being made known to Qt.
        const int recorded = int(data::LatenessChange::Kind::Recorded);
        const int changed = int(data::LatenessChange::Kind::Changed);
        const int deleted = int(data::LatenessChange::Kind::Deleted);
        const QString first = QStringLiteral("أحمد \"الأول\" O'Neil");
        QTest::newRow("recorded over TCP") << "1" << 0 << recorded << "clerk_a" << first << "127.0.0.1"
                                           << ""
                                           << "";
        QTest::newRow("corrected on the socket") << "1" << 1 << changed << "clerk_b"
                                                 << "سارة"
                                                 << ""
                                                 << ""
                                                 << "مرض";
        QTest::newRow("second recorded") << "2" << 0 << recorded << "clerk_a" << first << "127.0.0.1"
                                         << ""
                                         << "";
        QTest::newRow("second deleted") << "2" << 1 << deleted << "clerk_b"
                                        << "سارة"
                                        << ""
                                        << ""
                                        << "";
    }
    void history() {
        QFETCH(QString, student);
        QFETCH(int, event);
        QFETCH(int, kind);
        QFETCH(QString, login);
        QFETCH(QString, clerk);
        QFETCH(QString, address);
        QFETCH(QString, reasonBefore);
        QFETCH(QString, reasonAfter);
        // The principal reads it, as the windows will.
        const auto changes = data::studentLatenessHistoryAt(principal(), student);
        // Must come before the event is used as an index: a failed comparison leaves the test, so
        // events 0 and 1 are sure to exist after it.
        QCOMPARE(changes.size(), size_t(2));
        const data::LatenessChange& c = changes[size_t(event)];
        QCOMPARE(int(c.kind), kind);
        QCOMPARE(c.login, login);
        QCOMPARE(c.clerk, clerk);
        QCOMPARE(c.clientAddress, address);
        QCOMPARE(c.student, student);
        QVERIFY(c.transactionId > 0);
        // Ten minutes either way leave room for a slow setup, yet a time written in the wrong
        // zone, an hour or more off, would fail.
        QVERIFY(qAbs(c.at.secsTo(QDateTime::currentDateTimeUtc())) < 600);
        // A recording has no earlier row, so only the other two kinds have a before to look at.
        if (c.kind != data::LatenessChange::Kind::Recorded)
            QCOMPARE(c.before.value("alsabab").toString(), reasonBefore);
        if (c.kind == data::LatenessChange::Kind::Changed) {
            // The correction changed both the reason and the duration, so both must be in the row
            // as it stands afterwards.
            QCOMPARE(c.after.value("alsabab").toString(), reasonAfter);
            QCOMPARE(c.after.value("almodah").toString(), QStringLiteral("1900-01-01 00:20:00"));
            QVERIFY(c.changedColumns().contains(QStringLiteral("alsabab")));
        }
        // A deletion keeps the row only as before, which is what lets it still be shown later.
        if (c.kind == data::LatenessChange::Kind::Deleted)
            QVERIFY(c.after.isEmpty());
        if (c.kind == data::LatenessChange::Kind::Recorded) {
            QVERIFY(c.before.isEmpty());
            QCOMPARE(c.after.value("numberh").toString(), student);
        }
    }

    // The same record as the clerk reads it: names, where each write came
    // from (the address over TCP, the server itself over its socket), the
    // correction in the report's texts, the deleted row.
    void historyAsTheClerkReadsIt() {
        const lateness::StudentHistory first = lateness::studentHistoryAt(principal(), QStringLiteral("1"));
        QCOMPARE(first.keeping.state, lateness::RecordKeeping::State::On);
        const lateness::RowStory* story = first.rowOn(QStringLiteral("1447/3/5"));
        // rowOn gives a pointer, so it is checked before it is used below.
        QVERIFY(story);
        QCOMPARE(story->events.size(), size_t(2));
        QCOMPARE(story->events[0].who, QStringLiteral("أحمد \"الأول\" O'Neil"));
        // The recording came over TCP: some place must be named, and not the server itself. The
        // exact words are left open.
        QVERIFY(!story->events[0].where.isEmpty());
        QVERIFY(story->events[0].where != QStringLiteral("جهاز الخادم"));
        QCOMPARE(story->events[1].who, QStringLiteral("سارة"));
        QCOMPARE(story->events[1].where, QStringLiteral("جهاز الخادم"));
        // The reason was empty until the correction, and an empty value is shown as a dash.
        QVERIFY2(story->events[1].whatText().contains(QStringLiteral("السبب: — → مرض")),
                 qPrintable(story->events[1].whatText()));
        // The entry was made with ten minutes, and the correction set twenty.
        QVERIFY(story->events[1].whatText().contains(QStringLiteral("المدة: 0:10 → 0:20")));
        const lateness::StudentHistory second = lateness::studentHistoryAt(principal(), QStringLiteral("2"));
        // The row is gone from the lateness table, but its story stays, and the last event names
        // the clerk who deleted it.
        QCOMPARE(second.deletedRows().size(), size_t(1));
        QCOMPARE(second.deletedRows().front()->events.back().who, QStringLiteral("سارة"));
    }

    // The transaction number ties together what was written at one time: both students of the one
    // recording share it, and the later correction of student 1 has another.
    void oneRecordingOneTransaction() {
        const auto one = data::studentLatenessHistoryAt(admin(), QStringLiteral("1"));
        const auto two = data::studentLatenessHistoryAt(admin(), QStringLiteral("2"));
        QCOMPARE(one.front().transactionId, two.front().transactionId);
        QVERIFY(one.back().transactionId != one.front().transactionId);
    }

    // All four entries come from the setup: two recordings by clerk_a, a correction and a deletion
    // by clerk_b. The filter takes a login or a clerk's name, and an empty one lets everybody
    // through.
    void changesByPeriodAndClerk_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("count");
        QTest::newRow("everyone") << "" << 4;
        QTest::newRow("a login") << "clerk_a" << 2;
        QTest::newRow("a clerk's name") << "سارة" << 2;
        QTest::newRow("nobody") << "clerk_c" << 0;
    }
    void changesByPeriodAndClerk() {
        QFETCH(QString, who);
        QFETCH(int, count);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QCOMPARE(int(data::latenessChangesAt(principal(), now.addSecs(-600), now.addSecs(600), who).size()),
                 count);
        // The same filter over a period that hasn't begun must find nothing, which shows that the
        // times are used as well as the name.
        QCOMPARE(int(data::latenessChangesAt(principal(), now.addSecs(600), now.addSecs(1200), who).size()),
                 0);
    }

    // Whatever a clerk's login tries, the record and its trigger stay.
    void clerkCannotTouchTheRecord_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("update") << "update tardel_audit.st_takhir_log set clerk = 'x'";
        QTest::newRow("delete") << "delete from tardel_audit.st_takhir_log";
        // The row uses the real school and a real operation, so that it looks like one the trigger
        // would write.
        QTest::newRow("insert")
            << "insert into tardel_audit.st_takhir_log (school, operation, login, changed_at, "
               "transaction_id) values ('m114aref', 'INSERT', 'x', now(), 1)";
        QTest::newRow("truncate") << "truncate tardel_audit.st_takhir_log";
        QTest::newRow("drop the record") << "drop table tardel_audit.st_takhir_log";
        // Changing a table's triggers takes its owner; the clerks may only write its rows.
        QTest::newRow("disable the trigger") << "alter table st_takhir disable trigger tardel_audit";
        QTest::newRow("disable every trigger") << "alter table st_takhir disable trigger all";
        QTest::newRow("drop the trigger") << "drop trigger tardel_audit on st_takhir";
        // PostgreSQL runs a trigger function only from a trigger, so a direct call fails for
        // everyone.
        QTest::newRow("call the function") << "select tardel_audit.record_change()";
        // The record of messages to parents is written through its two
        // functions only.
        QTest::newRow("mark a message sent") << "update tardel_audit.notice_sends set state = 'sent'";
        QTest::newRow("forget a message") << "delete from tardel_audit.notice_sends";
        QTest::newRow("claim beside the function")
            << "insert into tardel_audit.notice_sends (school, student, kind, about, channel, recipient, "
               "login, clerk, os_user, started_at, state) values ('m114aref', '1', 'day', 'x', 'sms', 'x', "
               "'clerk_b', '', '', now(), 'sent')";
        // Gives the same argument types, because with others PostgreSQL would take it for a new
        // function beside the old one. Replacing an existing function takes its owner.
        QTest::newRow("replace the claim")
            << "create or replace function tardel_audit.notice_claim(text, text, text, text, text, text, "
               "text, text, boolean) returns bigint language sql as $$ select 1::bigint $$";
        QTest::newRow("replace the function")
            << "create or replace function tardel_audit.record_change() returns trigger language plpgsql as "
               "$$ begin return null; end $$";
        // With this setting ordinary triggers don't fire, so rows would be written without an
        // entry. Only an administrator, or a login given that right, may set it.
        QTest::newRow("skip triggers") << "set session_replication_role = replica";
    }
    void clerkCannotTouchTheRecord() {
        QFETCH(QString, sql);
        const qint64 before = recordCount();
        // A fresh connection for each row of the table, so that a statement refused before has no
        // effect on this one.
        auto db = data::Database::open(clerkA());
        QVERIFY_THROWS_EXCEPTION(data::DbError, db->execute({sql, {}}));
        db.reset();
        QCOMPARE(recordCount(), before);
        // The number of entries alone wouldn't show a trigger that was switched off; the state
        // does.
        QCOMPARE(data::auditState(admin()), data::AuditState::On);
    }

    void mayWrite_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("writes");
        QTest::newRow("clerk") << "clerk_a" << true;
        QTest::newRow("principal, select only") << "principal" << false;
        // Has no grant of its own in the setup; a superuser doesn't need one.
        QTest::newRow("administrator") << "postgres" << true;
    }
    void mayWrite() {
        QFETCH(QString, login);
        QFETCH(bool, writes);
        QCOMPARE(data::mayWriteLatenessAt(data::inSchema(addressFor(login, m_database, false), kSchema)),
                 writes);
    }

    // An administrator breaks the record while the clerks work: the write
    // fails with a sentence and leaves nothing; installing again mends it
    // and keeps what was recorded.
    void brokenRecordRefusesTheWrite_data() {
        // The second column tells whether the check of the installed parts sees the damage.
        QTest::addColumn<QString>("breakIt");
        QTest::addColumn<bool>("half");
        QTest::newRow("record dropped") << "drop table tardel_audit.st_takhir_log" << true;
        // All the parts are still in place, so the record isn't half installed. Only the write
        // itself finds out that the entry can't be made.
        QTest::newRow("owner may not write it")
            << "revoke insert on tardel_audit.st_takhir_log from tardel_audit_owner" << false;
        // The trigger depends on the function, so cascade drops it too.
        QTest::newRow("function dropped") << "drop function tardel_audit.record_change() cascade" << true;
    }
    void brokenRecordRefusesTheWrite() {
        QFETCH(QString, breakIt);
        QFETCH(bool, half);
        const QString before = lateness();
        asAdmin(breakIt);
        // Compares two truth values: the state must be HalfInstalled exactly where the table says
        // so.
        QCOMPARE(data::auditState(admin()) == data::AuditState::HalfInstalled, half);
        // Read from the statement's own text: only the row that drops the function has the word in
        // it. Its trigger is gone, so that row tests the state and the mending and leaves out the
        // write. A new row with "function" in its SQL would be treated the same way.
        const bool triggerStays = !breakIt.contains(QStringLiteral("function"));
        if (triggerStays) {
            // Caught by hand and not with the macro, because the message is checked too: it must
            // be the program's own sentence about the record, not the bare error of the server.
            try {
                data::recordLatenessAt(clerkA(), {QStringLiteral("3")}, entryOn(6));
                QFAIL("the write went through without its record");
            } catch (const data::DbError& e) {
                QVERIFY2(e.message().startsWith(QStringLiteral("سجل التعديلات")), qPrintable(e.message()));
            }
            // The trigger works inside the transaction of the write, so when the entry fails the
            // lateness row goes with it.
            QCOMPARE(lateness(), before);
        }
        // Mends the record after each row of the table, so that the next one, and the tests that
        // follow, start from a whole one.
        install();
        QCOMPARE(data::auditState(admin()), data::AuditState::On);
    }

    // A school made later on a server that keeps the record is kept under
    // it from its first row; the new school file's own record stays behind.
    void aSchoolAddedLaterIsUnderTheRecord() {
        school_setup::NewSchool school;
        school.name = QStringLiteral("ثانوية لاحقة");
        school.code = QStringLiteral("301");
        // One good student is enough; the rows are built in memory and read by the same roster
        // reader, with no file on disk.
        auto rows = school_setup::csvRows(QStringLiteral("رقم الطالب,اسم الطالب,الصف,الفصل\n"
                                                         "71,علي سعد,الأول الثانوي,أ\n")
                                              .toUtf8());
        school.roster = school_setup::readRoster(*rows);
        // Names the database but no schema: the school's own, m301aref, comes from its code 301.
        const QString server = addressFor(QStringLiteral("postgres"), m_database, false);
        school_setup::makeSchoolOnServer(server, school);
        const QString added = data::inSchema(server, QStringLiteral("m301aref"));
        QCOMPARE(data::auditState(added), data::AuditState::On);
        // The school that was there first must keep its record when another one joins.
        QCOMPARE(data::auditState(admin()), data::AuditState::On);
        // Looks for the table by name in the new schema. The administrator sees all tables in
        // information_schema, so an empty answer means that it isn't there and not that it is
        // hidden.
        QVERIFY(
            data::Database::open(added)
                ->queryRows({QStringLiteral("select 1 from information_schema.tables where table_schema = "
                                            "'m301aref' and table_name = 'tardel_audit_log'"),
                             {}})
                .empty());
    }

    // The record of messages to parents is the server's, shared by every
    // clerk's login: a message one clerk claimed is not sent by another,
    // only the clerk who claimed it ends it, and the principal reads it.
    void noticeRecordSharedByEveryClerk() {
        const QString unaudited = data::inSchema(addressFor("postgres", "unaudited", false), kSchema);
        // With true as the second argument a server without the shared record gives nothing back;
        // without it, as below, the same server is an error.
        QVERIFY(!notices::SendRecord::of(unaudited, true));
        try {
            notices::SendRecord::of(unaudited);
            QFAIL("a server without the shared record took a send");
        } catch (const notices::RecordError& e) {
            // The sentence must name the command that puts the record in place, so that the reader
            // knows what to do.
            QVERIFY2(e.message.contains(QStringLiteral("tardel-copy --install-audit")),
                     qPrintable(e.message));
        }

        // The message is known by school, student, kind, what it is about and the channel. The
        // recipient isn't part of the key, so it plays no role in whether a message counts as
        // sent.
        const notices::NoticeKey key{kSchema, QStringLiteral("1"), QStringLiteral("day"),
                                     QStringLiteral("1446/3/10"), notices::Channel::Sms};
        const auto a = notices::SendRecord::of(clerkA());
        const auto b = notices::SendRecord::of(clerkB());
        // The claim comes before the sending and gives back a number, by which the result is
        // reported afterwards.
        const qint64 first = a->beginSend(key, QStringLiteral("0500000001"), QStringLiteral("سارة"),
                                          QStringLiteral("sara"), true);
        QVERIFY(first > 0);
        // -1 says that the message is already claimed; it isn't an error and doesn't throw.
        QCOMPARE(b->beginSend(key, QStringLiteral("0500000001"), {}, {}, true), qint64(-1));
        // The first clerk hasn't finished yet, but an open claim already counts as sent for
        // everybody else.
        QVERIFY(b->alreadySent(key));
        QVERIFY_THROWS_EXCEPTION(notices::RecordError, b->finishSend(first, notices::SendState::Sent, {}));
        // Ends the claim as failed, with a reason. It can be ended only once, as the next line
        // shows.
        a->finishSend(first, notices::SendState::Failed, QStringLiteral("لم يرد الخادم في الوقت المحدد."));
        QVERIFY_THROWS_EXCEPTION(notices::RecordError, a->finishSend(first, notices::SendState::Sent, {}));
        // A failed message may be sent again, by anyone.
        QVERIFY(!b->alreadySent(key));
        // Trying again makes a new claim with a higher number; the failed one stays in the record.
        const qint64 second = b->beginSend(key, QStringLiteral("0500000001"), QStringLiteral("منى"),
                                           QStringLiteral("mona"), true);
        QVERIFY(second > first);
        b->finishSend(second, notices::SendState::Sent, {});

        // Newest first, so [0] is the second clerk's message and [1] the failed one.
        const auto sends = notices::SendRecord::of(principal())->sendsOf(kSchema, QStringLiteral("1"));
        QCOMPARE(sends.size(), size_t(2));
        QCOMPARE(sends[0].state, notices::SendState::Sent);
        QCOMPARE(sends[0].clerk, QStringLiteral("منى"));
        QCOMPARE(sends[1].state, notices::SendState::Failed);
        QCOMPARE(sends[1].reason, QStringLiteral("لم يرد الخادم في الوقت المحدد."));
        QVERIFY(sends[1].finishedAt >= sends[1].startedAt);
        QVERIFY(qAbs(sends[1].startedAt.secsTo(QDateTime::currentDateTimeUtc())) < 600);
        // The logins must be those of the two connections, whatever clerk names were passed along
        // with the claims.
        const auto logins = data::Database::open(admin())->queryRows(
            {QStringLiteral("select cast(login as text) from tardel_audit.notice_sends order by id"), {}});
        // Counts the whole table: the claim that got -1 left no row. The next test adds forty
        // claims, so this one must run before it.
        QCOMPARE(logins.size(), size_t(2));
        QCOMPARE(logins[0].value(0).toString(), QStringLiteral("clerk_a"));
        QCOMPARE(logins[1].value(0).toString(), QStringLiteral("clerk_b"));
    }

    // Two clerks' programs, on two logins, claim the same messages at the
    // same moment: each is claimed once.
    void twoClerksClaimEachMessageOnce() {
        constexpr int kMessages = 40;
        // Both threads add to these, so they are atomic.
        std::atomic<int> claimed{0}, failures{0};
        // Runs once in each thread and opens its own record there, so the two share no connection.
        // An exception must not leave a thread, so it is only counted here and checked after both
        // have ended.
        auto claimAll = [&](const QString& location) {
            try {
                const auto record = notices::SendRecord::of(location);
                for (int i = 0; i < kMessages; ++i)
                    claimed +=
                        record->beginSend({kSchema, QStringLiteral("S%1").arg(i), QStringLiteral("day"),
                                           QStringLiteral("1446/3/11"), notices::Channel::Mail},
                                          QStringLiteral("p@home.example"), {}, {}, true) >= 0;
            } catch (const notices::RecordError&) {
                ++failures;
            }
        };
        // Both get the same forty keys, S0 to S39, but different logins, so only the server can
        // decide who comes first.
        std::unique_ptr<QThread> first(QThread::create(claimAll, clerkA())),
            second(QThread::create(claimAll, clerkB()));
        first->start();
        second->start();
        // Each thread gets up to two minutes. The counters are read only after both have ended.
        QVERIFY(first->wait(120000) && second->wait(120000));
        QCOMPARE(failures.load(), 0);
        // Eighty attempts must give forty claims: fewer would mean a message that nobody sends,
        // more would mean one sent twice.
        QCOMPARE(claimed.load(), kMessages);
    }

    // Takes the record through its states: none, on, half installed in two ways, on again, and
    // removed. It must stay the last test, as it leaves the database without a record.
    void states() {
        QCOMPARE(data::auditState(data::inSchema(addressFor("postgres", "unaudited", false), kSchema)),
                 data::AuditState::None);
        const qint64 kept = recordCount();
        install(); // twice is harmless
        QCOMPARE(recordCount(), kept);
        // The trigger is still there but doesn't fire, and that must not pass for a record that is
        // on.
        asAdmin(QStringLiteral("alter table st_takhir disable trigger tardel_audit"));
        const data::AuditCheck off = data::auditCheckAt(admin());
        QCOMPARE(off.state, data::AuditState::HalfInstalled);
        // A record that isn't whole must come with a sentence for the clerk.
        QVERIFY(!data::auditSentence(off).isEmpty());
        asAdmin(QStringLiteral("drop trigger tardel_audit on st_takhir"));
        QCOMPARE(data::auditState(admin()), data::AuditState::HalfInstalled);
        install();
        // Asked with a clerk's login, to show that the state can be read without the
        // administrator's rights.
        QCOMPARE(data::auditState(clerkB()), data::AuditState::On);
        // A clerk cannot take it away; its administrator can.
        QVERIFY_THROWS_EXCEPTION(
            copy::CopyError, copy::removeAudit(data::parseServerAddress(clerkA()), [](const QString&) {}));
        // The refused removal must leave everything in place and not take away a part of it.
        QCOMPARE(data::auditState(admin()), data::AuditState::On);
        copy::removeAudit(data::parseServerAddress(admin()), [](const QString&) {});
        // None and not HalfInstalled: nothing of the record may be left behind.
        QCOMPARE(data::auditState(admin()), data::AuditState::None);
        // Without it the clerks write as before.
        QVERIFY(data::recordLatenessAt(clerkA(), {QStringLiteral("3")}, entryOn(7)).isEmpty());
    }
};

// No windows are used, so the tests also run where there is no display.
QTEST_GUILESS_MAIN(TestServerAudit)
#include "tst_server_audit.moc"
