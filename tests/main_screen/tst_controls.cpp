// What both windows offer the keyboard, screen readers and the eye: the Tab
// order, Enter on buttons, captions that show whole, counters a screen
// reader can hear, and text that completion never changes.
#include "harness.h"

#include "platform/form_layout.h"
#include "platform/real_platform.h"
#include "report/student_report.h"
#include <QAbstractItemView>

#include "dates/arrival.h"
#include "dates/day_offset.h"
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTextLayout>
#include <QTimeEdit>
#include <QTimer>

using namespace tardel;
using namespace tardel::test;
using End = main_screen::MainWindow::StartupEnd;

namespace {

// Notes the name of the focused control first and sends Tab after, so the first entry is the
// starting control itself and n steps give n names. The window must already be active: without
// focus the loop ends early and returns a shorter list, which then differs from the expected
// order.
QStringList tabWalk(QWidget* window, const QString& first, int steps) {
    auto* start = window->findChild<QWidget*>(first);
    start->setFocus(Qt::TabFocusReason);
    QStringList names;
    for (int i = 0; i < steps; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused)
            break;
        // A combo box's line edit stands for its combo box.
        if (!focused->objectName().contains(u'(') && focused->parentWidget() &&
            qobject_cast<QComboBox*>(focused->parentWidget()))
            focused = focused->parentWidget();
        // By now a widget without "(" in its name whose parent is a combo box has been replaced by
        // that parent, and the Tab key goes to the replacement too. Fields such as arrivalTime
        // also lack a bracket but sit directly in the window, so they are listed under their own
        // names.
        names << focused->objectName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    return names;
}

// Every control that shows a fixed caption, and the width it asks for.
void checkCaptionsFit(QWidget* window) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Check boxes and push buttons both derive from QAbstractButton, so this one test takes in
        // both.
        const bool captioned = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w);
        auto* combo = qobject_cast<QComboBox*>(w);
        if (!captioned && !combo)
            continue;
        if (w->objectName().isEmpty())
            continue; // parts of a control (a line edit's clear button)
        if (combo && (combo->isEditable() || combo->count() == 0))
            continue; // free text, or filled from the school's files
        if (qobject_cast<QLabel*>(w) && w->parentWidget() != window)
            continue; // report cells hold data
        // A failing QVERIFY2 returns from this helper, not from the test that called it. The rest
        // of this window's controls are then skipped, but the caller goes on, so captionsShowWhole
        // still looks at its second window.
        QVERIFY2(!platform::captionOverflows(w), qPrintable(w->objectName()));
    }
}

// The caption's size as stepping down a quarter point at a time from the
// top finds it.
void fitBySteppingDown(QWidget* control) {
    // Polishing applies the style's font first; without it the size read on the next line might
    // not be the one the control is drawn with.
    control->ensurePolished();
    QFont font = control->font();
    // Stops at the first size that fits, or at the first size not above 6. The floor therefore
    // depends on the start: from 9.0 the steps end at exactly 6.0, while from 9.6 they pass 6.1
    // and end at 5.85.
    while (platform::captionOverflows(control) && font.pointSizeF() > 6) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        control->setFont(font);
    }
}

// Builds the control for a data row's kind; a kind other than the three named here gives a combo
// box.
QWidget* captionedControl(const QString& kind, const QString& text, QWidget* parent) {
    if (kind == u"label")
        return new QLabel(text, parent);
    if (kind == u"button")
        return new QPushButton(text, parent);
    if (kind == u"check box")
        return new QCheckBox(text, parent);
    auto* combo = new QComboBox(parent);
    // The dash comes first and so becomes the current item, while the text under test is merely in
    // the list. A fitting that measured just the item shown would find the dash short enough and
    // miss the long one.
    combo->addItems({QStringLiteral("-"), text});
    return combo;
}

} // namespace

// Qt Test calls the private slots in turn, and a slot with a _data partner once for each row that
// partner adds. Tests that open the main window prepare the school's files first, then build the
// Harness and call start(). The Fixture is declared before the Harness, which keeps a reference to
// it and is therefore destroyed first.
class TestControls : public QObject {
    Q_OBJECT

private slots:
    // A caption is fitted to the size that stepping down from the top
    // finds, with fewer sizes tried.
    void fittingFindsTheSizeSteppingFinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("bold");
        const QStringList texts{QStringLiteral("الحضور"), QStringLiteral("جميع طلاب المدرسة"),
                                QStringLiteral("إضافة المحدد إلى المتأخرين"),
                                QStringLiteral("عدد الطلاب المتأخرين بدون عذر في هذا الأسبوع الدراسي"),
                                QStringLiteral("Tardel 1446/3/12")};
        // Four kinds, five texts, eight widths and two weights make 640 rows. The row name carries
        // the text's number instead of the text, and the values must be streamed in the order in
        // which the columns were added.
        for (const QString kind : {"label", "button", "check box", "combo box"})
            for (int t = 0; t < texts.size(); ++t)
                for (int width : {12, 48, 70, 90, 115, 140, 180, 230})
                    for (bool bold : {false, true})
                        QTest::addRow("%s, text %d, %d px%s", qPrintable(kind), t, width,
                                      bold ? ", bold" : "")
                            << kind << texts[t] << width << bold;
    }
    void fittingFindsTheSizeSteppingFinds() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, bold);
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        QFont font = window.font();
        // The two start sizes lie on different quarter-point grids: 9.0 leads to 8.75 and 8.5, 9.6
        // to 9.35 and 9.1. The fitting has to count its steps from the control's own size;
        // rounding to whole quarters would pass for 9.0 and fail for 9.6.
        font.setPointSizeF(bold ? 9.6 : 9.0);
        font.setBold(bold);
        // Two controls with the same text, font and size: one is fitted by the slow loop above and
        // serves as the reference, the other by the program's own function.
        QWidget* stepped = captionedControl(kind, text, &window);
        QWidget* fitted = captionedControl(kind, text, &window);
        for (QWidget* w : {stepped, fitted}) {
            w->setFont(font);
            w->resize(width, 24);
        }
        fitBySteppingDown(stepped);
        platform::fitCaption(fitted);
        QCOMPARE(fitted->font().pointSizeF(), stepped->font().pointSizeF());
    }
    void mainWindowTabOrderReachesEveryEnabledControl() {
        Fixture f;
        f.shared({{QStringLiteral("الأولى"), QStringLiteral("114")}});
        {
            // The late record gives List5 a row, which the check on its row 0 further down needs.
            // The block ends the life of w before the window reads the files.
            auto w = standardSchool(f, "m114AREF.mdb");
            w->addLateness({latenessRow("S2", 1, 1446, 3, 10)});
        }
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QVERIFY(h.showActive());
        // Tab passes over disabled controls, so the order below holds for this state, with one row
        // checked in each list.
        h.check("List7", 0);
        h.check("List5", 0);
        // The list holds 28 names for 27 controls: Combo4 stands at both ends, so the walk must
        // also come round from the last control to the first.
        const QStringList order = {"Combo4",     "Combo5",        "Combo1",    "Combo2",    "Check1",
                                   "Check2",     "presentSearch", "List7",     "Text1(0)",  "Text1(1)",
                                   "Text1(2)",   "Combo3(1)",     "Combo3(2)", "Combo3(0)", "Text1(3)",
                                   "Text1(4)",   "arrivalTime",   "Combo3(3)", "Combo3(4)", "Command1",
                                   "lateSearch", "List5",         "Command2",  "Command5",  "weeksButton",
                                   "Command4",   "rosterUpdate",  "Combo4"};
        QCOMPARE(tabWalk(h.w.get(), "Combo4", order.size()), order);
    }

    // The window opens at its laid-out size and no smaller; made larger,
    // the two lists take the room in proportion and the other controls
    // keep their places relative to them.
    void aLargerWindowGivesTheListsTheRoom() {
        Fixture f;
        f.shared({{QStringLiteral("الأولى"), QStringLiteral("114")}});
        standardSchool(f, "m114AREF.mdb");
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        // Only a window on the screen can be made larger.
        QVERIFY(h.showActive());
        QWidget* w = h.w.get();
        const QSize laidOut = w->size();
        QCOMPARE(w->minimumSize(), laidOut);
        QVERIFY(w->maximumWidth() > laidOut.width());
        auto* present = w->findChild<QWidget*>("List7");
        auto* late = w->findChild<QWidget*>("List5");
        const QRect presentAt = present->geometry(), lateAt = late->geometry();

        // The window grows by half, and each list must grow by more than a third. The looser bound
        // leaves room for rounding to whole pixels.
        w->resize(laidOut.width() * 3 / 2, laidOut.height() * 3 / 2);
        QVERIFY(present->width() > presentAt.width() * 4 / 3);
        QVERIFY(present->height() > presentAt.height() * 4 / 3);
        QCOMPARE(late->size(), present->size());
        // The late list lies to the left of the present list, and the two must not meet after
        // growing.
        QVERIFY(late->geometry().right() < present->geometry().left());
        QVERIFY(present->geometry().right() <= w->width());
        QVERIFY(present->geometry().bottom() <= w->height());

        // Going back to the first size must restore the exact rectangles. Places worked out from
        // the previous size instead of the laid-out one could drift by a pixel with each resize.
        w->resize(laidOut);
        QCOMPARE(present->geometry(), presentAt);
        QCOMPARE(late->geometry(), lateAt);
    }

    // Positions scale below the bar, not from the window's top. For the list, x is 100 × 800/400 =
    // 200 and y is 20 + (120 − 20) × 600/300 = 220; being tall, it doubles in height from 100 to
    // 200 as well.
    void grownPlacesAreInProportion_data() {
        QTest::addColumn<QRect>("laidOut");
        QTest::addColumn<bool>("tall");
        QTest::addColumn<QRect>("grown");
        // A window of 400×320 under a bar of 20, grown to 800×620: twice
        // as wide, twice as high below the bar.
        QTest::newRow("a list") << QRect(100, 120, 50, 100) << true << QRect(200, 220, 100, 200);
        // The space for the button grows from 20 to 40 pixels and starts at 220. The button stays
        // 20 high and sits in the middle of it: 220 + (40 − 20)/2 = 230.
        QTest::newRow("a button keeps its height")
            << QRect(100, 120, 50, 20) << false << QRect(200, 230, 100, 20);
        // A top edge right under the bar maps to itself, 20. The 10-pixel control is then centred
        // in a space of 20, which gives y = 25.
        QTest::newRow("at the corner") << QRect(0, 20, 10, 10) << false << QRect(0, 25, 20, 10);
    }
    void grownPlacesAreInProportion() {
        QFETCH(QRect, laidOut);
        QFETCH(bool, tall);
        QFETCH(QRect, grown);
        QCOMPARE(platform::grownRect(laidOut, QSize(400, 320), QSize(800, 620), 20, tall), grown);
        // With the window at its laid-out size the rectangle must come back unchanged, whether
        // tall or not.
        QCOMPARE(platform::grownRect(laidOut, QSize(400, 320), QSize(400, 320), 20, tall), laidOut);
    }

    void enterPressesTheFocusedButton() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QVERIFY(h.showActive());
        auto* exitButton = h.get<QPushButton>("Command4");
        exitButton->setFocus();
        // Key_Return is the main keyboard's key and Key_Enter the number pad's. Qt reports them as
        // different keys, so both are pressed. The fake platform merely counts the quits, which
        // leaves the window there for the second press.
        QTest::keyClick(exitButton, Qt::Key_Return);
        QCOMPARE(h.fake.quits, 1);
        QTest::keyClick(exitButton, Qt::Key_Enter);
        QCOMPARE(h.fake.quits, 2);
    }

    // Leaving with students checked in the present list, or with values the
    // clerk typed into the panel and did not record, asks first, by the exit
    // button, Enter on it, or the window's close (Alt+F4); a "no" keeps the
    // program and what was entered. After a recording nothing is asked.
    void leavingAsksWhenSomethingIsNotRecorded_data() {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("answer");
        const char* ways[] = {"the exit button", "Enter on the exit button", "the window's close"};
        const struct {
            const char* entered;
            bool asked;
        } entries[] = {{"nothing", false},       {"a present student checked", true},
                       {"minutes typed", true},  {"an arrival time typed", true},
                       {"a reason typed", true}, {"a checked student recorded", false}};
        for (const auto& e : entries) {
            for (const char* way : ways) {
                for (bool answer : {true, false}) {
                    // Where no question is expected the answer makes no difference, so those
                    // entries get a single row, with yes. That makes 4 × 3 × 2 asked rows and 2 ×
                    // 3 unasked ones, 30 in all.
                    if (!e.asked && !answer)
                        continue;
                    QTest::addRow("%s, %s%s", e.entered, way, e.asked ? (answer ? ", yes" : ", no") : "")
                        << QString::fromLatin1(e.entered) << QString::fromLatin1(way) << e.asked << answer;
                }
            }
        }
    }
    void leavingAsksWhenSomethingIsNotRecorded() {
        QFETCH(QString, entered);
        QFETCH(QString, way);
        QFETCH(bool, asked);
        QFETCH(bool, answer);
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QVERIFY(h.showActive());
        // The fake gives this answer to whatever is asked, including a question raised by the
        // recording itself. The recording entry runs with yes alone, so such a question does not
        // hold it up.
        h.fake.answer = answer;
        if (entered == QLatin1String("a present student checked")) {
            h.check("List7", 0);
        } else if (entered == QLatin1String("minutes typed")) {
            h.type("Text1(3)", "25");
        } else if (entered == QLatin1String("an arrival time typed")) {
            QTest::keyClicks(h.get<QLineEdit>("arrivalTime"), "7:25");
        } else if (entered == QLatin1String("a reason typed")) {
            typeText(h.get<QComboBox>("Combo3(4)")->lineEdit(), QStringLiteral("زحام"));
        } else if (entered == QLatin1String("a checked student recorded")) {
            h.check("List7", 0);
            h.type("Text1(3)", "25");
            h.get<QPushButton>("Command1")->click();
            // Makes sure the recording took place; otherwise the row would not show that a
            // recorded student leaves nothing to ask about.
            QCOMPARE(h.items("List5").size(), 1);
        }
        // (Recording on the test's day, a Friday, asks of its own.)
        const qsizetype questionsBefore = h.fake.questions.size();
        // Counted from here, so that what happened while entering the values does not mix with the
        // leaving itself.
        const int quitsBefore = h.fake.quits;
        bool ended = false;
        auto* exitButton = h.get<QPushButton>("Command4");
        if (way == QLatin1String("the exit button")) {
            QTest::mouseClick(exitButton, Qt::LeftButton);
            ended = h.fake.quits > quitsBefore;
        } else if (way == QLatin1String("Enter on the exit button")) {
            exitButton->setFocus();
            QTest::keyClick(exitButton, Qt::Key_Return);
            ended = h.fake.quits > quitsBefore;
        } else {
            // close() returns false when the window refuses the close event, so this way is judged
            // by its return value and the window's visibility instead of the quit counter.
            ended = h.w->close();
            QCOMPARE(h.w->isVisible(), !ended);
        }
        QCOMPARE(h.fake.questions.size() - questionsBefore, asked ? 1 : 0);
        // Leaving succeeds when nothing was asked or when the answer was yes. With minutes typed
        // and the answer no, one question is counted, ended stays false and the 25 must still be
        // in its field.
        QCOMPARE(ended, !asked || answer);
        if (asked && !answer && entered == QLatin1String("minutes typed"))
            QCOMPARE(h.text("Text1(3)"), QStringLiteral("25"));
    }

    // Each box of the duration row has its name above it and a tooltip; the
    // arrival box shows no grey text that could pass for a time entered.
    void theDurationBoxesAreNamed_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("caption");
        QTest::newRow("minutes") << QStringLiteral("Text1(3)") << QStringLiteral("دقائق");
        QTest::newRow("hours") << QStringLiteral("Text1(4)") << QStringLiteral("ساعات");
        QTest::newRow("arrival") << QStringLiteral("arrivalTime") << QStringLiteral("الوصول");
    }
    void theDurationBoxesAreNamed() {
        QFETCH(QString, box);
        QFETCH(QString, caption);
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        h.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.w.get()));
        auto* field = h.get<QLineEdit>(box);
        QLabel* named = nullptr;
        // The caption is found through its buddy link, not by name, so the test also fails when a
        // label merely stands above the box without being tied to it.
        for (QLabel* label : h.w->findChildren<QLabel*>()) {
            if (label->buddy() == field)
                named = label;
        }
        QVERIFY(named);
        QCOMPARE(named->text(), caption);
        QVERIFY(named->isVisible());
        // geometry() is relative to the parent. The rectangles can be compared because the
        // captions and the boxes are direct children of the window.
        const QRect at = named->geometry();
        const QRect fieldAt = field->geometry();
        // QRect::bottom() is the last row inside the rectangle, so a caption that just touches its
        // box gives a difference of 1. Differences from 0 to 7 pass, which means at most six empty
        // rows between them.
        QVERIFY2(at.bottom() <= fieldAt.top() && fieldAt.top() - at.bottom() < 8,
                 qPrintable(QStringLiteral("%1 over %2").arg(at.bottom()).arg(fieldAt.top())));
        QVERIFY(at.left() <= fieldAt.center().x() && fieldAt.center().x() <= at.right());
        QVERIFY2(named->fontMetrics().horizontalAdvance(caption) <= at.width(), qPrintable(caption));
        // Over nothing else of the window but the panel's frame.
        for (QWidget* other : h.w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other == named || !other->isVisible() || other->geometry().contains(at))
                continue;
            QVERIFY2(!other->geometry().intersects(at), qPrintable(other->objectName()));
        }
        QVERIFY(!field->toolTip().isEmpty());
        QVERIFY2(!dates::parseClockTime(field->placeholderText()), qPrintable(field->placeholderText()));
    }

    void captionsShowWhole() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        checkCaptionsFit(h.w.get());
        // The dialog is neither loaded nor shown here, so its captions must already fit once the
        // constructor is done.
        report::StudentReportDialog form(h.w->roster().names, h.w->roster().numbers, h.w->schoolDbPath(),
                                         platform::Environment{});
        checkCaptionsFit(&form);
    }

    // The lateness type's box is fitted to its longest item; its list reads
    // at the window's own size and shows every item whole.
    void theLatenessTypeListReadsAtTheWindowsSize() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QVERIFY(h.showActive());
        auto* type = h.get<QComboBox>("Combo3(0)");
        // Without this the test would prove little: if the box still had the window's font size,
        // the list would show that size with no special handling.
        QVERIFY(type->font().pointSizeF() < h.w->font().pointSizeF()); // the box was fitted
        type->showPopup();
        QAbstractItemView* list = type->view();
        QVERIFY(list->isVisible());
        QCOMPARE(list->font().pointSizeF(), h.w->font().pointSizeF());
        const QFontMetrics metrics(list->font());
        for (int i = 0; i < type->count(); ++i)
            QVERIFY2(list->width() > metrics.horizontalAdvance(type->itemText(i)),
                     qPrintable(type->itemText(i)));
        type->hidePopup();
    }

    void countersAreHeardWithTheirCaptionAndValue() {
        Fixture f;
        f.shared({});
        {
            // One late student on file, so that the counter of late students has a value other
            // than zero to read out.
            auto w = standardSchool(f);
            w->addLateness({latenessRow("S2", 1, 1446, 3, 10)});
        }
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        const QList<QPair<QString, QString>> expected = {{"Label2(2)", "عدد الطلاب"},
                                                         {"Label2(0)", "عدد الحضور"},
                                                         {"Label2(1)", "عدد المتأخرين"},
                                                         {"Label2(3)", "نسبة التأخر"}};
        for (const auto& [name, caption] : expected) {
            // A plain QLabel offers its own text as its accessible name, so a screen reader would
            // speak a bare number. Here the name must be the caption and the number must come as
            // the value.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(h.get<QLabel>(name));
            QVERIFY(a);
            QCOMPARE(a->text(QAccessible::Name), caption);
            QCOMPARE(a->text(QAccessible::Value), h.text(name));
        }
        // The loop compares the spoken value with the label's text, which would also agree if both
        // were wrong. This ties the value to the one record written above.
        QCOMPARE(QAccessible::queryAccessibleInterface(h.get<QLabel>("Label2(1)"))->text(QAccessible::Value),
                 QStringLiteral("1"));
    }

    void typedTextIsKeptAsTyped() {
        Fixture f;
        f.shared({});
        {
            auto w = standardSchool(f);
            w->addLateness({latenessRow("S1", 1, 1446, 3, 10)});
        }
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QVERIFY(h.showActive());

        // The reason box: Enter adds nothing, and a shorter reason typed
        // later stays shorter.
        auto* reason = h.get<QComboBox>("Combo3(4)");
        reason->setFocus();
        typeText(reason->lineEdit(), QStringLiteral("موعد طبي"));
        QTest::keyClick(reason->lineEdit(), Qt::Key_Return);
        // An editable combo box by default adds the typed text to its list on Enter, so a count of
        // 0 shows that this is turned off.
        QCOMPARE(reason->count(), 0);
        reason->lineEdit()->selectAll();
        // This word is the beginning of the reason typed before, so an automatic completion that
        // remembered it would lengthen the text.
        typeText(reason->lineEdit(), QStringLiteral("موعد"));
        QCOMPARE(reason->currentText(), QStringLiteral("موعد"));

        // The report's term filter: a typed item text is no choice, even
        // after Enter and "عرض".
        report::StudentReportDialog form(h.w->roster().names, h.w->roster().numbers, h.w->schoolDbPath(),
                                         platform::Environment{});
        form.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* filter = form.findChild<QComboBox*>("Combo1");
        // The second term holds no record: an empty grid.
        filter->setCurrentIndex(2);
        // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user.
        // The test sends it by hand to stand for a click in the list.
        emit filter->activated(2);
        form.findChild<QPushButton*>("Command1")->click();
        // Row 0 exists but its cells are hidden while there is nothing to show. This is the
        // starting state against which the typed text is judged below.
        QVERIFY(form.cell(report::StudentReportDialog::Date, 0)->isHidden());
        filter->setFocus();
        filter->lineEdit()->selectAll();
        typeText(filter->lineEdit(), QStringLiteral("الأول"));
        QTest::keyClick(filter->lineEdit(), Qt::Key_Return);
        form.findChild<QPushButton*>("Command1")->click();
        QCOMPARE(filter->currentText(), QStringLiteral("الأول"));
        // On Enter an editable combo box can jump to the item whose text equals what was typed.
        // Item 1 has this text, so the index must not have moved there.
        QVERIFY(filter->currentIndex() != 1);
        QCOMPARE(form.gridRows(), 1);
        QVERIFY(form.cell(report::StudentReportDialog::Date, 0)->isHidden()); // no report was made
        // Choosing from the list is a choice again.
        filter->setCurrentIndex(1);
        emit filter->activated(1);
        form.findChild<QPushButton*>("Command1")->click();
        // The date is that of the record written for S1 at the start: year 1446, month 3, day 10.
        QCOMPARE(form.cell(report::StudentReportDialog::Date, 0)->text(), QStringLiteral("1446/3/10"));
        QVERIFY(!form.cell(report::StudentReportDialog::Date, 0)->isHidden());
    }

    // UI automation and screen readers address the controls by these names.
    void everyControlKeepsItsObjectName() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        // Collects the named widgets directly inside a window, sorted so that the order of
        // creation does not count. A new named control therefore has to be added to the lists
        // below, while an unnamed one or one nested deeper goes unnoticed.
        auto namesOf = [](const QWidget* window) {
            QStringList names;
            for (const QObject* child : window->children()) {
                if (child->isWidgetType() && !child->objectName().isEmpty())
                    names << child->objectName();
            }
            names.sort();
            return names;
        };
        QStringList main = {"Shape1",         "Combo4",      "Combo5",      "Label1(18)",     "Combo1",
                            "Combo2",         "Check1",      "Check2",      "Text1(0)",       "Text1(1)",
                            "Text1(2)",       "Combo3(1)",   "Combo3(2)",   "Combo3(0)",      "Text1(3)",
                            "Text1(4)",       "Combo3(3)",   "Combo3(4)",   "List7",          "List5",
                            "Label2(2)",      "Label2(0)",   "Label2(1)",   "Label2(3)",      "Command1",
                            "Command4",       "Command5",    "Command2",    "menuBar",        "presentSearch",
                            "lateSearch",     "arrivalTime", "civilDate",   "minutesCaption", "hoursCaption",
                            "arrivalCaption", "weeksButton", "rosterUpdate"};
        // Adds 0 to 17; number 18 is already in the list above.
        for (int i = 0; i <= 17; ++i)
            main << QStringLiteral("Label1(%1)").arg(i);
        main.sort();
        QCOMPARE(namesOf(h.w.get()), main);

        // Built with an empty roster, since the names of the controls must not depend on there
        // being students.
        report::StudentReportDialog form({}, {}, h.w->schoolDbPath(), platform::Environment{});
        QStringList report = {"List1",    "Combo1",   "Command1", "Command2",
                              "Picture1", "VScroll1", "menuBar",  "nameSearch"};
        for (int i = 0; i <= 14; ++i)
            report << QStringLiteral("Label1(%1)").arg(i);
        for (int i = 0; i <= 5; ++i)
            report << QStringLiteral("Label8(%1)").arg(i);
        report.sort();
        QCOMPARE(namesOf(&form), report);
        // Row 0 of the grid's seven columns.
        QStringList cells;
        for (const char* column : {"Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label9"})
            cells << QString::fromLatin1(column) + QStringLiteral("(0)");
        // The grid's cells are not direct children of the form, so they are looked up with
        // findChild, which searches all levels.
        for (const QString& cell : cells)
            QVERIFY2(form.findChild<QLabel*>(cell), qPrintable(cell));
    }

    // The start time reads 07:00 in its field, hours first, under a title
    // the dialog is wide enough for.
    void theStartTimeReadsHoursFirst() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QString shown;
        int width = 0, titleWidth = 0;
        // trigger() does not return while the modal dialog is open, so the look inside is queued
        // beforehand and runs in the dialog's own event loop. The captured locals stay alive
        // throughout. If no dialog comes up, shown stays empty and the comparison fails.
        QTimer::singleShot(0, h.w.get(), [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = dialog->findChild<QTimeEdit*>("startTime")->text();
            width = dialog->minimumWidth();
            titleWidth = dialog->fontMetrics().horizontalAdvance(dialog->windowTitle());
            // Closes the dialog so that trigger() can return; without it the test would hang.
            dialog->reject();
        });
        h.w->findChild<QAction*>("startTimeAction")->trigger();
        QCOMPARE(shown, QStringLiteral("07:00"));
        QVERIFY(width > titleWidth + 100);
    }

    // Yes and No in plain Arabic, without the shortcut mark whose underline
    // splits the joined letters.
    void questionButtonsAreWholeArabicWords() {
        QVERIFY(platform::installArabicTranslations(*QCoreApplication::instance()));
        QMessageBox box(QMessageBox::Question, "t", "x",
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
        // Has to come after the box is built, because the texts are set on buttons that exist by
        // then.
        platform::arabicButtonTexts(box);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("نعم"));
        QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("لا"));
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("موافق"));
    }

    // The day offsets show their sign before the digit in the right-to-left
    // list ("-2", not "2-"), while the index is what is kept.
    void offsetSignsShowBeforeTheirDigits() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        auto* offsets = h.get<QComboBox>("Combo5");
        QCOMPARE(offsets->count(), 5);
        // Index 2, the middle of the five, is left out because the check needs a sign in the text.
        for (int i : {0, 1, 3, 4}) {
            const QString item = offsets->itemText(i);
            // Lays the item out as one right-to-left line, so that the positions asked for below
            // are those on the screen, after reordering, and not the order of characters in the
            // string.
            QTextLayout layout(item, offsets->font());
            QTextOption option;
            option.setTextDirection(Qt::RightToLeft);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(200);
            layout.endLayout();
            const int sign = item.indexOf(QRegularExpression("[-+]"));
            QVERIFY(sign >= 0);
            // The left edge of the sign lies left of the digit's.
            QVERIFY2(line.cursorToX(sign) < line.cursorToX(sign + 1), qPrintable(item));
        }
        // Nothing but the index is changed here, so storing it must follow from the index change
        // itself and not from activated.
        offsets->setCurrentIndex(0);
        QCOMPARE(dates::readOffsetIndex(h.offsetDir.path()), 0);
    }

    // Qt's file dialog lists folders as "مجلد" and dates in Arabic, not
    // "Folder" and "Dec".
    void theSaveDialogSpeaksArabic() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        QFile file(dir.filePath("list.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QFileSystemModel files;
        files.setRootPath(dir.path());
        platform::ArabicFileList list;
        list.setSourceModel(&files);
        const QModelIndex root = list.mapFromSource(files.index(dir.path()));
        // QFileSystemModel reads folders in the background, so the two rows may not be there at
        // once; QTRY_COMPARE keeps the event loop running until they are.
        QTRY_COMPARE(list.rowCount(root), 2);
        QStringList kinds;
        for (int r = 0; r < 2; ++r) {
            // In this model column 2 is the kind of file and column 3 the date of its last change.
            kinds << list.index(r, 2, root).data().toString();
            const QString date = list.index(r, 3, root).data().toString();
            QVERIFY2(!date.isEmpty() && !date.contains(QRegularExpression("[A-Za-z]")), qPrintable(date));
        }
        // The order of the rows does not matter here, so the kinds are sorted before they are
        // compared.
        kinds.sort();
        QCOMPARE(kinds, QStringList({"مجلد", "ملف pdf"}));
        const auto dialog = platform::makeSaveDialog(nullptr, "t", dir.filePath("list.pdf"), "PDF (*.pdf)");
        QCOMPARE(dialog->locale().language(), QLocale::Arabic);
        QVERIFY(dynamic_cast<platform::ArabicFileList*>(dialog->proxyModel()));
        for (auto label : {QFileDialog::FileName, QFileDialog::Accept, QFileDialog::Reject})
            QVERIFY2(!dialog->labelText(label).contains(u'&'), qPrintable(dialog->labelText(label)));
        QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("حفظ"));
    }

    void qtTextsAreArabicWhenTheTranslationsAreInstalled() {
        // scripts/install-deps installs them; the program itself goes on
        // in English when they are missing.
        QVERIFY(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ar.qm"));
        QVERIFY(platform::installArabicTranslations(*QCoreApplication::instance()));
        // Without a translation Qt returns the source text "OK", whose first letter is Latin.
        // Testing the script instead of a fixed word lets the check hold whatever the Arabic
        // wording is.
        const QString ok = QCoreApplication::translate("QPlatformTheme", "OK");
        QVERIFY(!ok.isEmpty());
        QCOMPARE(ok.at(0).script(), QChar::Script_Arabic);
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the slots above. The moc
// file is included after it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
