// Damaged and unexpected files, and bad input: the clerk gets a clear
// message, the program keeps running, and nothing on disk changes.
#include "../main_screen/harness.h"
#include "data/database.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <unistd.h>

using namespace tardel;
using namespace tardel::test;
using End = main_screen::MainWindow::StartupEnd;

namespace {

// Path of the school database within the fixture. The tests pass it to f.path, f.bytes and f.dump.
const QString kFile = QStringLiteral("raRUVI.mdb");

// Replaces the whole content of the file, since WriteOnly truncates it on opening. A failure to
// open aborts the run, as a test going on with an undamaged file would prove nothing.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

// Makes a file unwritable even for root where the file system allows it.
bool makeReadOnly(const QString& path, bool on) {
    QFile::setPermissions(path,
                          on ? QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther
                             : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // Root ignores permission bits, so the mode set above is enough only for other users.
    if (::geteuid() != 0)
        return true;
    // The immutable attribute stops root as well. execute gives the exit code of chattr, or a
    // negative value if it cannot be started, so anything but 0 means the file system or the
    // environment refused.
    return QProcess::execute(QStringLiteral("chattr"),
                             {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
}

} // namespace

// Each test fills a Fixture with database files, starts the main window on them through Harness,
// works the controls by name, then checks the messages caught in h.fake and the content on disk.
class TestDamagedFiles : public QObject {
    Q_OBJECT

private slots:
    // The damage tag selects a branch in the test below, so a new row needs a branch there too.
    void brokenFilesAreReportedAndLeftAlone_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message"); // a part of the message the clerk sees
        QTest::newRow("shared file is not a database") << "shared-text"
                                                       << "ZIZ3.mdb";
        QTest::newRow("shared file is a Jet file") << "shared-jet"
                                                   << "SQLite";
        QTest::newRow("school file truncated") << "school-truncated"
                                               << "raRUVI.mdb";
        QTest::newRow("school file overwritten in the middle") << "school-corrupt"
                                                               << "raRUVI.mdb";
        QTest::newRow("missing column") << "missing-column"
                                        << "name4";
        QTest::newRow("missing table") << "missing-table"
                                       << "st_fosool";
    }
    void brokenFilesAreReportedAndLeftAlone() {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        Fixture f;
        f.shared({});
        {
            // The block drops this handle before the file is damaged as raw bytes further down.
            auto w = standardSchool(f);
            std::vector<schema::Lateness> rows;
            // The rows make the file far larger than 4096 bytes: 400 reasons of 200 two-byte
            // letters are 160,000 bytes. The remainders keep dates valid, with months 1 to 12 and
            // days 1 to 28; i = 399 gives month 4, day 8.
            for (int i = 0; i < 400; ++i)
                rows.push_back(latenessRow("S1", i + 1, 1446, 1 + i % 12, 1 + i % 28, 10, 1, 1, 1.0,
                                           QString(200, QChar(u'س'))));
            w->addLateness(rows);
            if (damage == "missing-column") {
                // The table is rebuilt from a column list without name4. The old table must go
                // before the copy can take its name.
                w->exec("CREATE TABLE st2 AS SELECT numberh, name1, name2, name3, alsaf, alfasel FROM "
                        "st_student");
                w->exec("DROP TABLE st_student");
                w->exec("ALTER TABLE st2 RENAME TO st_student");
            } else if (damage == "missing-table") {
                w->exec("DROP TABLE st_fosool");
            }
        }
        if (damage == "shared-text")
            writeBytes(f.path("ZIZ3.mdb"), QByteArray(4096, 'x'));
        // The explicit length 20 keeps the zero bytes; without it the text would end at the first
        // one, leaving it empty.
        if (damage == "shared-jet")
            writeBytes(f.path("ZIZ3.mdb"),
                       QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2000, '\0'));
        if (damage == "school-truncated") {
            const QByteArray whole = f.bytes(kFile);
            writeBytes(f.path(kFile), whole.left(whole.size() / 3));
        }
        if (damage == "school-corrupt") {
            QByteArray whole = f.bytes(kFile);
            // Starting at 4096 leaves the SQLite header whole, so the file still looks like a
            // database. From there each seventh byte becomes the low eight bits of i * 31: 0 at
            // 4096, 217 at 4103.
            for (int i = 4096; i < whole.size(); i += 7)
                whole[i] = char(i * 31);
            writeBytes(f.path(kFile), whole);
        }
        // Both copies are taken after the damage and before the start, so the comparisons at the
        // end detect any write by the program.
        const QByteArray shared = f.bytes("ZIZ3.mdb");
        const QByteArray school = f.bytes(kFile);

        Harness h(f);
        const End end = h.start();
        if (end == End::Complete) {
            // Damage deep in the file shows when the rows are read.
            h.get<QCheckBox>("Check2")->setChecked(true);
            h.type("Text1(1)", "5");
        }
        // This check comes first because constFirst needs a list that is not empty.
        QVERIFY2(!h.fake.messages.isEmpty(), qPrintable(damage));
        QVERIFY2(h.fake.messages.constFirst().contains(message), qPrintable(h.fake.messages.constFirst()));
        QCOMPARE(h.fake.titles.constFirst(), QStringLiteral("خطأ"));
        QCOMPARE(h.fake.quits, 0);
        QCOMPARE(f.bytes("ZIZ3.mdb"), shared);
        QCOMPARE(f.bytes(kFile), school);
    }

    void aReadOnlyFileRefusesRecording() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        // The file is locked only after a complete start, so the refusal comes from recording and
        // not from opening.
        if (!makeReadOnly(f.path(kFile), true))
            QSKIP("this file system cannot make a file read-only for root");
        const QByteArray before = f.bytes(kFile);
        h.check("List7", 0);
        h.get<QPushButton>("Command1")->click();
        // Write access is restored before the checks, because a failed check leaves the function
        // at once and the file would stay immutable.
        makeReadOnly(f.path(kFile), false);
        QCOMPARE(h.fake.messages.size(), 1);
        QVERIFY2(h.fake.messages[0].contains(QStringLiteral("للقراءة فقط")), qPrintable(h.fake.messages[0]));
        QCOMPARE(h.list("List7")->count(), 2);
        QCOMPARE(h.list("List5")->count(), 0);
        QCOMPARE(f.bytes(kFile), before);
    }

    void aFileLockedByAnotherWriterIsReportedAfterTheWait() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        {
            // A named connection leaves the default one alone. The block destroys both it and its
            // query before removeDatabase, which needs them gone.
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(f.path(kFile));
            QVERIFY(other.open());
            QSqlQuery q(other);
            // IMMEDIATE takes the write lock now rather than at the first change.
            QVERIFY(q.exec("BEGIN IMMEDIATE"));
            QVERIFY(q.exec("INSERT INTO st_takhir (numberh) VALUES ('other')"));
            h.check("List7", 0);
            h.get<QPushButton>("Command1")->click(); // waits for the busy timeout
            QCOMPARE(h.fake.messages.size(), 1);
            QVERIFY2(h.fake.messages[0].contains("locked"), qPrintable(h.fake.messages[0]));
            QCOMPARE(h.list("List5")->count(), 0);
            // Rolling back frees the lock and discards the row 'other', so the count of 1 at the
            // end is the clerk's own record.
            QVERIFY(q.exec("ROLLBACK"));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        // Once the other writer is gone the same press works.
        h.get<QPushButton>("Command1")->click();
        // Still the one message from the first press. Nothing was ticked again, so the refused
        // press must have kept the selection.
        QCOMPARE(h.fake.messages.size(), 1);
        QCOMPARE(f.dump(kFile, "select count(*) from st_takhir"), QStringLiteral("1"));
    }

    void unusualStudentNumbersAndLongReasons() {
        Fixture f;
        f.shared({});
        // Quotes, SQL text, outer blanks and non-Latin digits must all be stored unchanged.
        const QStringList numbers = {"O'Neil", "١٢٣", " 7 ", "1' OR '1'='1", "x\"; DROP TABLE st_takhir; --"};
        {
            auto w = f.school();
            w->addGrades({{1, QStringLiteral("الأول")}});
            w->addSections({{1, 1, QStringLiteral("أ")}});
            std::vector<schema::Student> students;
            for (int i = 0; i < numbers.size(); ++i)
                students.push_back(
                    student(numbers[i], QStringLiteral("طالب%1").arg(i), "علي", "فهد", "الحربي"));
            w->addStudents(students);
        }
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QString reason = QStringLiteral("سبب 'طويل' \"جداً\"\nسطر ثان; ");
        while (reason.size() < 10000)
            reason += QStringLiteral("تأخر الحافلة ");
        h.get<QComboBox>("Combo3(4)")->setEditText(reason);
        for (int row = 0; row < numbers.size(); ++row)
            h.check("List7", row);
        h.get<QPushButton>("Command1")->click();
        QVERIFY(h.fake.messages.isEmpty());
        QCOMPARE(h.list("List5")->count(), numbers.size());
        auto db = data::Database::open(f.path(kFile));
        // Read through a separate connection, so the rows come from the file and not from the
        // window.
        const auto rows =
            db->queryRows({"select numberh, alsabab, mosalsal from st_takhir order by numberh", {}});
        QCOMPARE(int(rows.size()), numbers.size());
        QStringList stored;
        for (const auto& r : rows) {
            stored << r.value(0).toString();
            QCOMPARE(r.value(1).toString(), reason);
            // All five rows expect 1, not 1 to 5, although one press records them together.
            QCOMPARE(r.value(2).toInt(), 1);
        }
        QStringList sorted = numbers;
        // The query must return this same order: " 7 ", "1' OR…", "O'Neil", "x…", then the Arabic
        // digits.
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(stored, sorted);

        // The report of each reads back its own row; clearing all empties the table.
        h.type("Text1(0)", "10");
        QCOMPARE(h.list("List5")->count(), numbers.size());
        for (int row = 0; row < numbers.size(); ++row)
            h.check("List5", row);
        h.get<QPushButton>("Command2")->click();
        QVERIFY(h.fake.messages.isEmpty());
        // A number that failed to match its own row would leave that row behind.
        QCOMPARE(f.dump(kFile, "select count(*) from st_takhir"), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestDamagedFiles)
#include "tst_damaged_files.moc"
