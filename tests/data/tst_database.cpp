/*
 * Runs the database layer from opening to rollback, on SQLite files or on a PostgreSQL server as
 * test::onServer() tells. Tests that need rows build a test::Fixture, fill it through what
 * school() returns, open it as a Database and compare recordset values or a raw dump with expected
 * text. Tests about files skip themselves on the server, while others switch the SQL or the
 * expected result. Failures are expected as DbError, and the tests check its message or its busy
 * flag. The error-text and address tests need no database at all: they feed strings to the data
 * functions.
 */
#include "data/database.h"
#include "data/engine_errors.h"
#include "data/school_files.h"
#include "data/server_address.h"
#include "fixture.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QtTest>
#include <sys/stat.h>

using namespace tardel;
using data::Database;
using data::DbError;

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for its namesake, which then runs once per row with QFETCH reading the columns.
class TestDatabase : public QObject {
    Q_OBJECT

private slots:
    void missingFileIsAnErrorAndNothingIsCreated() {
        if (test::onServer())
            QSKIP("about files");
        // The fixture is left empty on purpose: no school() call, so the path names a file that
        // does not exist.
        test::Fixture f;
        const QString path = f.path(QStringLiteral("m114AREF.mdb"));
        try {
            Database::open(path);
            QFAIL("opened a missing file");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("m114AREF.mdb")), qPrintable(e.message()));
        }
        // SQLite's usual way of opening creates a missing file, so an error alone is not enough;
        // the folder must also be left without a new empty database.
        QVERIFY(!QFile::exists(path));
    }

    void foreignFilesAreRefusedWithTheirReason_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        // The length is given because the content holds NUL bytes: built from the bare literal,
        // the array would end before its first byte. The count is 4 bytes, 15 letters and blanks,
        // then 5 bytes, which makes 24.
        QTest::newRow("jet file") << QByteArray("\x00\x01\x00\x00Standard Jet DB\x00\x01\x00\x00\x00", 24)
                                  << QStringLiteral("SQLite");
        // Long enough to fill SQLite's 100-byte header, so the refusal comes from what the bytes
        // say and not from a short file.
        QTest::newRow("text file") << QByteArray(2048, 'x') << QStringLiteral("not a database");
    }
    void foreignFilesAreRefusedWithTheirReason() {
        if (test::onServer())
            QSKIP("about files");
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        test::Fixture f;
        QFile file(f.path(QStringLiteral("ZIZ3.mdb")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        try {
            // Opening and reading share one try block because SQLite may not look at the header
            // until the first statement; the refusal may come from either call.
            auto db = Database::open(file.fileName());
            db->openTable(QStringLiteral("MAR1"));
            QFAIL("a foreign file was read");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
        // Being refused must also leave the foreign file byte for byte as it was, since it may
        // belong to another program.
        QCOMPARE(f.bytes(QStringLiteral("ZIZ3.mdb")), content);
    }

    // Something other than a file under a school file's name: said in
    // Arabic, at once (a pipe is never opened for reading).
    void notAFileIsNamedForWhatItIs_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder") << "dir" << QStringLiteral("مجلد");
        QTest::newRow("pipe") << "fifo" << QStringLiteral("ليس ملفاً عادياً");
    }
    void notAFileIsNamedForWhatItIs() {
        if (test::onServer())
            QSKIP("about files");
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        test::Fixture f;
        const QString path = f.path(QStringLiteral("raRUVI.mdb"));
        // Nobody ever writes to this pipe, so opening it for reading would block. A mistake here
        // shows as a test that hangs, not as one that fails.
        if (kind == u"dir")
            QVERIFY(QDir().mkpath(path));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        try {
            Database::open(path);
            QFAIL("opened something that is not a file");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(expected), qPrintable(e.message()));
        }
    }

    // The engine's English text keeps its place as the detail; the clerk
    // reads a plain Arabic sentence first.
    void commonEngineFailuresGetAPlainCause_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("cause");
        QTest::newRow("locked") << "database is locked" << QStringLiteral("برنامج آخر يشغل الملف");
        QTest::newRow("not a database")
            << "file is not a database" << QStringLiteral("الملف ليس ملف قاعدة بيانات");
        QTest::newRow("read-only") << "attempt to write a readonly database" << QStringLiteral("للقراءة فقط");
        QTest::newRow("cannot open") << "unable to open database file" << QStringLiteral("تعذر فتح الملف");
        QTest::newRow("disk full") << "database or disk is full" << QStringLiteral("القرص ممتلئ");
        QTest::newRow("table missing") << "no such table: st_takhir" << QStringLiteral("جدول لازم غير موجود");
        QTest::newRow("field missing") << "no such column: week_no" << QStringLiteral("حقل لازم غير موجود");
        // An empty cause means that no plain sentence exists for this text, and plainCause must
        // then return an empty string.
        QTest::newRow("other") << "near \"x\": syntax error" << QString();
        // The server's texts begin with where it was reached; the sentence
        // says what went wrong there.
        QTest::newRow("server: wrong password")
            << "connection to server on socket \"/run/pg/.s.PGSQL.5432\" failed: FATAL:  password "
               "authentication failed "
               "for user \"clerk\""
            << QStringLiteral(
                   "كلمة المرور (في ‎~/.pgpass‎ أو PGPASSWORD) غير صحيحة");
        QTest::newRow("server: no password")
            << "connection to server at \"10.0.0.5\", port 5432 failed: fe_sendauth: no password supplied"
            << QStringLiteral("يطلب الخادم كلمة مرور ولم تُعطَ");
        QTest::newRow("server: no such database")
            << "connection to server on socket \"/run/pg/.s.PGSQL.5432\" failed: FATAL:  database \"tardel\" "
               "does not "
               "exist"
            << QStringLiteral("قاعدة البيانات المذكورة في عنوان الخادم غير موجودة");
        // This text ends in the same "does not exist" as the one before it, so those words alone
        // cannot choose the sentence; "role" or "database" has to decide.
        QTest::newRow("server: no such role")
            << "connection to server at \"10.0.0.5\", port 5432 failed: FATAL:  role \"clerk\" does not exist"
            << QStringLiteral("مستخدم الخادم المذكور في العنوان غير موجود");
        QTest::newRow("server: certificate not trusted")
            << "connection to server at \"10.0.0.5\", port 5432 failed: SSL error: certificate verify failed"
            << QStringLiteral("رفض البرنامج شهادة الخادم");
        QTest::newRow("server: certificate for another name")
            << "connection to server at \"10.0.0.5\", port 5432 failed: server certificate for \"db\" does "
               "not match "
               "host name \"10.0.0.5\""
            << QStringLiteral("رفض البرنامج شهادة الخادم");
        QTest::newRow("server: no TLS there") << "connection to server at \"10.0.0.5\", port 5432 failed: "
                                                 "server does not support SSL, but SSL was required"
                                              << QStringLiteral("الخادم لا يقبل الاتصال المشفر");
        // The whole two-line text is given, line break and tab included, so the phrase must be
        // found inside a longer message.
        QTest::newRow("server: not there")
            << "connection to server on socket \"/run/pg/.s.PGSQL.5432\" failed: No such file or "
               "directory\n\tIs the "
               "server running locally and accepting connections on that socket?"
            << QStringLiteral("تعذر الاتصال بخادم قاعدة البيانات");
        // It begins like the other failed connections but needs its own sentence, so the general
        // "cannot connect" meaning must not take it first.
        QTest::newRow("server: no answer to the connection")
            << "connection to server at \"10.0.0.5\", port 5432 failed: timeout expired"
            << QStringLiteral("لا يجيب خادم قاعدة البيانات");
        // These last three rows, two of them about a closed connection, must all lead to the
        // sentence that isLostConnection is compared with below.
        QTest::newRow("server: lost") << "connection to server was lost" << QStringLiteral("انقطع الاتصال");
        QTest::newRow("server: closed") << "server closed the connection unexpectedly\n\tThis probably means "
                                           "the server terminated abnormally"
                                        << QStringLiteral("انقطع الاتصال");
        QTest::newRow("server: TLS closed")
            << "SSL connection has been closed unexpectedly" << QStringLiteral("انقطع الاتصال");
    }
    // Each row of the failure table is reached by its own phrases: no row
    // before it takes its texts.
    void everyFailurePhraseMeansItsOwnRow() {
        // Walks the program's own table, so a row added there is tested without a change here. A
        // new phrase that an earlier row already matches fails at the kind or the sentence.
        for (const data::EngineFailure& f : data::engineFailures()) {
            // The leading "x " keeps the phrase away from the start of the text, so a match must
            // work in the middle of a message.
            QString text = QStringLiteral("x ") + QString::fromLatin1(f.phrase);
            // The second phrase is optional and null when a row has none. When present, it is
            // added after the first, so the text satisfies both conditions of the row.
            if (f.alsoPhrase)
                text += u' ' + QString::fromLatin1(f.alsoPhrase) + QStringLiteral("x\"");
            const data::FailureMeaning meaning = data::meaningOf(text);
            QVERIFY2(meaning.kind == f.kind, qPrintable(text));
            QCOMPARE(meaning.sentence, QString::fromUtf8(f.sentence));
            // Both helpers must agree with the table in both directions: true for rows of their
            // own kind and false for the rest.
            QCOMPARE(data::isBusyError(text), f.kind == data::FailureKind::Busy);
            QCOMPARE(data::isLostConnection(text), f.kind == data::FailureKind::Lost);
        }
        QVERIFY(data::meaningOf(QStringLiteral("near \"x\": syntax error")).kind == data::FailureKind::None);
    }

    void commonEngineFailuresGetAPlainCause() {
        QFETCH(QString, engine);
        QFETCH(QString, cause);
        const QString plain = data::plainCause(engine);
        // An empty cause needs its own branch: contains() is true for an empty string, so the
        // "other" row would pass with whatever sentence came back.
        QVERIFY2(cause.isEmpty() ? plain.isEmpty() : plain.contains(cause), qPrintable(plain));
        // Of the texts in the table, the "locked" row alone may count as busy; a full disk or a
        // read-only file must not.
        QCOMPARE(data::isBusyError(engine), engine == u"database is locked");
        // What counts as a lost connection is also said as one.
        QCOMPARE(data::isLostConnection(engine), plain.startsWith(QStringLiteral("انقطع الاتصال")));
    }

    // The parameters of an address an office may need reach the client
    // library, quoted as it reads them; any other is refused by name, and
    // a password nowhere, without ever being repeated.
    void serverAddressParameters_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("refusal"); // empty: accepted
        QTest::addColumn<QString>("option");  // in the connection options
        // The option column is empty because the port is not looked for in the option string; it
        // is checked in the parsed address instead.
        QTest::newRow("port") << "postgresql://clerk@db/tardel?port=6543" << QString() << QString();
        QTest::newRow("sslmode") << "postgresql://clerk@db/tardel?sslmode=require" << QString()
                                 << "sslmode='require'";
        // Percent encoding is undone before quoting: office%20ca.crt in the address becomes
        // 'office ca.crt' with a real blank.
        QTest::newRow("certificates")
            << "postgresql://clerk@db/tardel?sslmode=verify-full&sslrootcert=/etc/ssl/"
               "office%20ca.crt&sslcert=c.crt&sslkey=c.key"
            << QString() << "sslrootcert='/etc/ssl/office ca.crt';sslcert='c.crt';sslkey='c.key'";
        // Decoded, the value is -c search_path='a\b'. Inside the single quotes of the option, each
        // quote and each backslash gets a backslash in front, giving \'a\\b\'; the C++ literal
        // doubles the backslashes once more.
        QTest::newRow("options with a quote and a backslash")
            << "postgresql://clerk@db/tardel?options=-c%20search_path%3D%27a%5Cb%27" << QString()
            << "options='-c search_path=\\'a\\\\b\\''";
        QTest::newRow("application name") << "postgresql://clerk@db/tardel?application_name=office%202"
                                          << QString() << "application_name='office 2'";
        // An address may ask for 600 seconds but the options carry 30. The semicolon in the
        // expected text marks the end of the number, so 300 would not pass for 30.
        QTest::newRow("connect timeout held to the limit")
            << "postgresql://clerk@db/tardel?connect_timeout=600" << QString() << "connect_timeout=30;";
        QTest::newRow("password as a parameter") << "postgresql://clerk@db/tardel?password=hunter2"
                                                 << QStringLiteral("لا تكتب كلمة المرور") << QString();
        QTest::newRow("password in the user part")
            << "postgresql://clerk:hunter2@db/tardel" << QStringLiteral("لا تكتب كلمة المرور") << QString();
        // Refusals of a parameter give its name between « and », which lets the test tell one
        // refusal from another.
        QTest::newRow("unknown parameter") << "postgresql://clerk@db/tardel?gssencmode=disable"
                                           << QStringLiteral("«gssencmode»") << QString();
        // %3B decodes to a semicolon, which separates options in Qt's connection string: a;port=1
        // could otherwise smuggle in a second option.
        QTest::newRow("semicolon in a value") << "postgresql://clerk@db/tardel?application_name=a%3Bport%3D1"
                                              << QStringLiteral("«application_name»") << QString();
        // %00 decodes to a NUL, which ends a C string, so the client library would see the path
        // "a" instead of the one written.
        QTest::newRow("NUL in a value")
            << "postgresql://clerk@db/tardel?sslkey=a%00b" << QStringLiteral("«sslkey»") << QString();
        QTest::newRow("unknown sslmode")
            << "postgresql://clerk@db/tardel?sslmode=maybe" << QStringLiteral("«sslmode»") << QString();
        // With the same parameter given twice neither value is preferred; the address is refused.
        QTest::newRow("port twice") << "postgresql://clerk@db/tardel?port=1&port=2"
                                    << QStringLiteral("«port»") << QString();
    }
    void serverAddressParameters() {
        QFETCH(QString, address);
        QFETCH(QString, refusal);
        QFETCH(QString, option);
        try {
            const data::ServerAddress parsed = data::parseServerAddress(address);
            // Reached only if parsing did not throw, so a row that names a refusal has already
            // failed here.
            QVERIFY2(refusal.isEmpty(), "an address that must be refused was taken");
            // The second argument is the program's own time limit, the same one that holds the
            // connect_timeout row to 30.
            const QString options = data::connectOptions(parsed, data::serverTimeLimitSeconds());
            QVERIFY2(options.contains(option), qPrintable(options));
            // The other address containing "port=" is the one that gives it twice, and it throws
            // while being parsed, so 6543 is the only port that can arrive here.
            if (address.contains(u"port="))
                QCOMPARE(parsed.port, 6543);
        } catch (const DbError& e) {
            // An accepted address that throws fails as well: its refusal is empty, so the first
            // half of the condition is false.
            QVERIFY2(!refusal.isEmpty() && e.message().contains(refusal), qPrintable(e.message()));
            // hunter2 is the password in both password rows. The message may say that a password
            // was found, but never what it was.
            QVERIFY2(!e.message().contains(u"hunter2"), qPrintable(e.message()));
        }
    }

    // A certificate named in the address that is a pipe (or any other
    // file that is not a regular one) would hold the client library for
    // ever on reading it: it is refused before any connection is tried.
    // Messages name the address as written, without the schema the program
    // adds to it.
    void aCertificateThatIsNotAFileIsRefused() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("root.crt"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The path is percent-encoded because it becomes a query value. The host ends in .invalid,
        // a reserved name that does not resolve, so a connection attempt would bring a different
        // error from the one expected.
        const QString address = data::inSchema(
            QStringLiteral("postgresql://clerk@db.invalid/tardel?sslmode=verify-full&sslrootcert=") +
                QString::fromLatin1(QUrl::toPercentEncoding(fifo)),
            QStringLiteral("m114aref"));
        try {
            Database::open(address);
            QFAIL("a pipe was taken as the certificate");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("ليس ملفاً عادياً")), qPrintable(e.message()));
        }
        // The schema is carried after '#', so the shown address must have neither that sign nor
        // the schema name, while user, host and database stay readable.
        const QString shown = data::displayPath(address);
        QVERIFY2(!shown.contains(u'#') && !shown.contains(QStringLiteral("m114aref")) &&
                     shown.contains(QStringLiteral("postgresql://clerk@db.invalid/tardel")),
                 qPrintable(shown));
    }

    // A schema name travels in the address's fragment whatever it holds.
    void schemaNamesSurviveTheAddress_data() {
        QTest::addColumn<QString>("schema");
        QTest::newRow("plain") << "m114aref";
        QTest::newRow("quote") << "mq\"xaref";
        // Each of these signs means something in an address: '#' begins the fragment and %2a would
        // decode to '*'. Without encoding, the name would come back as a different one.
        QTest::newRow("hash, percent and blank") << "m#1 %2aref";
        QTest::newRow("arabic") << QStringLiteral("mمدرسةaref");
    }
    void schemaNamesSurviveTheAddress() {
        QFETCH(QString, schema);
        // The address already ends in #public, so inSchema must replace that fragment; were the
        // new name added behind it, the parsed schema would not be equal.
        const QString address =
            data::inSchema(QStringLiteral("postgresql://clerk@db/tardel?sslmode=require#public"), schema);
        const data::ServerAddress parsed = data::parseServerAddress(address);
        QCOMPARE(parsed.schema, schema);
        QCOMPARE(parsed.database, QStringLiteral("tardel"));
    }

    // A table recordset knows its full count at once, while a dynaset counts only after moveLast()
    // has walked to the end. Code that needs the number of rows must move last first.
    void recordCountFollowsTheRecordsetKind() {
        test::Fixture f;
        {
            // The inner block lets go of w before the file is opened again for reading.
            auto w = f.school();
            w->addGrades({{1, QStringLiteral("a")}, {2, QStringLiteral("b")}, {3, QStringLiteral("c")}});
        }
        auto db = f.open(QStringLiteral("raRUVI.mdb"));
        auto table = db->openTable(QStringLiteral("st_sofoof"));
        QCOMPARE(table.recordCount(), 3);

        // The statement keeps its leading and trailing blanks, which must not matter to
        // openDynaset.
        auto dyn = db->openDynaset({QStringLiteral(" select * from st_sofoof "), {}});
        QCOMPARE(dyn.recordCount(), 1); // non-zero, but not yet the full count
        dyn.moveLast();
        QCOMPARE(dyn.recordCount(), 3);
        // Counting with moveLast() leaves the last row current, so the loop has to go back to the
        // first or it would collect only "c".
        dyn.moveFirst();
        QStringList names;
        while (!dyn.eof()) {
            names << dyn.field(QStringLiteral("safname")).toString();
            dyn.moveNext();
        }
        QCOMPARE(names, (QStringList{"a", "b", "c"}));
        // The loop ended past the last row; moving further is an error and not a silent no-op.
        QVERIFY_THROWS_EXCEPTION(DbError, dyn.moveNext());

        // No rows means a count of 0 and eof() true straight after opening. There is no current
        // row, so reading a field throws.
        auto empty = db->openDynaset({QStringLiteral(" select * from st_sofoof where alsaf=9 "), {}});
        QCOMPARE(empty.recordCount(), 0);
        QVERIFY(empty.eof());
        QVERIFY_THROWS_EXCEPTION(DbError, empty.field(QStringLiteral("safname")));
    }

    // Values arrive mostly as text and take the type of their column: "05" becomes the number 5 in
    // a number column, while "0042" keeps its zeros in a text column.
    void valuesAreConvertedToTheColumnType() {
        test::Fixture f;
        f.school();
        auto db = f.open(QStringLiteral("raRUVI.mdb"));
        auto rs = db->openTable(QStringLiteral("st_takhir"));
        rs.addNew();
        rs.setField(QStringLiteral("numberh"), QStringLiteral("0042"));
        rs.setField(QStringLiteral("date1_d"), QStringLiteral("05"));
        rs.setField(QStringLiteral("mosalsal"), 3.0);
        // Null and the empty string are set side by side because they must stay different: the
        // dump shows NULL for term and nothing between the bars for alsabab.
        rs.setField(QStringLiteral("term"), QVariant());
        rs.setField(QStringLiteral("alsabab"), QString(""));
        // Time and date are run together without a blank: 1:30:00 followed by 1900-01-01, stored
        // as 1900-01-01 01:30:00.
        rs.setField(QStringLiteral("almodah"), QStringLiteral("1:30:001900-01-01"));
        rs.update();
        // The lambda makes one expression of two calls. "x5" is no number, so it is refused, and
        // as update() is not reached the dump below still shows a single row.
        QVERIFY_THROWS_EXCEPTION(DbError, [&] {
            rs.addNew();
            rs.setField(QStringLiteral("date1_m"), QStringLiteral("x5"));
        }());

        // PostgreSQL has no typeof(), so there the type is tested in the where clause and the word
        // 'integer' is printed as a constant. A column of another type would give no row, and the
        // comparison would fail all the same.
        QCOMPARE(
            f.dump(
                QStringLiteral("raRUVI.mdb"),
                test::onServer()
                    ? QStringLiteral(
                          "select numberh, 'integer', date1_d, term, alsabab, almodah from st_takhir "
                          "where pg_typeof(date1_d) = 'bigint'::regtype")
                    : QStringLiteral(
                          "select numberh, typeof(date1_d), date1_d, term, alsabab, almodah from st_takhir")),
            QStringLiteral("0042|integer|5|NULL||1900-01-01 01:30:00"));

        auto back = db->openDynaset({QStringLiteral(" select * from st_takhir "), {}});
        QCOMPARE(back.field(QStringLiteral("date1_d")), QVariant(qint64(5)));
        QVERIFY(back.field(QStringLiteral("term")).isNull());
        const QVariant reason = back.field(QStringLiteral("alsabab"));
        QVERIFY(!reason.isNull());
        QCOMPARE(reason.toString(), QString());
        // The stored text carries no time zone; it is read as UTC, so the result does not depend
        // on where the test runs.
        QCOMPARE(back.field(QStringLiteral("almodah")).toDateTime(),
                 QDateTime(QDate(1900, 1, 1), QTime(1, 30), Qt::UTC));
        QCOMPARE(back.field(QStringLiteral("numberh")).toString(), QStringLiteral("0042"));
        QVERIFY_THROWS_EXCEPTION(DbError, back.field(QStringLiteral("no_such_field")));
    }

    // With three equal rows a where clause on the values could not tell them apart, so edit and
    // remove must address the row by its identity. The second row is changed, the third deleted
    // and the first left alone.
    void editAndDeleteReachExactlyTheCurrentRow() {
        test::Fixture f;
        {
            auto w = f.school();
            schema::Lateness r;
            r.studentNumber = QStringLiteral("7");
            r.mosalsal = 1.0;
            w->addLateness({r, r, r}); // three identical rows
        }
        auto db = f.open(QStringLiteral("raRUVI.mdb"));
        auto rs = db->openDynaset(
            {QStringLiteral(" select * from st_takhir where numberh=? "), {QStringLiteral("7")}});
        rs.moveNext();
        rs.edit();
        rs.setField(QStringLiteral("mosalsal"), 2.0);
        rs.update();
        rs.moveNext();
        rs.remove();
        // After remove() the deleted row is still the position but has no values; the caller must
        // move before reading again. Here moveNext() finds the end, since the third row was the
        // last.
        QVERIFY_THROWS_EXCEPTION(DbError, rs.field(QStringLiteral("mosalsal")));
        rs.moveNext();
        QVERIFY(rs.eof());
        // On the server the changed row is a new row version, after the three.
        QCOMPARE(f.dump(QStringLiteral("raRUVI.mdb"),
                        QStringLiteral("select rowid, mosalsal from st_takhir order by rowid")),
                 test::onServer() ? QStringLiteral("1|1\n4|2") : QStringLiteral("1|1\n2|2"));
    }

    void aStudentNumberNeverChangesTheStatement() {
        test::Fixture f;
        {
            auto w = f.school();
            schema::Lateness r;
            r.studentNumber = QStringLiteral("1");
            w->addLateness({r});
        }
        auto db = f.open(QStringLiteral("raRUVI.mdb"));
        // The number is bound as a value, so its quotes are plain characters and no student
        // matches. Pasted between quotes, the same text would read numberh='1' OR '1'='1' and
        // return the stored row.
        auto rs = db->openDynaset(
            {QStringLiteral(" select * from st_takhir where numberh=? ;"), {QStringLiteral("1' OR '1'='1")}});
        QCOMPARE(rs.recordCount(), 0);
    }

    // The row is written inside a Transaction that is never committed. While it is open a second
    // writer must be turned away; once it goes out of scope the table must be empty again.
    void aTransactionIsAllOrNothingAndHoldsTheWriteLock() {
        test::Fixture f;
        f.school();
        const QString path = f.location(QStringLiteral("raRUVI.mdb"));
        auto db = Database::open(path);
        {
            data::Transaction t(*db);
            auto rs = db->openTable(QStringLiteral("st_takhir"));
            rs.addNew();
            rs.setField(QStringLiteral("numberh"), QStringLiteral("1"));
            rs.update();

            // A second program cannot start writing meanwhile.
            if (test::onServer()) {
                // One short wait of 50 ms and no time for further tries, so the second writer
                // gives up quickly.
                Database::setLockWaits({50, 0});
                // The waits are static and shared by later tests. The guard puts the defaults back
                // even when a failed check leaves the slot early.
                const auto restore = qScopeGuard([] { Database::setLockWaits({}); });
                auto other = Database::open(path);
                try {
                    other->begin();
                    QFAIL("a second writer took the lock");
                } catch (const DbError& e) {
                    QVERIFY2(e.busy(), qPrintable(e.message()));
                }
            } else {
                // The second program is played by a bare Qt connection under its own name, so the
                // lock is seen from outside the Database class.
                QSqlDatabase other =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
                other.setDatabaseName(path);
                // Without waiting time the locked file answers at once. BEGIN IMMEDIATE asks for
                // the write lock straight away, where a plain BEGIN would succeed and only fail at
                // the first write.
                other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
                QVERIFY(other.open());
                QSqlQuery q(other);
                QVERIFY(!q.exec(QStringLiteral("BEGIN IMMEDIATE")));
                QVERIFY(q.lastError().databaseText().contains(QStringLiteral("locked")));
                other.close();
            }
            // no commit: the guard rolls back
        }
        // Done after the block because Qt wants every QSqlDatabase and QSqlQuery copy gone before
        // a connection is removed. On the server no such name was added, and the call does
        // nothing.
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QCOMPARE(f.dump(QStringLiteral("raRUVI.mdb"), QStringLiteral("select count(*) from st_takhir")),
                 QStringLiteral("0"));
    }

    void filesWithMoreOrFewerColumns() {
        test::Fixture f;
        {
            // The second argument gives this school file the extra column notes, which no row
            // fills, so it must read as null and not be an unknown field.
            auto w = f.school(QStringLiteral("raRUVI.mdb"), true);
            w->addGrades({{1, QStringLiteral("a")}});
        }
        auto db = f.open(QStringLiteral("raRUVI.mdb"));
        auto rs = db->openTable(QStringLiteral("st_sofoof"));
        QCOMPARE(rs.field(QStringLiteral("safname")).toString(), QStringLiteral("a"));
        QVERIFY(rs.field(QStringLiteral("notes")).isNull());
        // A missing table is reported when it is opened, not at the first read.
        QVERIFY_THROWS_EXCEPTION(DbError, db->openTable(QStringLiteral("no_table")));
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
