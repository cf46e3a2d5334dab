// "أسابيع الدراسة" driven through its controls: what the clerk changes is
// what the file holds after a save, and a refused list leaves the file and
// the table as they were.
#include "calendar_window/calendar_window.h"
#include "fake_platform.h"
#include "fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace tardel;
using calendar_window::CalendarWindow;

namespace {

// Puts four weeks in the file. Each row gives the week's number, then its term, first day and last
// day, so the last row is week 1 of term 2. The table lists them in this same order, which is why
// the tests can speak of rows 0 to 3.
void schoolWithWeeks(test::Fixture& f) {
    f.shared({});
    f.school()->addWeeks({{1, 1, 1447, 3, 1, 1447, 3, 5},
                          {2, 1, 1447, 3, 8, 1447, 3, 12},
                          {3, 1, 1447, 3, 15, 1447, 3, 19},
                          {1, 2, 1447, 7, 15, 1447, 7, 19}});
}

// The window under test with the fake platform it talks to. The constructor does not read the
// weeks, so each test calls load() before it touches the table.
struct Window {
    explicit Window(test::Fixture& f) {
        platform::Environment env;
        env.dataDir = f.location();
        env.platform = &fake;
        w = std::make_unique<CalendarWindow>(env, f.location(QStringLiteral("raRUVI.mdb")), QString());
    }
    QTableWidget* table() const { return w->findChild<QTableWidget*>(QStringLiteral("weeksTable")); }
    void click(const char* button) const { w->findChild<QPushButton*>(QString::fromLatin1(button))->click(); }
    // Types over a day's cell as the clerk does: the cell opens on a key, the
    // text is replaced, Enter keeps it.
    void typeDay(int row, int column, const QString& text) const {
        QTableWidget* t = table();
        w->show();
        t->setCurrentCell(row, column);
        t->editItem(t->item(row, column));
        // This takes the first line edit found under the table, so an editor left from an earlier
        // call would be mistaken for the new one. The settle() that ends each call prevents that.
        auto* editor = t->findChild<QLineEdit*>();
        // A failure here returns from this helper alone: the test is marked failed, but its caller
        // runs on.
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
    }
    // The view keeps an edit and closes its editor when the events queued
    // by Enter are handled.
    static void settle() {
        QCoreApplication::processEvents();
        // The view drops its editor with deleteLater(), and processEvents() does not deliver such
        // deletions, so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Declared before the window so that it is destroyed after it: the window's environment holds
    // a plain pointer to this object.
    test::FakePlatform fake;
    std::unique_ptr<CalendarWindow> w;
};

// The fixed order makes the dump comparable as text. A week reads as "1|2|1447|3|8|12": term,
// week, first day in full, then the day number alone of its end.
const QString kWeeks = QStringLiteral(
    "select term_id, id, start_y, start_m, start_d, end_d from week_code order by term_id, id");

} // namespace

class TestCalendarWindow : public QObject {
    Q_OBJECT

private slots:
    void showsTheWeeksInOrder() {
        test::Fixture f;
        schoolWithWeeks(f);
        Window c(f);
        QVERIFY(c.w->load());
        QCOMPARE(c.w->rowCount(), 4);
        QCOMPARE(c.w->shownText(3, CalendarWindow::Term), QStringLiteral("الثاني"));
        QCOMPARE(c.w->shownText(2, CalendarWindow::Week), QStringLiteral("الثالث"));
        QCOMPARE(c.w->shownText(1, CalendarWindow::FirstDay), QStringLiteral("1447/3/8"));
        QCOMPARE(c.w->shownText(1, CalendarWindow::LastDay), QStringLiteral("1447/3/12"));
        QVERIFY(!c.w->hasChanges());
        QCOMPARE(c.w->layoutDirection(), Qt::RightToLeft);
        QVERIFY(c.w->width() <= 1024 && c.w->height() <= 560);
    }

    // "edit" picks the branch in the test below, and "holds" is the whole week table expected
    // afterwards, so a week wrongly touched or left behind also fails.
    void savedEditsAreWhatTheFileHolds_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("holds");
        QTest::newRow("a day changed")
            << "day"
            << "1|1|1447|3|1|5\n1|2|1447|3|9|12\n1|3|1447|3|15|19\n2|1|1447|7|15|19";
        // The new week lies seven days after the one it follows: 15 to 19 becomes 22 to 26, and
        // the number goes from 3 to 4.
        QTest::newRow("a week added after the term's last")
            << "add"
            << "1|1|1447|3|1|5\n1|2|1447|3|8|12\n1|3|1447|3|15|19\n1|4|1447|3|22|26\n2|1|1447|7|15|19";
        // The weeks that stay keep their numbers, so term 1 is left with weeks 1 and 3.
        QTest::newRow("a holiday week taken out") << "remove"
                                                  << "1|1|1447|3|1|5\n1|3|1447|3|15|19\n2|1|1447|7|15|19";
        QTest::newRow("a week moved to the next number")
            << "renumber"
            << "1|1|1447|3|1|5\n1|2|1447|3|8|12\n1|4|1447|3|15|19\n2|1|1447|7|15|19";
    }
    void savedEditsAreWhatTheFileHolds() {
        QFETCH(QString, edit);
        QFETCH(QString, holds);
        test::Fixture f;
        schoolWithWeeks(f);
        Window c(f);
        QVERIFY(c.w->load());
        int saved = 0;
        QObject::connect(c.w.get(), &CalendarWindow::weeksSaved, c.w.get(), [&saved] { ++saved; });
        if (edit == u"day") {
            c.typeDay(1, CalendarWindow::FirstDay, QStringLiteral("1447/3/9"));
        } else if (edit == u"add") {
            // Row 2 is the last week of term 1. The added week must appear right below it as row
            // 3, ahead of term 2's week.
            c.table()->setCurrentCell(2, CalendarWindow::Week);
            c.click("addWeek");
            QCOMPARE(c.w->shownText(3, CalendarWindow::FirstDay), QStringLiteral("1447/3/22"));
        } else if (edit == u"remove") {
            c.table()->setCurrentCell(1, CalendarWindow::Week);
            c.click("removeWeek");
        } else {
            // The week's list opens on the cell and the next name is chosen.
            QTableWidget* t = c.table();
            c.w->show();
            t->setCurrentCell(2, CalendarWindow::Week);
            t->editItem(t->item(2, CalendarWindow::Week));
            auto* box = t->findChild<QComboBox*>(QStringLiteral("choiceEditor"));
            QVERIFY(box);
            // One step down goes from the third week to the fourth, a number still free in term 1.
            QTest::keyClick(box, Qt::Key_Down);
            QTest::keyClick(box, Qt::Key_Return);
            Window::settle();
        }
        QVERIFY(c.w->hasChanges());
        c.click("saveWeeks");
        QVERIFY2(c.fake.messages.isEmpty(), qPrintable(c.fake.messages.join(u'\n')));
        QCOMPARE(saved, 1);
        QVERIFY(!c.w->hasChanges());
        // Read from the file itself, not from the window, so a save that only cleared the change
        // mark would fail.
        QCOMPARE(f.dump(QStringLiteral("raRUVI.mdb"), kWeeks), holds);
    }

    // An overlap is refused in the error box: nothing is written and the
    // clerk's table stays as typed, to be put right.
    void anOverlapIsRefused() {
        test::Fixture f;
        schoolWithWeeks(f);
        Window c(f);
        QVERIFY(c.w->load());
        // Taken after load(), so the comparisons below cover only what the refused saves do.
        const QByteArray before = f.snapshot(QStringLiteral("raRUVI.mdb"));
        // Week 1 now ends on the 9th while week 2 starts on the 8th, so they share two days.
        c.typeDay(0, CalendarWindow::LastDay, QStringLiteral("1447/3/9"));
        c.click("saveWeeks");
        QCOMPARE(c.fake.messages.size(), 1);
        QVERIFY2(c.fake.messages[0].contains(QStringLiteral("يتداخل")), qPrintable(c.fake.messages[0]));
        QCOMPARE(c.fake.titles, QStringList{platform::kErrorTitle});
        QCOMPARE(f.snapshot(QStringLiteral("raRUVI.mdb")), before);
        QVERIFY(c.w->hasChanges());
        QCOMPARE(c.w->shownText(0, CalendarWindow::LastDay), QStringLiteral("1447/3/9"));

        // A day that is no date at all is named the same way.
        c.typeDay(0, CalendarWindow::LastDay, QStringLiteral("1447/3"));
        c.click("saveWeeks");
        // The fake keeps every message, so the second refusal is counted as 2 and read at index 1.
        QCOMPARE(c.fake.messages.size(), 2);
        QVERIFY2(c.fake.messages[1].contains(QStringLiteral("الأسبوع الأول من الفصل الدراسي الأول")),
                 qPrintable(c.fake.messages[1]));
        QCOMPARE(f.snapshot(QStringLiteral("raRUVI.mdb")), before);
    }

    // Escape closes the window, asking first when a change is not saved.
    void escapeAsksBeforeLosingChanges() {
        test::Fixture f;
        schoolWithWeeks(f);
        Window c(f);
        QVERIFY(c.w->load());
        c.w->show();
        QTest::keyClick(c.w.get(), Qt::Key_Escape);
        QVERIFY(c.fake.questions.isEmpty());
        QVERIFY(!c.w->isVisible());

        // The same window is shown again with its weeks still loaded, now to be closed with a
        // change pending.
        c.w->show();
        c.table()->setCurrentCell(1, CalendarWindow::Week);
        c.click("removeWeek");
        // The fake gives this answer to the next question: false keeps the window open and the
        // removal pending, so the second Escape has to ask again.
        c.fake.answer = false;
        QTest::keyClick(c.w.get(), Qt::Key_Escape);
        QCOMPARE(c.fake.questions.size(), 1);
        QVERIFY(c.w->isVisible());
        c.fake.answer = true;
        QTest::keyClick(c.w.get(), Qt::Key_Escape);
        QCOMPARE(c.fake.questions.size(), 2);
        QVERIFY(!c.w->isVisible());
    }
};

QTEST_MAIN(TestCalendarWindow)
#include "tst_calendar_window.moc"
