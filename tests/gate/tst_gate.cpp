// The morning gate without a window: one scan looks the student up, takes
// the arrival from the clock and stores the row with the main window's write
// rules; refusals store nothing; the last scan can be undone for two minutes.
#include "data/database.h"
#include "data/date_index.h"
#include "data/lateness_writes.h"
#include "lateness/gate.h"
#include "school.h"

#include <QtTest>
#include <atomic>
#include <thread>

using namespace tardel;
using namespace tardel::test;
using lateness::ScanOutcome;

// QtTest keeps table columns as QVariants, so addColumn and QFETCH can carry a ScanOutcome only
// once it is a declared metatype.
Q_DECLARE_METATYPE(lateness::ScanOutcome)

namespace {

// The fixed order makes two dumps comparable as plain text: a dump equal to an earlier one shows
// that none of these columns changed in any row.
const QString kRows = QStringLiteral(
    "select numberh, mosalsal, date1_y, date1_m, date1_d, is_accept, late_reson, week_no, term, alsabab, "
    "almodah from st_takhir order by numberh, mosalsal");

// The standard school and a student whose number is all digits.
void school(Fixture& f, const std::vector<schema::Lateness>& rows = {}) {
    f.shared({});
    auto w = standardSchool(f);
    // The digit-only number is what the scans in Arabic-Indic and Persian digits have to find; S1
    // and the others come from standardSchool.
    w->addStudents({student(QStringLiteral("20471"), QStringLiteral("ماجد"), QStringLiteral("سالم"),
                            QStringLiteral("حمد"), QStringLiteral("العتيبي"), 2, 1)});
    w->addLateness(rows);
}

// Times fall on testToday(), the day that the expected rows show as 1446/3/10, so day 10 means
// today throughout the tests and lower days are earlier ones.
QDateTime at(int hour, int minute, int second = 0) {
    return QDateTime(testToday(), QTime(hour, minute, second));
}

// A gate whose clock the test sets: the gate gets a function that reads now, so assigning to now
// moves its time without waiting. The function holds this object's address, so a copied or moved
// TestGate would go on reading the clock of the first one. The day starts at 7:00, which makes the
// default 7:25 a lateness of 25 minutes.
struct TestGate {
    QDateTime now;
    lateness::Gate gate;
    explicit TestGate(const QString& path, QDateTime start = at(7, 25))
        : now(start), gate(lateness::GateSetup{path, QTime(7, 0), 1, 2, {}}, [this] { return now; }) {}
};

} // namespace

// Tests that need a school build a Fixture and a gate of their own, so no rows pass from one test
// to the next. A function ending in _data fills the table for the test of the same name, which
// then runs once for each row.
class TestGateScan : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this after each test and each table row, failed ones too. The lock waits are
    // set for the whole process, so without the reset the short ones from
    // anUndoThatFailedCanBeTriedAgain would reach the tests after it, and twoGatesAtOnce needs a
    // wait longer than 300 ms.
    void cleanup() {
        data::Database::setLockWaits({});
        data::clearLatenessIndexes();
    }

    // Each row gives the rows already in the school, the time and text of one scan, and what must
    // come of it. In stored, the fields stand in the order of the select in oneScan, joined by |
    // with one line per row; an empty text means neither student has a row.
    void oneScan_data() {
        QTest::addColumn<QList<schema::Lateness>>("earlier");
        QTest::addColumn<QTime>("clock");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<ScanOutcome>("outcome");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored"); // S1's and 20471's rows afterwards

        const QString none;
        // The seconds are dropped: 7:25:40 counts as 7:25, 25 minutes after 7:00, and the duration
        // is kept as the time 00:25:00 on 1900-01-01.
        QTest::newRow("stored: minutes after the start, today's week and term, excuse -, type 1")
            << QList<schema::Lateness>{} << QTime(7, 25, 40) << "S1" << ScanOutcome::Stored << none
            << "S1|1|1446|3|10|0|1|2|1||1900-01-01 00:25:00";
        // Rows 1 and 2 lie on earlier days, so they do not block the scan; the new row takes
        // number 3, and both old ones must come out unchanged.
        QTest::newRow("numbered after the student's earlier rows")
            << QList<schema::Lateness>{latenessRow("S1", 1, 1446, 2, 3), latenessRow("S1", 2, 1446, 3, 9)}
            << QTime(7, 5) << "S1" << ScanOutcome::Stored << none
            << "S1|1|1446|2|3|1|1|2|1|سبب|1900-01-01 00:10:00\n"
               "S1|2|1446|3|9|1|1|2|1|سبب|1900-01-01 00:10:00\n"
               "S1|3|1446|3|10|0|1|2|1||1900-01-01 00:05:00";
        // 8:01 is 61 minutes after 7:00, so this row also shows the duration carrying into hours:
        // 01:01:00.
        QTest::newRow("Arabic-Indic digits find the number as stored")
            << QList<schema::Lateness>{} << QTime(8, 1) << QString::fromUtf8("٢٠٤٧١") << ScanOutcome::Stored
            << none << "20471|1|1446|3|10|0|1|2|1||1900-01-01 01:01:00";
        // 7:01 is also the earliest minute that stores a row; the two rows that follow hold the
        // other side of that limit.
        QTest::newRow("Persian digits and the scanner's blanks")
            << QList<schema::Lateness>{} << QTime(7, 1) << QString::fromUtf8(" ۲۰۴۷۱ ") << ScanOutcome::Stored
            << none << "20471|1|1446|3|10|0|1|2|1||1900-01-01 00:01:00";
        QTest::newRow("before the start of the day") << QList<schema::Lateness>{} << QTime(6, 59, 59) << "S1"
                                                     << ScanOutcome::NotStarted << "لم يبدأ الدوام بعد"
                                                     << "";
        // 7:00:30 is cut to 7:00, which is zero minutes late, so the scan is refused like one
        // before the start and no row with a zero duration is stored.
        QTest::newRow("at the start of the day") << QList<schema::Lateness>{} << QTime(7, 0, 30) << "S1"
                                                 << ScanOutcome::NotStarted << "لم يبدأ الدوام بعد"
                                                 << "";
        // The time in the message comes from the stored row, 7:00 plus its 25 minutes, and not
        // from the scan at 9:00.
        QTest::newRow("already recorded today by the main window")
            << QList<schema::Lateness>{latenessRow("S1", 1, 1446, 3, 10, 25)} << QTime(9, 0) << "S1"
            << ScanOutcome::AlreadyToday << "سُجِّل اليوم عند 7:25"
            << "S1|1|1446|3|10|1|1|2|1|سبب|1900-01-01 00:25:00";
        // The student is looked up before the clock is judged: at 6:40 a known number would give
        // NotStarted.
        QTest::newRow("an unknown number before the start of the day is unknown")
            << QList<schema::Lateness>{} << QTime(6, 40) << "S9" << ScanOutcome::Unknown
            << "لا يوجد طالب بالرقم S9 في هذه المدرسة"
            << "";
        QTest::newRow("unknown number") << QList<schema::Lateness>{} << QTime(7, 30) << "S9"
                                        << ScanOutcome::Unknown << "لا يوجد طالب بالرقم S9 في هذه المدرسة"
                                        << "";
        QTest::newRow("the lookup is exact: no other case")
            << QList<schema::Lateness>{} << QTime(7, 30) << "s1" << ScanOutcome::Unknown
            << "لا يوجد طالب بالرقم s1 في هذه المدرسة"
            << "";
        QTest::newRow("the lookup is exact: no part of a number")
            << QList<schema::Lateness>{} << QTime(7, 30) << "2047" << ScanOutcome::Unknown
            << "لا يوجد طالب بالرقم 2047 في هذه المدرسة"
            << "";
        // Pasted into the SQL text, this would become a condition true for every student. Unknown,
        // with the whole text in the message, shows that it is compared as one value.
        QTest::newRow("a quote is a number like any other")
            << QList<schema::Lateness>{} << QTime(7, 30) << "S1' or '1'='1" << ScanOutcome::Unknown
            << "لا يوجد طالب بالرقم S1' or '1'='1 في هذه المدرسة"
            << "";
        QTest::newRow("nothing typed")
            << QList<schema::Lateness>{} << QTime(7, 30) << "  " << ScanOutcome::Empty << none << "";
        QTest::newRow("a joiner inside the number finds the student")
            << QList<schema::Lateness>{} << QTime(7, 9) << QString::fromUtf8("204\u200D71")
            << ScanOutcome::Stored << none << "20471|1|1446|3|10|0|1|2|1||1900-01-01 00:09:00";
        QTest::newRow("direction marks and a byte-order mark around Arabic-Indic digits")
            << QList<schema::Lateness>{} << QTime(7, 9) << QString::fromUtf8("\uFEFF\u200F٢٠٤٧١\u200E")
            << ScanOutcome::Stored << none << "20471|1|1446|3|10|0|1|2|1||1900-01-01 00:09:00";
        QTest::newRow("nothing but invisible characters is nothing typed")
            << QList<schema::Lateness>{} << QTime(7, 30) << QString::fromUtf8("\u200D\u200C\u2068\u2069")
            << ScanOutcome::Empty << none << "";
        // The message shows the cleaned S9. Left in, U+202E would turn round the display of the
        // text that follows it.
        QTest::newRow("the message names exactly what was looked up")
            << QList<schema::Lateness>{} << QTime(7, 30) << QString::fromUtf8("S\u202E9\u200D")
            << ScanOutcome::Unknown << "لا يوجد طالب بالرقم S9 في هذه المدرسة"
            << "";
    }
    // Runs one scan on a fresh school and checks the result as well as the table, so a refusal
    // that still wrote a row would fail here.
    void oneScan() {
        QFETCH(QList<schema::Lateness>, earlier);
        QFETCH(QTime, clock);
        QFETCH(QString, typed);
        QFETCH(ScanOutcome, outcome);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        Fixture f;
        school(f, {earlier.begin(), earlier.end()});
        TestGate t(f.location("raRUVI.mdb"), QDateTime(testToday(), clock));
        const lateness::ScanResult result = t.gate.scan(typed);
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.message, message);
        // The cast makes the term read 1 whether it is held as 1 or 1.0; the test rows further
        // down pass it as a double.
        QCOMPARE(
            f.dump("raRUVI.mdb",
                   "select numberh, mosalsal, date1_y, date1_m, date1_d, is_accept, late_reson, week_no, "
                   "cast(term as integer), alsabab, almodah from st_takhir where numberh in ('S1', '20471') "
                   "order by numberh, mosalsal"),
            stored);
        // Nobody else's rows are touched.
        QCOMPARE(f.dump("raRUVI.mdb", "select count(*) from st_takhir where numberh not in ('S1', '20471')"),
                 QStringLiteral("0"));
        // The expected minutes are worked out from the clock column: 7:25:40 gives 7 * 60 + 25 -
        // 420 = 25, with an arrival of 7:25 and no seconds. Refused scans are not held to any
        // value in these fields.
        if (outcome == ScanOutcome::Stored) {
            QCOMPARE(result.minutesLate, clock.hour() * 60 + clock.minute() - 7 * 60);
            QCOMPARE(result.arrival, QTime(clock.hour(), clock.minute()));
            QVERIFY(!result.student.name.isEmpty());
        }
    }

    // One rule for what a scan may hold: every Unicode format character
    // (category Cf) goes before the lookup, wherever it stands; digits are
    // made ASCII; blanks go at either end only; nothing else changes.
    void whatAScanIsLookedUpBy_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("lookedUp");
        const auto row = [](const char* tag, const QString& typed, const QString& lookedUp) {
            QTest::newRow(tag) << typed << lookedUp;
        };
        row("zero-width joiner", QStringLiteral("10000\u200D00108"), QStringLiteral("1000000108"));
        row("zero-width non-joiner", QStringLiteral("\u200C1000000108"), QStringLiteral("1000000108"));
        row("right-to-left and left-to-right marks", QStringLiteral("\u200F10000\u200E00108"),
            QStringLiteral("1000000108"));
        row("Arabic letter mark", QStringLiteral("1000000108\u061C"), QStringLiteral("1000000108"));
        row("byte-order mark before and inside", QStringLiteral("\uFEFF10000\uFEFF00108"),
            QStringLiteral("1000000108"));
        row("isolates around", QStringLiteral("\u20681000000108\u2069"), QStringLiteral("1000000108"));
        row("an override and its end", QStringLiteral("\u202E1000000108\u202C"),
            QStringLiteral("1000000108"));
        row("embeddings", QStringLiteral("\u202A\u202B1000000108"), QStringLiteral("1000000108"));
        row("word joiner and soft hyphen", QStringLiteral("10\u206000\u00AD000108"),
            QStringLiteral("1000000108"));
        // This character takes two UTF-16 units, each of them a surrogate and neither of category
        // Cf. It is recognised only if the text is read by code point, not by QChar.
        row("a tag character beyond the first plane",
            QStringLiteral("1000000108") + QString::fromUcs4(U"\U000E0031"), QStringLiteral("1000000108"));
        // The order of the steps matters here: trimming first would stop at the joiner, and
        // removing the joiner afterwards would leave the second blank in front of the number.
        row("blanks at either end, with a joiner among them", QStringLiteral(" \u200D 1000000108\t"),
            QStringLiteral("1000000108"));
        // Both digit sets stand in one number, so the conversion has to go digit by digit and not
        // pick one set for the whole text.
        row("Arabic-Indic and Persian digits", QStringLiteral("١٠٠٠٠۰۰۱۰۸"), QStringLiteral("1000000108"));
        row("a blank inside is kept", QStringLiteral("10000 00108"), QStringLiteral("10000 00108"));
        row("letters and their case are kept", QStringLiteral("Sa1\u200D"), QStringLiteral("Sa1"));
        row("an Arabic letter is kept", QStringLiteral("ب\u200D12"), QStringLiteral("ب12"));
        // QString compares a null string equal to an empty one, so either passes. The gate answers
        // such a scan with Empty, as oneScan shows.
        row("only format characters", QStringLiteral("\u200D\uFEFF\u200F"), QString());
    }
    void whatAScanIsLookedUpBy() {
        QFETCH(QString, typed);
        QFETCH(QString, lookedUp);
        // Calls the cleaning directly, with no school or gate; the oneScan rows with joiners and
        // marks show that a scan goes through the same rule.
        QCOMPARE(lateness::scannedNumber(typed), lookedUp);
    }

    // The count this term and the level reached, as the summary counts them:
    // only rows without an accepted excuse raise the level (the count the
    // level is reached by), only this term's rows count; the scan's own row,
    // whose excuse is not yet known, raises none.
    void theStudentsTermCountAndLevel_data() {
        // count includes the row the scan itself stores, while unexcusedCount leaves it out, so
        // the two differ by at least one.
        QTest::addColumn<QList<schema::Lateness>>("earlier");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("unexcusedCount");
        QTest::addColumn<int>("level");
        // A row of S1 without an accepted excuse, ten minutes late; a plain latenessRow, as in the
        // excused case below, counts as excused. The days used stay below 10, since a row of today
        // would make the scan AlreadyToday.
        const auto unexcused = [](int mosalsal, int day, QVariant term = 1.0) {
            return latenessRow("S1", mosalsal, 1446, 3, day, 10, 2, 1, term);
        };
        QTest::newRow("first lateness") << QList<schema::Lateness>{} << 1 << 0 << 0;
        // The three earlier rows and the scan's own make 4; the 3 without excuse are just enough
        // for level 1.
        QTest::newRow("three without excuse reach the first level")
            << QList<schema::Lateness>{unexcused(1, 1), unexcused(2, 2), unexcused(3, 3)} << 4 << 3 << 1;
        QTest::newRow("excused rows count, but raise no level")
            << QList<schema::Lateness>{latenessRow("S1", 1, 1446, 3, 1), latenessRow("S1", 2, 1446, 3, 2),
                                       latenessRow("S1", 3, 1446, 3, 3)}
            << 4 << 0 << 0;
        // Only row 4 is of this term: with the scan's own row that makes 2, of which 1 is without
        // excuse. Counting both terms would give 5 and 4, and a level.
        QTest::newRow("the other term's rows do not count")
            << QList<schema::Lateness>{unexcused(1, 1, 2.0), unexcused(2, 2, 2.0), unexcused(3, 3, 2.0),
                                       unexcused(4, 4)}
            << 2 << 1 << 0;
    }
    void theStudentsTermCountAndLevel() {
        QFETCH(QList<schema::Lateness>, earlier);
        QFETCH(int, count);
        QFETCH(int, unexcusedCount);
        QFETCH(int, level);
        Fixture f;
        school(f, {earlier.begin(), earlier.end()});
        TestGate t(f.location("raRUVI.mdb"));
        const auto result = t.gate.scan("S1");
        QCOMPARE(result.outcome, ScanOutcome::Stored);
        QCOMPARE(result.termCount, count);
        QCOMPARE(result.unexcusedCount, unexcusedCount);
        QCOMPARE(result.level, level);
    }

    // The limit itself still counts: 120 seconds after the scan can be undone, 121 cannot.
    void undoingTheLastScan_data() {
        QTest::addColumn<int>("secondsLater");
        QTest::addColumn<bool>("undone");
        QTest::newRow("at once") << 0 << true;
        QTest::newRow("two minutes later") << 120 << true;
        QTest::newRow("past two minutes") << 121 << false;
    }
    // Two students are scanned, S1 last, and each has an earlier row. An undo that took the wrong
    // student or the wrong row of S1 would therefore show in the dump.
    void undoingTheLastScan() {
        QFETCH(int, secondsLater);
        QFETCH(bool, undone);
        Fixture f;
        school(f, {latenessRow("S1", 1, 1446, 3, 3), latenessRow("S2", 1, 1446, 3, 3)});
        TestGate t(f.location("raRUVI.mdb"));
        QCOMPARE(t.gate.scan("S2").outcome, ScanOutcome::Stored);
        QCOMPARE(t.gate.scan("S1").outcome, ScanOutcome::Stored);
        const QString before = f.dump("raRUVI.mdb", kRows);
        // Only the gate's clock moves on; the test does not wait.
        t.now = t.now.addSecs(secondsLater);
        const auto result = t.gate.undoLast();
        QCOMPARE(result.undone, undone);
        // S1 falls back to its row of day 3, while S2 keeps the row scanned just before. An undo
        // that comes too late must leave every column as it was.
        if (undone)
            QCOMPARE(f.dump("raRUVI.mdb",
                            "select numberh, mosalsal, date1_d from st_takhir order by numberh, mosalsal"),
                     QStringLiteral("S1|1|3\nS2|1|3\nS2|2|10"));
        else
            QCOMPARE(f.dump("raRUVI.mdb", kRows), before);
        // Only the last scan: a second undo finds nothing.
        const QString after = f.dump("raRUVI.mdb", kRows);
        // After a successful undo the gate does not step back to the scan of S2, although that one
        // is still within two minutes.
        QVERIFY(!t.gate.undoLast().undone);
        QCOMPARE(f.dump("raRUVI.mdb", kRows), after);
    }

    // Undo deletes exactly the row it stored and numbers what is left 1..n;
    // a row another program changed meanwhile is left alone.
    void undoDeletesExactlyThatRow() {
        Fixture f;
        school(f, {latenessRow("S1", 1, 1446, 3, 3)});
        const QString path = f.location("raRUVI.mdb");
        TestGate t(path);
        QCOMPARE(t.gate.scan("S1").outcome, ScanOutcome::Stored);
        // The main window clears the earlier row meanwhile: the scan's row is
        // now number 1, and undo still finds and deletes exactly it.
        QCOMPARE(data::clearLatenessAt(path, {"S1"}, dates::HijriDate{1446, 3, 3}), 1);
        // The scan had stored its row as number 2; clearing number 1 moved it up, so the number
        // alone no longer tells which row the scan wrote.
        QCOMPARE(f.dump("raRUVI.mdb", "select mosalsal, date1_d from st_takhir"), QStringLiteral("1|10"));
        // Renumbering changed the row the undo saw: it is not its row any more.
        QVERIFY_THROWS_EXCEPTION(data::DbError, t.gate.undoLast());
        QCOMPARE(f.dump("raRUVI.mdb", "select mosalsal, date1_d from st_takhir"), QStringLiteral("1|10"));

        // The failed undo does not block the gate: the next scan is stored and becomes the one to
        // undo.
        QCOMPARE(t.gate.scan("S2").outcome, ScanOutcome::Stored);
        {
            auto other = f.open("raRUVI.mdb");
            // Number and date stay as the scan wrote them and only the reason differs, so the undo
            // has to compare the row's contents and not just its key.
            other->execute({QStringLiteral("update st_takhir set alsabab = 'x' where numberh = 'S2'"), {}});
        }
        QVERIFY_THROWS_EXCEPTION(data::DbError, t.gate.undoLast());
        QCOMPARE(f.dump("raRUVI.mdb", "select count(*) from st_takhir where numberh = 'S2'"),
                 QStringLiteral("1"));
    }

    // An undo that could not be done (another program held the write lock
    // past the time allowed) leaves the scan undoable: tried again once the
    // school is free, it deletes the row.
    void anUndoThatFailedCanBeTriedAgain() {
        Fixture f;
        school(f);
        const QString path = f.location("raRUVI.mdb");
        TestGate t(path);
        QCOMPARE(t.gate.scan("S1").outcome, ScanOutcome::Stored);
        // Shortened only after the scan is stored, so that the undo gives up quickly while the
        // lock is held. cleanup() puts the usual waits back.
        data::Database::setLockWaits({100, 300});
        {
            auto other = data::Database::open(path);
            other->begin();
            try {
                t.gate.undoLast();
                QFAIL("an undo went through another program's write lock");
            } catch (const data::DbError& e) {
                // A row changed by another program also ends in a DbError; busy() tells that the
                // lock was the cause, the case in which trying again makes sense.
                QVERIFY2(e.busy(), qPrintable(e.message()));
            }
            // Frees the write lock. The other connection wrote nothing, so the count that follows
            // shows only what the failed undo did.
            other->rollback();
        }
        QCOMPARE(f.dump("raRUVI.mdb", "select count(*) from st_takhir"), QStringLiteral("1"));
        // Still inside the two minutes, which run from the scan; with more than 120 seconds the
        // retry would be refused for its age.
        t.now = t.now.addSecs(60);
        const auto retried = t.gate.undoLast();
        QVERIFY2(retried.undone, qPrintable(retried.message));
        QCOMPARE(f.dump("raRUVI.mdb", "select count(*) from st_takhir"), QStringLiteral("0"));
    }

    // Two gates on one school: the second one, on a connection of its own,
    // waits for the first one's write and then refuses the student it
    // stored; every other scan is stored once.
    void twoGatesAtOnce() {
        Fixture f;
        school(f);
        const QString path = f.location("raRUVI.mdb");
        // Tells the main thread that the other gate's row is written but not yet committed, so the
        // scan starts in the middle of that transaction and not before it.
        std::atomic<bool> holding{false};
        std::thread otherGate([&] {
            auto db = data::Database::open(path);
            db->begin();
            data::LatenessEntry entry = entryOn(10);
            // Twelve minutes after 7:00, which is where the 7:12 in the expected message comes
            // from.
            entry.duration = QStringLiteral("0:12:001900-01-01");
            data::recordLateness(*db, {"S1"}, entry);
            holding = true;
            // Keeps the transaction open while the main thread scans, so the scan meets the lock.
            // The gate's lock wait must be longer than this, or the scan would fail as busy.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            db->commit();
        });
        while (!holding)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        TestGate t(path, at(7, 30));
        // Returns only after the other thread has committed. The check for a row of today must see
        // that commit, or S1 would be stored twice.
        const auto s1 = t.gate.scan("S1");
        // Joined before the first check because a failing QCOMPARE returns from the function at
        // once, and destroying a thread that was not joined ends the whole program.
        otherGate.join();
        QCOMPARE(s1.outcome, ScanOutcome::AlreadyToday);
        QCOMPARE(s1.message, QStringLiteral("سُجِّل اليوم عند 7:12"));
        QCOMPARE(t.gate.scan("S2").outcome, ScanOutcome::Stored);

        // A second gate in the same school sees the first gate's rows.
        TestGate second(path, at(7, 31));
        // The second gate's clock says 7:31, but the message gives 7:30: the time is read from the
        // row the first gate stored, not from anything a gate remembers.
        QCOMPARE(second.gate.scan("S2").message, QStringLiteral("سُجِّل اليوم عند 7:30"));
        QCOMPARE(second.gate.scan("S3").outcome, ScanOutcome::Stored);
        QCOMPARE(f.dump("raRUVI.mdb", "select numberh, mosalsal from st_takhir order by numberh"),
                 QStringLiteral("S1|1\nS2|1\nS3|1"));
    }

    // The list beside the gate: every row of today, the latest arrival
    // first, with the time it stands for.
    void todaysScansNewestFirst() {
        // S3's row of today was there before either scan and stands for 7:40, between the scans at
        // 7:20 and 7:50. The list must therefore sort by arrival and not by the order of storing.
        Fixture f;
        school(f, {latenessRow("S3", 1, 1446, 3, 10, 40), latenessRow("S4", 1, 1446, 3, 9, 5)});
        TestGate t(f.location("raRUVI.mdb"), at(7, 20));
        t.gate.scan("S1");
        t.now = at(7, 50);
        t.gate.scan("S2");
        // An unknown number stores no row, so S9 must not appear in the list.
        t.gate.scan("S9");
        QStringList shown;
        for (const auto& scan : t.gate.todaysScans())
            shown << lateness::gateTimeText(scan.arrival) + u' ' + scan.number + u' ' + scan.name;
        // S4 is missing because its row is of day 9. S3 shows that rows the gate did not scan
        // itself are listed too: 40 minutes after 7:00 gives 7:40.
        QCOMPARE(shown, QStringList({QStringLiteral("7:50 S2 خالد محمد فهد"),
                                     QStringLiteral("7:40 S3 سعد ناصر عمر الحربي"),
                                     QStringLiteral("7:20 S1 أحمد علي سعد القحطاني")}));
    }
};

// Runs with a QCoreApplication, so the test needs no display. The moc include must stay below the
// class, since the class has Q_OBJECT and is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestGateScan)
#include "tst_gate.moc"
