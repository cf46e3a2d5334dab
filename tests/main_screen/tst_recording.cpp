/*
 * Checks recording and clearing of late students by driving the main window's controls and then
 * reading the rows it left in st_takhir. A test first fills a Fixture through fiveStudents, next
 * builds a Harness on it and starts the window; the data goes in first because the window reads
 * its lists from the file. Command1 turns the checked entries of List7 (present) into rows and
 * moves them to List5 (late); Command2 goes the other way. Results are compared on both sides: the
 * stored rows, and the lists, counters, questions and messages.
 */
#include "harness.h"

#include "data/database.h"
#include "data/lateness_writes.h"
#include "dates/hijri_calendar.h"
#include "lateness/school_session.h"
#include "main_screen/rules.h"

using namespace tardel;
using namespace tardel::test;
using End = main_screen::MainWindow::StartupEnd;

namespace {

const QString kFile = QStringLiteral("raRUVI.mdb");
// Ordering by rowid gives the rows in the order they were inserted, so a dump can be compared as
// one string.
const QString kAllRows = QStringLiteral("select numberh, mosalsal, date1_d, date1_m, date1_y, is_accept, "
                                        "late_reson, Edit_NO, term, alsabab, week_no, "
                                        "almodah from st_takhir order by rowid");

// One grade, one section, five students B1..B5 whose names sort in that order.
void fiveStudents(Fixture& f, const std::vector<schema::Lateness>& rows = {},
                  const QStringList& names = {"بدر", "ثامر", "حمد", "زياد", "صالح"}) {
    // List rows can be addressed by position in the tests because these names sort as B1 to B5:
    // row 1 of a full List7 is B2. A test that passes other names or preloads rows for the
    // window's day has different positions.
    f.shared({});
    auto w = f.school();
    w->addGrades({{1, QStringLiteral("الأول")}});
    w->addSections({{1, 1, QStringLiteral("أ")}});
    w->addWeeks({{2, 1, 1446, 3, 8, 1446, 3, 14}});
    std::vector<schema::Student> students;
    // The number comes from the position in names, not from the sort order. With {"سعد", "سعد",
    // "بدر"} the two equal names are B1 and B2, and B3 sorts first in the list.
    for (int i = 0; i < names.size(); ++i)
        students.push_back(student(QStringLiteral("B%1").arg(i + 1), names[i], "علي", "فهد", "الحربي"));
    w->addStudents(students);
    w->addLateness(rows);
}

// The last three names must stay the same as those given to student() in fiveStudents, or no list
// entry will match.
QString nameOf(const QString& first) {
    return first + QStringLiteral(" علي فهد الحربي");
}

} // namespace

class TestRecording : public QObject {
    Q_OBJECT

private slots:
    void oneRecordingStoresEveryField() {
        Fixture f;
        fiveStudents(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        // The leading zero is dropped on storing: the row below holds day 5.
        h.type("Text1(0)", "05");
        h.get<QComboBox>("Combo3(1)")->setCurrentIndex(0);  // week "-"
        h.get<QComboBox>("Combo3(2)")->setCurrentIndex(-1); // no term
        h.get<QComboBox>("Combo3(0)")->setCurrentIndex(2);
        h.get<QComboBox>("Combo3(3)")->setCurrentIndex(1);
        // The apostrophes would end a string literal if the text were pasted into the SQL
        // statement. The stored reason must come back with them unchanged.
        h.get<QComboBox>("Combo3(4)")->setEditText(QStringLiteral("ازدحام 'الطريق'"));
        h.get<QLineEdit>("Text1(4)")->setText("1");
        h.get<QLineEdit>("Text1(3)")->setText("");
        h.check("List7", 1);
        h.get<QPushButton>("Command1")->click();

        QVERIFY(h.fake.messages.isEmpty());
        // List row 1 is B2, and it is that student's first row, so mosalsal is 1. The unset term
        // and the week "-" are stored as NULL, not 0. One hour with empty minutes becomes 01:00:00
        // on the base day 1900-01-01.
        QCOMPARE(f.dump(kFile, kAllRows),
                 QStringLiteral("B2|1|5|3|1446|1|2|0|NULL|ازدحام 'الطريق'|NULL|1900-01-01 01:00:00"));
        QCOMPARE(h.text("Text1(3)"), QStringLiteral("00")); // the empty box became 00
        QCOMPARE(h.items("List5"), QStringList{nameOf("ثامر")});
        QCOMPARE(h.list("List5")->isChecked(0), false);
        // The counters are total, present, late and the late share: 1 of 5 is 20. Two spaces stand
        // before the percent sign.
        QCOMPARE(h.counters(), QStringList({"5", "4", "1", "20  %"}));

        // Week and term chosen, 1 hour 30: stored as chosen, read back as 1:30.
        h.get<QComboBox>("Combo3(1)")->setCurrentIndex(2);
        h.get<QComboBox>("Combo3(2)")->setCurrentIndex(1);
        h.get<QLineEdit>("Text1(4)")->setText("1");
        h.get<QLineEdit>("Text1(3)")->setText("30");
        // B2 has left List7, but B1 sorts before it and is still row 0.
        h.check("List7", 0);
        h.get<QPushButton>("Command1")->click();
        QCOMPARE(f.dump(kFile, "select numberh, term, week_no, almodah from st_takhir where rowid = 2"),
                 QStringLiteral("B1|2|2|1900-01-01 01:30:00"));
        h.list("List5")->setCurrentRow(h.rowOf("List5", nameOf("بدر")));
        QCOMPARE(h.text("Text1(4)"), QStringLiteral("1"));
        QCOMPARE(h.text("Text1(3)"), QStringLiteral("30"));
    }

    // Recording on a day after today, or on a Friday or Saturday, asks once,
    // naming the weekday and the Gregorian date, which also stand beside the
    // date fields.
    void anUnusualDayIsAskedAboutOnce() {
        Fixture f;
        fiveStudents(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QCOMPARE(h.text("civilDate"), main_screen::civilDayText(testToday()));
        // Steps from a day of month 3 until it is neither Friday nor Saturday, and returns the
        // Hijri day with its Gregorian date. If 11 is a Saturday, step 1 gives 12. At most two
        // steps are needed, so starting from 9 or 11 the day stays inside the month and the
        // unchecked dereference of toDate holds.
        const auto schoolDay = [](int from, int step) {
            for (int day = from;; day += step) {
                const QDate date = *dates::HijriCalendar::toDate(1446, 3, day);
                if (date.dayOfWeek() != Qt::Friday && date.dayOfWeek() != Qt::Saturday)
                    return std::pair(day, date);
            }
        };
        const auto count = [&] { return f.dump(kFile, "select count(*) from st_takhir"); };

        // A school day before today: recorded without a word.
        const auto [earlier, earlierDate] = schoolDay(9, -1);
        h.type("Text1(0)", QString::number(earlier));
        QCOMPARE(h.text("civilDate"), main_screen::civilDayText(earlierDate));
        h.check("List7", 0);
        h.get<QPushButton>("Command1")->click();
        QVERIFY(h.fake.questions.isEmpty());
        QCOMPARE(count(), QStringLiteral("1"));

        // A day after today: asked once; "no" stores nothing and keeps the check.
        const auto [later, laterDate] = schoolDay(11, 1);
        h.type("Text1(0)", QString::number(later));
        QCOMPARE(h.text("civilDate"), main_screen::civilDayText(laterDate));
        h.check("List7", 0);
        // The fake answers every question with this value until it is changed, so it must be set
        // before the press.
        h.fake.answer = false;
        h.get<QPushButton>("Command1")->click();
        QCOMPARE(h.fake.questions.size(), 1);
        QVERIFY2(h.fake.questions[0].contains(main_screen::civilDayText(laterDate)),
                 qPrintable(h.fake.questions[0]));
        QCOMPARE(count(), QStringLiteral("1"));
        QVERIFY(h.list("List7")->isChecked(0));
        h.fake.answer = true;
        // The check survived the "no", so pressing again is enough. A refusal is not remembered:
        // the same day is asked about a second time.
        h.get<QPushButton>("Command1")->click();
        QCOMPARE(h.fake.questions.size(), 2);
        QCOMPARE(count(), QStringLiteral("2"));
        // Said "yes" to, the day is not asked about again.
        h.check("List7", 0);
        h.get<QPushButton>("Command1")->click();
        QCOMPARE(h.fake.questions.size(), 2);
        QCOMPARE(count(), QStringLiteral("3"));

        // A Friday before today is asked about too.
        int friday = 9;
        // Seven days in a row contain one Friday, so going down from 9 the search ends at 3 or
        // later, still inside the month.
        while (dates::HijriCalendar::toDate(1446, 3, friday)->dayOfWeek() != Qt::Friday ||
               *dates::HijriCalendar::toDate(1446, 3, friday) > testToday())
            --friday;
        h.type("Text1(0)", QString::number(friday));
        h.check("List7", 0);
        h.get<QPushButton>("Command1")->click();
        // The earlier "yes" covered its own day only, so this date brings a third question. The
        // answer is still true, and the row is stored.
        QCOMPARE(h.fake.questions.size(), 3);
        QVERIFY(h.fake.questions[2].contains(QStringLiteral("الجمعة")));
        QCOMPARE(count(), QStringLiteral("4"));
    }

    void numberingAndListOrder() {
        Fixture f;
        // B3 already has numbers 1 to 3, spread over two months and two years. The next one must
        // be 4, which shows that mosalsal counts through all of a student's rows and does not
        // restart with a month or year. B1 has none and starts at 1.
        fiveStudents(f, {latenessRow("B3", 1, 1446, 2, 1), latenessRow("B3", 2, 1446, 2, 2),
                         latenessRow("B3", 3, 1445, 9, 9)});
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        h.check("List7", 0);
        h.check("List7", 2);
        h.get<QPushButton>("Command1")->click();
        QCOMPARE(f.dump(kFile, "select numberh, mosalsal from st_takhir where date1_d = 10 order by rowid"),
                 QStringLiteral("B1|1\nB3|4"));
        // Recorded entries leave List7 and take their place by name in List5; the rest keep their
        // order.
        QCOMPARE(h.items("List7"), QStringList({nameOf("ثامر"), nameOf("زياد"), nameOf("صالح")}));
        QCOMPARE(h.items("List5"), QStringList({nameOf("بدر"), nameOf("حمد")}));
    }

    // Another clerk recorded ثامر after this window read its lists: he keeps
    // his one row, بدر is recorded, the clerk is told, and the lists show
    // what is stored.
    void aStudentRecordedByAnotherClerkMeanwhileIsNotRecordedTwice() {
        Fixture f;
        fiveStudents(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        data::LatenessEntry other;
        // The date is taken from the window's own fields, year first, so that both clerks record
        // the same day. On another day B2 would not count as already recorded.
        other.date = lateness::dateOfFields(h.text("Text1(2)"), h.text("Text1(1)"), h.text("Text1(0)"));
        // The time is followed directly by the base date, with no space between; it is stored as
        // 1900-01-01 00:05:00.
        other.duration = QStringLiteral("0:05:001900-01-01");
        {
            auto db = data::Database::open(f.location(kFile));
            QCOMPARE(data::recordLateness(*db, {"B2"}, other), QStringList());
        }
        QCOMPARE(h.items("List7").size(), 5); // not seen yet
        h.check("List7", h.rowOf("List7", nameOf("بدر")));
        h.check("List7", h.rowOf("List7", nameOf("ثامر")));
        h.get<QPushButton>("Command1")->click();

        QCOMPARE(h.fake.messages.size(), 1);
        QVERIFY2(h.fake.messages.first().contains(nameOf("ثامر") + QStringLiteral(" (B2)")),
                 qPrintable(h.fake.messages.first()));
        QVERIFY(!h.fake.messages.first().contains(nameOf("بدر")));
        // The durations tell whose row survived: five minutes is the other clerk's, zero is what
        // this window stores. B2 must keep 00:05:00.
        QCOMPARE(f.dump(kFile, "select numberh, mosalsal, almodah from st_takhir order by numberh"),
                 QStringLiteral("B1|1|1900-01-01 00:00:00\nB2|1|1900-01-01 00:05:00"));
        QCOMPARE(h.items("List5"), QStringList({nameOf("بدر"), nameOf("ثامر")}));
        QCOMPARE(h.counters(), QStringList({"5", "3", "2", "40  %"}));
    }

    // With no entry checked, both buttons must leave the table and the counters alone.
    void nothingCheckedStoresNothing() {
        Fixture f;
        fiveStudents(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        h.get<QPushButton>("Command1")->click();
        h.get<QPushButton>("Command2")->click();
        QCOMPARE(f.dump(kFile, "select count(*) from st_takhir"), QStringLiteral("0"));
        QCOMPARE(h.counters(), QStringList({"5", "5", "0", "0  %"}));
    }

    void clearingDeletesTheDaysRowAndRenumbers() {
        Fixture f;
        fiveStudents(f, {
                            latenessRow("B1", 1, 1446, 3, 1), latenessRow("B1", 2, 1446, 3, 10),
                            latenessRow("B1", 3, 1446, 3, 2), latenessRow("B2", 1, 1446, 3, 10),
                            latenessRow("B2", 2, 1446, 3, 10), // twice today
                            latenessRow("B3", 1, 1446, 3, 10), // the only row
                        });
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QCOMPARE(h.items("List5"), QStringList({nameOf("بدر"), nameOf("ثامر"), nameOf("حمد")}));
        for (int row = 0; row < 3; ++row)
            h.check("List5", row);
        h.get<QPushButton>("Command2")->click();
        QVERIFY(h.fake.messages.isEmpty());
        // One row of the day goes for each checked entry, and the student's remaining rows close
        // the gap. B1 loses number 2, so number 3 (day 2) becomes 2. B2 loses one of its two rows
        // and the other ends as number 1. B3 has nothing left.
        QCOMPARE(f.dump(kFile, "select numberh, mosalsal, date1_d from st_takhir order by rowid"),
                 QStringLiteral("B1|1|1\nB1|2|2\nB2|1|10"));
        // B2 still has a row today and stays late; the others are present again.
        QCOMPARE(h.items("List5"), QStringList{nameOf("ثامر")});
        QCOMPARE(h.list("List7")->count(), 4);
        // The second press takes B2's remaining row of the day.
        h.check("List5", 0);
        h.get<QPushButton>("Command2")->click();
        QCOMPARE(f.dump(kFile, "select count(*) from st_takhir where numberh = 'B2'"), QStringLiteral("0"));
    }

    void sharedNamesRecordAndClearTheirOwnStudent() {
        Fixture f;
        fiveStudents(f, {}, {"سعد", "سعد", "بدر"});
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        const QString saad = nameOf("سعد");
        QCOMPARE(h.items("List7"), QStringList({nameOf("بدر"), saad, saad}));

        // One of the two checked: that entry's student gets the row.
        const int second = 2;
        // Equal names cannot identify a student, so the entry's key is looked up in the roster.
        // This is done before the press, because recording moves the entry out of List7.
        const QString who = h.w->roster().numbers[h.list("List7")->keyAt(second)];
        h.check("List7", second);
        h.get<QPushButton>("Command1")->click();
        QCOMPARE(f.dump(kFile, "select numberh from st_takhir"), who);
        h.type("Text1(0)", "10"); // rebuild from the file: the same student is late
        QCOMPARE(h.w->roster().numbers[h.list("List5")->keyAt(0)], who);

        // Both equal entries checked: one row each, never two for one.
        h.type("Text1(0)", "11");
        // On day 11 nobody is late yet, so the list is full again: row 0 is بدر and rows 1 and 2
        // are the two equal names.
        h.check("List7", 1);
        h.check("List7", 2);
        h.get<QPushButton>("Command1")->click();
        QStringList expected;
        for (const QString& n : {QStringLiteral("B1"), QStringLiteral("B2")}) {
            // The student recorded on day 10 gets number 2 on day 11, the other number 1. If who
            // is B2, the rows are B1|1|11, B2|1|10, B2|2|11.
            if (n == who)
                expected << n + "|1|10" << n + "|2|11";
            else
                expected << n + "|1|11";
        }
        QCOMPARE(f.dump(kFile, "select numberh, mosalsal, date1_d from st_takhir order by numberh, rowid"),
                 expected.join(u'\n'));
        QCOMPARE(h.items("List5"), QStringList({saad, saad}));

        // Clearing one of two equal late entries clears that entry's student only.
        const QString cleared = h.w->roster().numbers[h.list("List5")->keyAt(1)];
        h.check("List5", 1);
        h.get<QPushButton>("Command2")->click();
        QCOMPARE(f.dump(kFile,
                        QStringLiteral("select count(*) from st_takhir where date1_d = 11 and numberh = '%1'")
                            .arg(cleared)),
                 QStringLiteral("0"));
        QCOMPARE(f.dump(kFile, "select count(*) from st_takhir where date1_d = 11"), QStringLiteral("1"));
    }

    // Both buttons must be all or nothing. The triggers refuse a step late in the work, when
    // earlier steps have already changed rows that must then be undone.
    void aFailureInThePressLeavesEverythingAsItWas() {
        Fixture f;
        fiveStudents(f, {latenessRow("B4", 1, 1446, 3, 10), latenessRow("B4", 2, 1446, 3, 1),
                         latenessRow("B4", 3, 1446, 3, 2)});
        if (onServer()) {
            // The same refusals from the server.
            auto db = f.open(kFile);
            // The function has to exist before the trigger that names it. It checks TG_OP so that
            // a new row numbered 2 passes and only an update to 2 is refused.
            db->execute(
                {QStringLiteral("create function refuse() returns trigger language plpgsql as $$ begin "
                                "if new.numberh = 'B3' then raise exception 'forced failure'; end if; "
                                "if TG_OP = 'UPDATE' and new.mosalsal = 2 then "
                                "raise exception 'forced renumbering failure'; end if; return new; end $$"),
                 {}});
            db->execute(
                {QStringLiteral("create trigger refuse before insert or update on st_takhir for each row "
                                "execute function refuse()"),
                 {}});
        } else {
            auto w = schema::Writer(f.path(kFile));
            // The engine refuses the third new row and the renumbering of B4.
            w.exec("CREATE TRIGGER no_b3 BEFORE INSERT ON st_takhir WHEN NEW.numberh = 'B3' "
                   "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
            w.exec("CREATE TRIGGER no_renumber BEFORE UPDATE ON st_takhir WHEN NEW.mosalsal = 2 "
                   "BEGIN SELECT RAISE(ABORT, 'forced renumbering failure'); END");
        }
        // Taken after the triggers are in place, so that they are part of both snapshots and only
        // the window's own changes could make a difference.
        const QByteArray before = f.snapshot(kFile);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        const QStringList present = h.items("List7");
        // B4 is late and absent from List7, so these rows are B1, B2 and B3. The refusal of B3
        // must also take back the rows of B1 and B2.
        for (int row : {0, 1, 2})
            h.check("List7", row);
        h.get<QPushButton>("Command1")->click();
        QCOMPARE(h.fake.messages.size(), 1);
        QVERIFY(h.fake.messages[0].contains("forced failure"));
        QCOMPARE(h.items("List7"), present); // nothing moved
        QCOMPARE(h.list("List5")->count(), 1);
        QCOMPARE(f.snapshot(kFile), before);

        // Clearing B4 removes its number 1 and then has to turn 2 into 1 and 3 into 2. The last of
        // these is refused, so the deleted row must come back too.
        h.check("List5", 0);
        h.get<QPushButton>("Command2")->click();
        QCOMPARE(h.fake.messages.size(), 2);
        QVERIFY(h.fake.messages[1].contains("forced renumbering failure"));
        QCOMPARE(f.snapshot(kFile), before);
        QCOMPARE(f.dump(kFile, "select max(mosalsal) from st_takhir"), QStringLiteral("3"));
    }

    // Each row names one field, the bad value put into it and a piece of the expected message. The
    // numbers lie just past a limit: 31 after 30, 1501 after 1500, and durations of exactly 24
    // hours.
    void refusals_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty day") << "Text1(0)"
                                   << "" << QStringLiteral("اليوم");
        QTest::newRow("empty month") << "Text1(1)"
                                     << "" << QStringLiteral("الشهر");
        QTest::newRow("empty year") << "Text1(2)"
                                    << "" << QStringLiteral("السنة");
        QTest::newRow("day 31") << "Text1(0)"
                                << "31" << QStringLiteral("اليوم يجب أن يكون بين 1 و 30");
        QTest::newRow("year 1501") << "Text1(2)"
                                   << "1501" << QStringLiteral("السنة يجب أن تكون بين 1400 و 1500");
        QTest::newRow("24 hours") << "Text1(4)"
                                  << "24" << QStringLiteral("24 ساعة");
        QTest::newRow("23 hours 60 minutes") << "Text1(3)"
                                             << "60" << QStringLiteral("24 ساعة");
    }
    void refusals() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        Fixture f;
        fiveStudents(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        // Sixty minutes reach the limit only together with 23 hours: 23 × 60 + 60 = 1440 minutes,
        // a full day.
        if (field == "Text1(3)")
            h.get<QLineEdit>("Text1(4)")->setText("23");
        h.get<QLineEdit>(field)->setText(value);
        h.check("List7", 0);
        h.get<QPushButton>("Command1")->click();
        QCOMPARE(h.fake.messages.size(), 1);
        QVERIFY2(h.fake.messages[0].contains(message), qPrintable(h.fake.messages[0]));
        // A refusal stores nothing and keeps the check, so the clerk can correct the field and
        // press again.
        QCOMPARE(f.dump(kFile, "select count(*) from st_takhir"), QStringLiteral("0"));
        QCOMPARE(h.list("List7")->count(), 5);
        QVERIFY(h.list("List7")->isChecked(0));
    }
};

QTEST_MAIN(TestRecording)
#include "tst_recording.moc"
