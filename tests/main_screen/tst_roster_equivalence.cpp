// The roster split asks one statement for the late students of the whole
// roster; it must find exactly the students the per-student statement finds.
#include "data/database.h"
#include "data/date_index.h"
#include "data/lateness_writes.h"
#include "data/sql_texts.h"
#include "harness.h"
#include "lateness/school_session.h"

#include <QFile>
#include <QSet>

using namespace tardel;
using namespace tardel::test;

// Each slot builds its own Fixture, so no database file is carried from one slot to the next and
// the slots can run in any order. The expected students come either from per-student statements on
// a separate connection or from sets written out by hand, so the window's answer is never compared
// with itself.
class TestRosterEquivalence : public QObject {
    Q_OBJECT

private slots:
    // For each date, the students in List5 are compared as a set of numbers with those for whom
    // the per-student query returns at least one row. The stored rows are chosen to be awkward
    // (quotes, blanks, leading zeros, odd column values), because there two differently written
    // statements are most likely to disagree.
    void oneStatementFindsWhatPerStudentStatementsFind() {
        Fixture f;
        f.shared({});
        {
            auto w = f.school();
            w->addGrades({{1, QStringLiteral("الأول")}});
            w->addSections({{1, 1, QStringLiteral("أ")}});
            w->addStudents({
                student("1", "سعد", "علي", "فهد", "الحربي"),
                student("O'Neil", "سعد", "علي", "فهد", "الحربي"), // shared name, quote in the number
                student("1' OR '1'='1", "بدر", "علي", QVariant(), QVariant()),
                student("٤٥", "حمد", "علي", "فهد", QVariant()), // Arabic digits
                student(" 7", "زياد", "علي", "فهد", "الحربي"),  // a blank in the number
                student("7", "صالح", "علي", "فهد", "الحربي"),
                student("007", "عمر", "علي", "فهد", "الحربي"),
            });
            std::vector<schema::Lateness> rows;
            // "8" has lateness rows but no student, so a statement that reads late numbers without
            // matching them to the roster would bring in a stranger.
            for (const char* n : {"1", "O'Neil", "1' OR '1'='1", "٤٥", " 7", "7", "007", "8"}) {
                // neighbouring dates, a month end and a year end
                const QString number = QString::fromUtf8(n);
                // The length counts UTF-16 units after fromUtf8, so "٤٥" has length 2, not its 4
                // bytes. Length 1 gives day 10, length 2 gives day 11, and lengths 3, 6 and 12
                // give day 9: "7" is late on the 10th, " 7" on the 11th and "007" on the 9th, so
                // mixing up these three numbers shows as a difference.
                rows.push_back(latenessRow(number, 1, 1446, 3, (number.size() % 3) + 9));
                rows.push_back(latenessRow(number, 2, 1446, 2, 30));
                // Odd lengths fall on 29/12/1445 and even ones on 30/12/1445, so "7" and " 7" are
                // kept apart on this date too.
                rows.push_back(latenessRow(number, 3, 1445, 12, number.size() % 2 ? 29 : 30));
            }
            // "7" now has two rows on 10/3/1446. The student must still appear once, which the
            // count after the set comparison checks.
            rows.push_back(latenessRow("7", 4, 1446, 3, 10));
            w->addLateness(rows);
            // Date parts stored in other forms than integers.
            w->exec(
                "INSERT INTO st_takhir (numberh, date1_d, date1_m, date1_y) VALUES ('007', 10.0, 3, 1446)");
            // A day that is no number, and after it a row whose student number is NULL. A NULL
            // equals no number in SQL, so that row must not add anyone on 11/3/1446.
            w->exec("INSERT INTO st_takhir (numberh, date1_d, date1_m, date1_y) VALUES ('1', 'x', 3, 1446)");
            w->exec("INSERT INTO st_takhir (numberh, date1_d, date1_m, date1_y) VALUES (NULL, 11, 3, 1446)");
        }
        Harness h(f);
        QCOMPARE(h.start(), main_screen::MainWindow::StartupEnd::Complete);
        auto db = data::Database::open(f.path("raRUVI.mdb"));

        // Each entry is day, month, year. By the rows stored above, seven of the nine dates have
        // late students; 1/3/1446 and the entry with an empty day have none. "010" and "03" are
        // read as 10 and 3, so the last entry must find the same students as the first.
        const QList<QStringList> dates = {{"10", "3", "1446"},  {"9", "3", "1446"}, {"11", "3", "1446"},
                                          {"30", "2", "1446"},  {"1", "3", "1446"}, {"29", "12", "1445"},
                                          {"30", "12", "1445"}, {"", "3", "1446"},  {"010", "03", "1446"}};
        int nonEmpty = 0;
        for (const QStringList& d : dates) {
            // Between these three calls the window holds a mixture of the old and the new date, so
            // List5 may only be read after the last one.
            h.get<QLineEdit>("Text1(0)")->setText(d[0]);
            h.get<QLineEdit>("Text1(1)")->setText(d[1]);
            h.get<QLineEdit>("Text1(2)")->setText(d[2]);
            QSet<QString> fast;
            // The key of a List5 row is an index into roster().numbers. The displayed text would
            // not do, since "1" and "O'Neil" have the same name.
            for (int i = 0; i < h.list("List5")->count(); ++i)
                fast.insert(h.w->roster().numbers[h.list("List5")->keyAt(i)]);
            QSet<QString> literal;
            for (const QString& n : h.w->roster().numbers) {
                // dateOfFields takes year, month, day, while d holds the day first, hence the
                // reversed indexes. The number goes into the query as it stands, and a value such
                // as 1' OR '1'='1 must be compared as one piece of text; read as a condition it
                // would find rows for everybody.
                data::Recordset rs = db->openDynaset(
                    data::studentRowsOnDateQuery(n, lateness::dateOfFields(d[2], d[1], d[0])));
                if (rs.recordCount() > 0)
                    literal.insert(n);
            }
            QCOMPARE(fast, literal);
            // The sets hide duplicates, so the row counts are checked as well: the seven students
            // must be split between the two lists, none missing and none listed twice.
            QCOMPARE(h.list("List5")->count() + h.list("List7")->count(), 7);
            nonEmpty += !literal.isEmpty();
        }
        // Without this, a fixture whose rows matched nothing would pass, because two empty sets
        // are equal.
        QVERIFY(nonEmpty >= 6); // the dates above do find students
    }

    // The window stays open while its file is changed from outside, first by a second connection
    // and then by replacing the whole file. An answer remembered from before either change would
    // name the wrong student.
    void changesByAnotherProgramAreSeenAtOnce() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), main_screen::MainWindow::StartupEnd::Complete);
        QCOMPARE(h.list("List5")->count(), 0);
        {
            schema::Writer other(f.path("raRUVI.mdb")); // another program's connection
            other.addLateness({latenessRow("S1", 1, 1446, 3, 10)});
        }
        // Only the day is typed; month and year keep their start-up values, which must already be
        // 3 and 1446 for the new row to be found.
        h.type("Text1(0)", "10");
        QCOMPARE(h.items("List5"), QStringList{kAhmad});

        // The file replaced by another one with the same name.
        Fixture g;
        {
            auto w = standardSchool(g);
            w->addLateness({latenessRow("S2", 1, 1446, 3, 10)});
        }
        // QFile::copy does not overwrite an existing file, so the old one has to be removed first.
        QVERIFY(QFile::remove(f.path("raRUVI.mdb")));
        QVERIFY(QFile::copy(g.path("raRUVI.mdb"), f.path("raRUVI.mdb")));
        // The same day is typed again, so unchanged text must not lead to an old answer: the first
        // file had S1 on this date, the new one has S2.
        h.type("Text1(0)", "10");
        QCOMPARE(h.items("List5"), QStringList{kKhalid});
    }

    // After another program's change the answer comes from the table while
    // the index is read again in the background; this program's own
    // recording made meanwhile is neither lost nor doubled, and the index
    // serves again once it caught up.
    void theIndexCatchesUpWithoutLosingOwnWrites() {
        Fixture f;
        {
            auto w = standardSchool(f);
            // Enough other rows that the background reading is still going
            // when this program records.
            std::vector<schema::Lateness> rows{latenessRow("S1", 1, 1446, 3, 10)};
            // i / 300 gives the years 1300 to 1399, i / 30 % 10 the months 1 to 10 and i % 30 the
            // days 1 to 30; i = 29999 gives 30/10/1399. None of these rows touches 10/3/1446, so
            // S4 must never be among the late students below.
            for (int i = 0; i < 30000; ++i)
                rows.push_back(
                    latenessRow("S4", i + 1, 1300 + i / 300, 1 + i / 30 % 10, 1 + i % 30)); // before 1400
            w->addLateness(rows);
        }
        const QString path = f.path("raRUVI.mdb");
        const QStringList everyone{"S1", "S2", "S3", "S4"};
        auto db = data::Database::open(path);
        QCOMPARE(data::lateStudentsOn(*db, everyone, dates::HijriDate{1446, 3, 10}), QSet<QString>({"S1"}));
        {
            schema::Writer other(path);
            other.addLateness({latenessRow("S2", 1, 1446, 3, 10)});
        }
        QCOMPARE(data::lateStudentsOn(*db, everyone, dates::HijriDate{1446, 3, 10}),
                 QSet<QString>({"S1", "S2"}));
        // The recording gets the path and not db, yet later lookups through db must include S3. A
        // DbError is turned into a failure that shows its message.
        try {
            data::recordLatenessAt(path, {"S3"}, entryOn(10));
        } catch (const data::DbError& e) {
            QFAIL(qPrintable(e.message()));
        }

        // Lookups until one is answered from memory alone.
        QStringList sent;
        // The observer writes to sent by reference. The guard is declared after sent and so is
        // destroyed before it, which takes the observer away in time even when a QCOMPARE returns
        // early.
        data::setStatementObserver([&sent](const QString&, const QString& sql) { sent << sql; });
        const auto stopWatching = qScopeGuard([] { data::setStatementObserver({}); });
        bool fromMemory = false;
        // At most 500 tries with 10 ms between them, so about five seconds of waiting in all. Each
        // try also checks the answer, so the change from table to memory must not show a wrong set
        // even once.
        for (int i = 0; i < 500 && !fromMemory; ++i) {
            sent.clear();
            QCOMPARE(data::lateStudentsOn(*db, everyone, dates::HijriDate{1446, 3, 10}),
                     QSet<QString>({"S1", "S2", "S3"}));
            // Only statements that read st_takhir count as asking the table; others may still be
            // sent. The search is case-sensitive and relies on the lower-case spelling of the
            // statement.
            fromMemory = !sent.join(u'\n').contains(QStringLiteral("from st_takhir"));
            if (!fromMemory)
                QThread::msleep(10);
        }
        QVERIFY(fromMemory);
        QCOMPARE(data::lateStudentsOn(*db, everyone, dates::HijriDate{1446, 3, 10}),
                 QSet<QString>({"S1", "S2", "S3"}));
    }

    // The window records and clears through its own buttons, and after each step its late list
    // must agree with the file and with the set written here. Comparing with the file alone would
    // miss a write that never happened.
    void ownWritesKeepTheIndexRight() {
        Fixture f;
        f.shared({});
        {
            auto w = standardSchool(f);
            w->addLateness({latenessRow("S2", 1, 1446, 3, 10), latenessRow("S2", 2, 1446, 3, 10)});
        }
        Harness h(f);
        QCOMPARE(h.start(), main_screen::MainWindow::StartupEnd::Complete);
        auto db = data::Database::open(f.path("raRUVI.mdb"));
        auto lateOnScreen = [&h] {
            QSet<QString> numbers;
            for (int i = 0; i < h.list("List5")->count(); ++i)
                numbers.insert(h.w->roster().numbers[h.list("List5")->keyAt(i)]);
            return numbers;
        };
        // Reads through its own connection and always for 10/3/1446, so it does not depend on what
        // the date fields hold.
        auto lateInFile = [&h, &db] {
            QSet<QString> numbers;
            for (const QString& n : h.w->roster().numbers) {
                if (db->openDynaset(data::studentRowsOnDateQuery(n, dates::HijriDate{1446, 3, 10}))
                        .recordCount() > 0)
                    numbers.insert(n);
            }
            return numbers;
        };
        // Record S1, clear S2 once (one of its two rows stays), clear S2 again.
        h.check("List7", 0);
        // The click comes before any day is typed, so it records on the day the window started
        // with; the sets below expect S1 on 10/3/1446, so that must be the start-up date.
        h.get<QPushButton>("Command1")->click();
        h.type("Text1(0)", "10");
        QCOMPARE(lateOnScreen(), lateInFile());
        QCOMPARE(lateOnScreen(), QSet<QString>({"S1", "S2"}));
        for (const QSet<QString>& expected : {QSet<QString>({"S1", "S2"}), QSet<QString>({"S1"})}) {
            // The row is looked up by name in each round, because List5 may have been filled again
            // after the previous click.
            h.check("List5", h.rowOf("List5", kKhalid));
            h.get<QPushButton>("Command2")->click();
            QCOMPARE(lateOnScreen(), lateInFile());
            QCOMPARE(lateOnScreen(), expected);
        }
        QVERIFY(h.fake.messages.isEmpty());
    }

    void textDateColumnsAreAskedPerStudent() {
        // Declared as text, the date parts compare as text in SQLite: "05" is
        // not 5 there, and the roster split must agree.
        Fixture f;
        f.shared({});
        {
            auto w = f.school();
            // The standard table is dropped so that the date columns can be declared TEXT; the
            // rows are then inserted by SQL to store '05' and '5' exactly as written.
            w->exec("DROP TABLE st_takhir");
            w->exec("CREATE TABLE st_takhir (numberh TEXT, mosalsal DOUBLE, date1_d TEXT, date1_m TEXT, "
                    "date1_y TEXT, "
                    "is_accept SMALLINT, late_reson SMALLINT, Edit_NO SMALLINT, term DOUBLE, alsabab TEXT, "
                    "week_no SMALLINT, almodah DATETIME)");
            w->addGrades({{1, QStringLiteral("الأول")}});
            w->addSections({{1, 1, QStringLiteral("أ")}});
            w->addStudents({student("A", "أ", "ب", "ج", "د"), student("B", "ه", "و", "ز", "ح")});
            w->exec(
                "INSERT INTO st_takhir (numberh, date1_d, date1_m, date1_y) VALUES ('A', '05', '3', '1446')");
            w->exec(
                "INSERT INTO st_takhir (numberh, date1_d, date1_m, date1_y) VALUES ('B', '5', '3', '1446')");
        }
        Harness h(f);
        QCOMPARE(h.start(), main_screen::MainWindow::StartupEnd::Complete);
        // The typed "05" is read as the number 5, which SQLite compares with a TEXT column as the
        // text '5'. That equals B's row and not A's '05', so one student is expected although both
        // rows look like the fifth.
        h.type("Text1(0)", "05");
        QCOMPARE(h.list("List5")->count(), 1);
        QCOMPARE(h.list("List5")->item(0)->toolTip().section(u'\n', 1, 1), QStringLiteral("الرقم: B"));
    }
};

// The .moc file is included below because a class with Q_OBJECT is defined in this .cpp; without
// it the class's meta-object code would be missing at link time.
QTEST_MAIN(TestRosterEquivalence)
#include "tst_roster_equivalence.moc"
