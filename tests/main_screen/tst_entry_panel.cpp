/*
 * Drives the main window through its own widgets and compares what the two student lists, the
 * date, week and term fields, the details and the buttons then show. A slot first writes the
 * shared data and a school through the Fixture, then starts the window through the Harness,
 * because the rows have to exist before the window loads them. From there a typed date or a chosen
 * list entry flows through the window's signal handling into the other widgets, and one slot
 * follows it on into the stored rows. Message boxes are collected in h.fake.messages, so an empty
 * list there means that nothing was refused.
 */
#include "harness.h"

#include "calendar_window/calendar_window.h"

#include <QApplication>
#include <QClipboard>
#include <QTableWidget>
#include <QTimer>

using namespace tardel;
using namespace tardel::test;
using End = main_screen::MainWindow::StartupEnd;

namespace {
// Puts the given lateness rows into the standard school and starts the window on it. It must be
// the first step of a slot, since rows added later would miss the loading done by start().
void startStandard(Fixture& f, Harness& h, std::vector<schema::Lateness> rows = {}) {
    f.shared({});
    {
        // The inner block ends the life of w before start() runs, so the school is no longer held
        // by its writer when the window opens it.
        auto w = standardSchool(f);
        w->addLateness(rows);
    }
    QCOMPARE(h.start(), End::Complete);
}
} // namespace

// A slot builds its own Fixture and Harness, so rows, settings of the widgets and messages do not
// carry over to the next. The Fixture is declared first and therefore outlives the Harness that
// was built on it.
class TestEntryPanel : public QObject {
    Q_OBJECT

private slots:
    // The weeks changed in their window from the main window's button: once
    // saved, the week of the date on screen is looked up in the new weeks.
    void savedWeeksAreLookedUpAtOnce() {
        Fixture f;
        Harness h(f);
        startStandard(f, h);
        auto* week = h.get<QComboBox>("Combo3(1)");
        // In this school the index of the week box equals the week number: the 5th gives 1, the
        // 10th gives 2 and the 16th gives 3.
        QCOMPARE(week->currentIndex(), 2); // the 10th lies in week 2
        bool saved = false;
        // The timer has to be queued before the click: click() opens a modal window and does not
        // return until that is closed, so the lambda runs inside the window's own event loop.
        QTimer::singleShot(0, h.w.get(), [&saved] {
            auto* calendar =
                qobject_cast<calendar_window::CalendarWindow*>(QApplication::activeModalWidget());
            // Without the expected window the lambda leaves saved at false, and the QVERIFY after
            // the click reports it.
            if (!calendar)
                return;
            // Week 2 ends on the 9th; week 3 begins on the 10th.
            auto* table = calendar->findChild<QTableWidget*>("weeksTable");
            // Rows count from 0, so row 1 is week 2 and row 2 is week 3. Both cells change
            // together, which keeps the two weeks adjoining without a shared day or a gap.
            table->item(1, calendar_window::CalendarWindow::LastDay)->setText("1446/3/9");
            table->item(2, calendar_window::CalendarWindow::FirstDay)->setText("1446/3/10");
            calendar->findChild<QPushButton*>("saveWeeks")->click();
            // An edited table with no changes left has been stored; a refused save would leave
            // hasChanges() true.
            saved = !calendar->hasChanges();
            // Closing the calendar ends its event loop and lets the click() on weeksButton return.
            calendar->reject();
        });
        h.get<QPushButton>("weeksButton")->click();
        QVERIFY(saved);
        QVERIFY(h.fake.messages.isEmpty());
        // The date was not touched: the 10th went from week 2 to week 3 purely because the weeks
        // were read again.
        QCOMPARE(week->currentIndex(), 3);
    }

    void typingADateShowsThatDay() {
        Fixture f;
        Harness h(f);
        startStandard(f, h, {latenessRow("S1", 1, 1446, 3, 5)});
        // The window starts on the 10th, so the lateness of the 5th must not be listed yet.
        QCOMPARE(h.items("List5"), QStringList());

        // "05" and "5" find the same day; each digit runs the whole handling.
        h.type("Text1(0)", "05");
        QCOMPARE(h.items("List5"), QStringList{kAhmad});
        h.type("Text1(0)", "5");
        QCOMPARE(h.items("List5"), QStringList{kAhmad});
        // Day 5 lies in week 1.
        QCOMPARE(h.get<QComboBox>("Combo3(1)")->currentIndex(), 1);

        // Typing a year digit by digit: partial years find no week and keep it.
        h.type("Text1(2)", "14");
        // After "14" the week box still shows week 1 from the full date, while the late list is
        // already empty: the two react differently to a year that matches nothing.
        QCOMPARE(h.get<QComboBox>("Combo3(1)")->currentIndex(), 1);
        QCOMPARE(h.items("List5"), QStringList());
        // type() replaces the field's text, whereas keyClicks() adds at the cursor, so "14" grows
        // through "144" to "1446" and the student is found again.
        QTest::keyClicks(h.get<QLineEdit>("Text1(2)"), "46");
        QCOMPARE(h.items("List5"), QStringList{kAhmad});

        // A date change resets type, excuse and duration.
        h.get<QComboBox>("Combo3(0)")->setCurrentIndex(2);
        h.get<QComboBox>("Combo3(3)")->setCurrentIndex(1);
        h.get<QLineEdit>("Text1(3)")->setText("15");
        // The day passes through 1 before it becomes 16, so the date handling runs for both; what
        // is compared is the state after the last digit.
        h.type("Text1(0)", "16");
        QCOMPARE(h.get<QComboBox>("Combo3(0)")->currentIndex(), 0);
        QCOMPARE(h.get<QComboBox>("Combo3(3)")->currentIndex(), 0);
        QCOMPARE(h.text("Text1(3)"), QStringLiteral("00"));
        QCOMPARE(h.get<QComboBox>("Combo3(1)")->currentIndex(), 3);

        // Duration fields run no date handling.
        h.check("List7", 0);
        h.get<QLineEdit>("Text1(4)")->setText("2");
        QVERIFY(h.list("List7")->isChecked(0));
    }

    void onlyDigitsReachTheFields() {
        Fixture f;
        Harness h(f);
        startStandard(f, h);
        QLineEdit* day = h.get<QLineEdit>("Text1(0)");
        // The letter and the hyphen are dropped one by one while the digit before them stays.
        h.type("Text1(0)", "1a-");
        QCOMPARE(day->text(), QStringLiteral("1"));
        // The field holds "1", so the 2 still fits and the 3 is refused.
        QTest::keyClicks(day, "23"); // at most two characters
        QCOMPARE(day->text(), QStringLiteral("12"));
        // A paste is taken whole or not at all: "x7" contains a digit, yet the selected "12" stays
        // instead of becoming "7".
        QApplication::clipboard()->setText("x7");
        day->selectAll();
        day->paste();
        QCOMPARE(day->text(), QStringLiteral("12"));
        QLineEdit* year = h.get<QLineEdit>("Text1(2)");
        h.type("Text1(2)", "144699");
        QCOMPARE(year->text(), QStringLiteral("1446"));
    }

    void leavingAFieldChecksTheDateAndKeepsTheFocus() {
        Fixture f;
        Harness h(f);
        startStandard(f, h);
        h.w->show();
        // Qt delivers focus changes to the widgets of an active window, so without this wait
        // leaving the field would trigger no check.
        QVERIFY(QTest::qWaitForWindowActive(h.w.get()));
        QLineEdit* day = h.get<QLineEdit>("Text1(0)");
        QLineEdit* minutes = h.get<QLineEdit>("Text1(3)");
        day->setFocus();
        h.type("Text1(0)", "31");
        // The month is made wrong without visiting it, which shows that leaving the day field
        // checks the whole date. The messages come in field order, day before month.
        h.get<QLineEdit>("Text1(1)")->setText("13");
        minutes->setFocus(Qt::TabFocusReason);
        // Lets events queued by the focus change run before the messages and the focus are
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(h.fake.messages, QStringList({QStringLiteral("اليوم يجب أن يكون بين 1 و 30"),
                                               QStringLiteral("الشهر يجب أن يكون بين 1 و 12")}));
        // The focus goes back to the first wrong field, and its text is selected so that the next
        // key replaces it.
        QCOMPARE(QApplication::focusWidget(), day);
        QCOMPARE(day->selectedText(), QStringLiteral("31"));

        // Leaving the duration fields checks the date fields too.
        h.fake.messages.clear();
        // 30 and 12 are the upper ends of the ranges named in the two messages above, so both must
        // be accepted.
        h.type("Text1(0)", "30");
        h.get<QLineEdit>("Text1(1)")->setText("12");
        h.get<QLineEdit>("Text1(2)")->setText("1399");
        minutes->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // What the year 1399 brought up is discarded and not compared. The comparison below is for
        // 1400, which has to pass silently and let the focus move on.
        h.fake.messages.clear();
        h.get<QLineEdit>("Text1(2)")->setText("1400");
        h.get<QLineEdit>("Text1(4)")->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QVERIFY(h.fake.messages.isEmpty());
        QCOMPARE(QApplication::focusWidget(), h.get<QLineEdit>("Text1(4)"));
    }

    void weekAndTermFollowTheWeekTable() {
        Fixture f;
        f.shared({});
        {
            auto w = standardSchool(f);
            // A row is week, term, first day and last day. Day 6 lies in the first row and in the
            // second, and it is the clearing row that has to show.
            w->addWeeks({{19, 2, 1446, 4, 1, 1446, 4, 7},   // second term
                         {-1, 0, 1446, 4, 6, 1446, 4, 7},   // clears both boxes
                         {25, 3, 1446, 4, 8, 1446, 4, 9}}); // no such items: nothing changes
        }
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        auto* week = h.get<QComboBox>("Combo3(1)");
        auto* term = h.get<QComboBox>("Combo3(2)");
        h.type("Text1(1)", "4");
        h.type("Text1(0)", "2");
        QCOMPARE(week->currentIndex(), 19);
        // The term box counts from 0, so term 2 is index 1, and the term 0 of the clearing row
        // becomes -1, no selection.
        QCOMPARE(term->currentIndex(), 1);
        h.type("Text1(0)", "6");
        QCOMPARE(week->currentIndex(), -1);
        QCOMPARE(term->currentIndex(), -1);
        // Day 3 brings week 19 back first. Coming straight from the cleared boxes, day 8 could not
        // show that an unknown week leaves the old choice standing.
        h.type("Text1(0)", "3");
        h.type("Text1(0)", "8");
        QCOMPARE(week->currentIndex(), 19);
        QCOMPARE(term->currentIndex(), 1);
        // An empty day belongs to no week, and the box keeps what it showed.
        h.type("Text1(0)", "");
        QCOMPARE(week->currentIndex(), 19);
    }

    void aLateStudentsDetailsAreShown() {
        Fixture f;
        Harness h(f);
        startStandard(f, h, {latenessRow("S2", 1, 1446, 3, 10, 65, 2, 2, 1.0, QStringLiteral("موعد طبي"))});
        h.list("List5")->setCurrentRow(0);
        QCOMPARE(h.get<QComboBox>("Combo3(0)")->currentIndex(), 2);
        QCOMPARE(h.get<QComboBox>("Combo3(3)")->currentIndex(), 2);
        QCOMPARE(h.get<QComboBox>("Combo3(4)")->currentText(), QStringLiteral("موعد طبي"));
        // The stored 65 minutes are split as 65 = 1 * 60 + 5, hours in one field and minutes in
        // the other, with no leading zero.
        QCOMPARE(h.text("Text1(4)"), QStringLiteral("1"));
        QCOMPARE(h.text("Text1(3)"), QStringLiteral("5"));
    }

    // Looking at a late student's stored details never changes what the
    // clerk records next: the clerk's own entry comes back when the present
    // list is used, the record button is pressed or the selection changes;
    // a change the clerk makes to the details shown makes them the entry.
    void lookingAtALateStudentLeavesTheClerksEntry_data() {
        QTest::addColumn<QString>("after");
        QTest::newRow("record at once") << "record";
        QTest::newRow("a present student checked") << "present";
        QTest::newRow("another date and back") << "date";
        QTest::newRow("the details shown edited") << "edit";
    }
    void lookingAtALateStudentLeavesTheClerksEntry() {
        QFETCH(QString, after);
        Fixture f;
        Harness h(f);
        startStandard(f, h,
                      {latenessRow("S2", 1, 1446, 3, 10, 39, 2, 2, 1.0, QStringLiteral("تأخر الحافلة"))});
        // The clerk's entry: arrival 7:31, excuse accepted, a reason.
        auto* arrival = h.get<QLineEdit>("arrivalTime");
        arrival->setFocus();
        QTest::keyClicks(arrival, "7:31");
        // Return commits the arrival time; 7:31 gives 31 minutes, so lateness is counted from 7:00
        // here.
        QTest::keyClick(arrival, Qt::Key_Return);
        QCOMPARE(h.text("Text1(3)"), QStringLiteral("31"));
        h.get<QComboBox>("Combo3(0)")->setCurrentIndex(1);
        h.get<QComboBox>("Combo3(3)")->setCurrentIndex(1);
        h.get<QComboBox>("Combo3(4)")->setEditText(QStringLiteral("مراجعة المستشفى"));

        // The late student's details, with the arrival their duration means.
        h.list("List5")->setCurrentRow(0);
        QCOMPARE(h.text("Text1(3)"), QStringLiteral("39"));
        QCOMPARE(h.text("arrivalTime"), QStringLiteral("7:39"));
        QCOMPARE(h.get<QComboBox>("Combo3(4)")->currentText(), QStringLiteral("تأخر الحافلة"));

        // The duration is stored as a time of day on 1900-01-01, so 31 minutes read 00:31:00. This
        // value holds for the cases "record" and "present", which must both store the clerk's own
        // entry.
        QString expected = QStringLiteral("1|1|مراجعة المستشفى|1900-01-01 00:31:00");
        if (after == u"present") {
            h.list("List7")->setCurrentRow(0);
            QCOMPARE(h.text("arrivalTime"), QStringLiteral("7:31"));
            QCOMPARE(h.text("Text1(3)"), QStringLiteral("31"));
        } else if (after == u"date") {
            // A new date starts the type, the excuse and the duration
            // afresh, the arrival with them; the clerk's reason stays.
            h.type("Text1(0)", "11");
            h.type("Text1(0)", "10");
            QCOMPARE(h.get<QComboBox>("Combo3(4)")->currentText(), QStringLiteral("مراجعة المستشفى"));
            QCOMPARE(h.text("arrivalTime"), QString());
            expected = QStringLiteral("0|0|مراجعة المستشفى|1900-01-01 00:00:00");
        } else if (after == u"edit") {
            auto* minutes = h.get<QLineEdit>("Text1(3)");
            minutes->selectAll();
            // Only the minutes are typed, yet the type, the excuse and the reason of the late
            // student go into the new row as well, since the edit adopts the details as a whole.
            QTest::keyClicks(minutes, "45");
            expected = QStringLiteral("2|2|تأخر الحافلة|1900-01-01 00:45:00");
        }
        h.check("List7", h.rowOf("List7", h.items("List7").value(0)));
        h.get<QPushButton>("Command1")->click();
        QVERIFY2(h.fake.messages.isEmpty(), qPrintable(h.fake.messages.join(u'\n')));
        // S2 had a row from the start; leaving it out makes the dump exactly the one row that was
        // just recorded.
        QCOMPARE(f.dump("raRUVI.mdb", "select is_accept, late_reson, alsabab, almodah from st_takhir where "
                                      "numberh <> 'S2'"),
                 expected);
    }

    // The report opens on the student the clerk chose: the entry last made
    // current in either list, else the first checked; none: the first.
    void theReportOpensOnTheChosenStudent() {
        Fixture f;
        Harness h(f);
        startStandard(f, h, {latenessRow("S2", 1, 1446, 3, 10)});
        QCOMPARE(h.w->reportStudent(), -1);
        // reportStudent() is an index into the roster. value() gives an empty string for -1, where
        // operator[] would be out of range.
        const auto chosen = [&h] { return h.w->roster().numbers.value(h.w->reportStudent()); };
        h.check("List7", 0);
        QCOMPARE(chosen(), QStringLiteral("S1"));
        // S1 is still checked at this point, so the current entry has to win over the check mark.
        h.list("List5")->setCurrentRow(0);
        QCOMPARE(chosen(), QStringLiteral("S2"));
        h.list("List7")->setCurrentRow(0);
        QCOMPARE(chosen(), QStringLiteral("S1"));
    }

    void detailsOfTheClickedStudentAmongSharedNames() {
        Fixture f;
        f.shared({});
        {
            auto w = f.school();
            w->addGrades({{1, QStringLiteral("الأول")}});
            w->addSections({{1, 1, QStringLiteral("أ")}});
            // Both students have the same full name and differ in their number, so a lookup by
            // name could not tell them apart. Minutes and reasons differ to show whose row was
            // read.
            w->addStudents(
                {student("A", "سعد", "علي", "فهد", "الحربي"), student("B", "سعد", "علي", "فهد", "الحربي")});
            w->addLateness({latenessRow("A", 1, 1446, 3, 10, 20, 1, 1, 1.0, "أ"),
                            latenessRow("B", 1, 1446, 3, 10, 40, 2, 2, 1.0, "ب")});
        }
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QCOMPARE(h.list("List5")->count(), 2);
        for (int row : {1, 0}) {
            h.list("List5")->setCurrentRow(row);
            // keyAt() turns the list row into a roster index, so the expectation does not depend
            // on how the list orders two equal names.
            const QString number = h.w->roster().numbers[h.list("List5")->keyAt(row)];
            QCOMPARE(h.get<QComboBox>("Combo3(4)")->currentText(),
                     number == "A" ? QStringLiteral("أ") : QStringLiteral("ب"));
            QCOMPARE(h.text("Text1(3)"), number == "A" ? QStringLiteral("20") : QStringLiteral("40"));
        }
    }

    void moveButtonsFollowTheCheckMarks() {
        Fixture f;
        Harness h(f);
        startStandard(f, h, {latenessRow("S2", 1, 1446, 3, 10)});
        auto* add = h.get<QPushButton>("Command1");
        auto* back = h.get<QPushButton>("Command2");
        h.check("List7", 0);
        QVERIFY(add->isEnabled());
        h.check("List7", 0, false);
        QVERIFY(!add->isEnabled());
        h.check("List5", 0);
        QVERIFY(back->isEnabled());
        h.check("List5", 0, false);
        QVERIFY(!back->isEnabled());
        // Nothing is checked any more, so the enabled buttons can come only from the date change.
        h.type("Text1(0)", "9"); // a date change enables both
        QVERIFY(add->isEnabled());
        QVERIFY(back->isEnabled());
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included here for the
// meta-object code to be linked.
QTEST_MAIN(TestEntryPanel)
#include "tst_entry_panel.moc"
