/*
 * Checks the pure text helpers of the data layer: numbers cleaned for SQL, query texts with their
 * bound values, database file paths, and the sorting and wrapping of statements for the server
 * engine. No database is opened; each check compares returned strings, flags or parameter lists.
 * Where a test has a slot of the same name ending in _data, Qt Test runs that slot first and then
 * the test once per row, fetching columns by name. The tests share no state, so they can run
 * singly or in any order.
 */
#include "data/db_error.h"
#include "data/numeric_text.h"
#include "data/school_files.h"
#include "data/sql_texts.h"

#include <QtTest>

using namespace tardel::data;

class TestTexts : public QObject {
    Q_OBJECT

private slots:
    void numericText_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "7"
                               << "7";
        QTest::newRow("leading zero") << "05"
                                      << "5";
        QTest::newRow("blanks around") << "  12 "
                                       << "12";
        // Blanks are dropped before the number is read, so two typed groups join: "1 2" is 12, not
        // 1.
        QTest::newRow("blanks inside") << "1 2"
                                       << "12";
        QTest::newRow("empty") << ""
                               << "0";
        // Input that does not start with a number still gives a usable operand, 0, just as empty
        // input does.
        QTest::newRow("no number") << "abc"
                                   << "0";
        QTest::newRow("number then text") << "14b"
                                          << "14";
        QTest::newRow("decimal") << "2.50"
                                 << "2.5";
        QTest::newRow("negative") << "-3"
                                  << "-3";
        // Reading stops at the first character that cannot continue the number, so the quote and
        // all that follows it never reach the statement.
        QTest::newRow("quote") << "1' or 1=1"
                               << "1";
        // Arabic-Indic digits do not count as digits here, so the result is 0 and not 12.
        QTest::newRow("arabic letters") << "١٢"
                                        << "0";
    }
    void numericText() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        // The qualified name is needed: inside the class, the slot numericText hides the function
        // under test.
        QCOMPARE(tardel::data::numericText(input), expected);
    }

    // Codes and date parts go into a statement as plain decimal numbers,
    // whatever was typed; a student number only ever travels as a value.
    void sqlTexts() {
        QVERIFY(sectionsQuery(QStringLiteral("07")).text.contains(QStringLiteral("alsaf = 7;")));
        // A null code becomes 0, so the statement stays well formed.
        QVERIFY(sectionsQuery(QString()).text.contains(QStringLiteral("alsaf = 0;")));
        // The codes "1" and "2" are passed but must be ignored, as the whole school has no filter.
        // In the same way the whole grade below ignores section "2".
        QVERIFY(!rosterQuery(RosterScope::WholeSchool, "1", "2").text.contains(QStringLiteral("where")));
        const QString grade = rosterQuery(RosterScope::WholeGrade, "12", "2").text;
        QVERIFY(grade.contains(QStringLiteral("alsaf=12")) && !grade.contains(QStringLiteral("alfasel")));
        QVERIFY(rosterQuery(RosterScope::OneSection, "x", "03")
                    .text.contains(QStringLiteral("alsaf=0 and alfasel=3")));
        QVERIFY(studentRowsOnDateQuery("1", {1446, 4, 5})
                    .text.contains(QStringLiteral("date1_d=5 and date1_m=4 and date1_y=1446")));
        // A month of 0 goes into the text as it is; the query builder neither refuses nor corrects
        // a partial date.
        QVERIFY(studentsOnDateQuery({1446, 0, 5})
                    .text.contains(QStringLiteral("date1_d=5 and date1_m=0 and date1_y=1446")));
        QVERIFY(studentRowsQuery("1", 2).text.contains(QStringLiteral("term=2")));
        // Without a term argument the condition is left out altogether, not compared with a
        // default.
        QVERIFY(!studentRowsQuery("1").text.contains(QStringLiteral("term")));

        const QString hostile = QStringLiteral("9' or '1'='1");
        for (const SqlText& q : {studentRowsOnDateQuery(hostile, {1446, 4, 5}), studentRowsQuery(hostile),
                                 studentRowsQuery(hostile, 2), studentQuery(hostile)}) {
            // No quote at all may appear in the text, which also rules out an escaped copy of the
            // number. The parameter list must then hold the number unchanged as its single value,
            // even where a term is given too.
            QVERIFY2(!q.text.contains(u'\''), qPrintable(q.text));
            QCOMPARE(q.params, QVariantList{hostile});
        }
    }

    void schoolPaths_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("plain") << "114"
                               << "/data/m114AREF.mdb";
        // The code is not trimmed: its blanks become part of the file name, so " 114 " and "114"
        // name different files.
        QTest::newRow("blanks kept") << " 114 "
                                     << "/data/m 114 AREF.mdb";
        QTest::newRow("slash") << "../x"
                               << "";
        QTest::newRow("backslash") << "a\\b"
                                   << "";
        QTest::newRow("drive colon") << "C:"
                                     << "";
        QTest::newRow("dots") << ".."
                              << "";
        QTest::newRow("newline") << "1\n2"
                                 << "";
    }
    void schoolPaths() {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        // An empty expected path selects the refusal branch, where the call must throw DbError and
        // its message must quote the code as typed.
        if (expected.isEmpty()) {
            try {
                schoolDbPath(QStringLiteral("/data"), code);
                QFAIL("unsafe code accepted");
            } catch (const DbError& e) {
                QVERIFY(e.message().contains(code));
            }
        } else {
            QCOMPARE(schoolDbPath(QStringLiteral("/data"), code), expected);
        }
        // The trailing slash of the folder must not be doubled in the result.
        QCOMPARE(sharedDbPath(QStringLiteral("/data/")), QStringLiteral("/data/ZIZ3.mdb"));
        QCOMPARE(defaultSchoolDbPath(QStringLiteral("/data")), QStringLiteral("/data/raRUVI.mdb"));
    }

    // Which statements the server engine sends as they are: the program's
    // own begin, commit and rollback, and those the server refuses inside a
    // transaction; every other statement outside the program's
    // transactions gets one of its own that names the school and the clerk.
    void statementsOutsideTheSchoolsTransaction_data() {
        // The two flags are checked separately, and no row sets both: a statement is transaction
        // control, or must run outside transactions, or is an ordinary one with both false.
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("control");
        QTest::addColumn<bool>("outside");
        QTest::newRow("begin") << "BEGIN" << true << false;
        // The first word decides, even with a semicolon right behind it; case and leading blanks
        // do not matter, as the other control rows show.
        QTest::newRow("begin with settings") << "begin; select 1" << true << false;
        QTest::newRow("commit") << "COMMIT" << true << false;
        QTest::newRow("rollback") << " rollback" << true << false;
        QTest::newRow("savepoint") << "savepoint a" << true << false;
        QTest::newRow("select") << " select * from st_takhir where numberh=?" << false << false;
        // A keyword counts only as a whole word in its place: begin_at here and database_x in the
        // last row must not match.
        QTest::newRow("a column named begin_at") << "select begin_at from t" << false << false;
        QTest::newRow("update") << "update st_takhir set mosalsal=? where ctid=?" << false << false;
        QTest::newRow("session setting") << "set session_replication_role = replica" << false << false;
        QTest::newRow("create database") << "create database tardel_stress_1" << false << true;
        // Two blanks between the words must not hide the pair.
        QTest::newRow("drop database") << "DROP  DATABASE x" << false << true;
        QTest::newRow("vacuum") << "vacuum analyze st_takhir" << false << true;
        // Only the word concurrently sets this apart from the plain index below, which may run
        // inside a transaction.
        QTest::newRow("index built beside the clerks")
            << "create index concurrently on st_takhir (numberh)" << false << true;
        QTest::newRow("plain index") << "create index on st_takhir (numberh)" << false << false;
        QTest::newRow("create table named database_x") << "create table database_x (a int)" << false << false;
    }
    void statementsOutsideTheSchoolsTransaction() {
        QFETCH(QString, statement);
        QFETCH(bool, control);
        QFETCH(bool, outside);
        QCOMPARE(isTransactionControl(statement), control);
        QCOMPARE(runsOutsideTransactions(statement), outside);
    }
    // A statement sent on its own ends with its transaction's commit, after
    // a comment or a semicolon of its own too.
    void aStatementOnItsOwnEndsWithItsCommit() {
        QCOMPARE(serverCommittedStatement(QStringLiteral(" select 1  ;")),
                 QStringLiteral(" select 1  ;\n; commit"));
        // The line break before the commit matters: on the same line, the "--" comment would
        // swallow it and the transaction would stay open.
        QCOMPARE(serverCommittedStatement(QStringLiteral("select 1 -- the count")),
                 QStringLiteral("select 1 -- the count\n; commit"));
        // The timeout is written into the text, while the schema list and the clerk's name are
        // bound as values in that order. Left out, as in the last check, the timeout adds no
        // setting.
        const SqlText begin =
            serverBeginStatement(QStringLiteral("\"m1aref\", public"), QStringLiteral("clerk"), 5000);
        QVERIFY(begin.text.startsWith(QStringLiteral("begin;")));
        QVERIFY(begin.text.contains(QStringLiteral("'lock_timeout', '5000', true")));
        QCOMPARE(begin.params, (QVariantList{QStringLiteral("\"m1aref\", public"), QStringLiteral("clerk")}));
        QVERIFY(!serverBeginStatement(QStringLiteral("public"), QString())
                     .text.contains(QStringLiteral("lock_timeout")));
    }
};

// Runs on a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestTexts)
#include "tst_texts.moc"
