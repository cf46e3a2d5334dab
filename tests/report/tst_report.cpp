/*
 * Drives the student report window, its correction dialog and the main window's way of opening it,
 * against a database made afresh for the case. A case stores lateness rows, builds a Report, which
 * loads the form, then acts through child widgets found by name and reads back cells, totals and,
 * after a change, the database itself. Messages and questions go to a fake platform that records
 * them and gives the answer set beforehand, so no prompt waits for a person. Filter changes reach
 * the grid only after the show button is clicked, so most steps end in show().
 */
#include "../main_screen/harness.h"
#include "dates/duration.h"
#include "documents/student_record_sheet.h"
#include "lateness/report_rules.h"
#include "lateness/school_session.h"
#include "report/correction_dialog.h"
#include "report/student_report.h"

#include "data/database.h"
#include "data/lateness_writes.h"
#include <QAction>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

using namespace tardel;
using namespace tardel::test;
using report::StudentReportDialog;

namespace {

const QString kFile = QStringLiteral("raRUVI.mdb");

// Holds a loaded report window with what it depends on. Members are destroyed in reverse order, so
// the form goes before the environment and the fake platform it was given; keep form declared
// last.
struct Report {
    // The tooltips are set before load, which fills the window. A startStudent of -1 means that
    // nobody was chosen; other values are places in the names list as passed in, not in the sorted
    // list on screen.
    Report(Fixture& f, const QStringList& names, const QStringList& numbers, const QStringList& toolTips = {},
           int startStudent = -1) {
        env.dataDir = f.location();
        // A fixed day keeps the results independent of the clock.
        env.today = [] { return testToday(); };
        env.platform = &fake;
        form = std::make_unique<StudentReportDialog>(names, numbers, f.location(kFile), env);
        form->setToolTips(toolTips);
        form->load(startStudent);
    }
    QString total(int i) const {
        return form->findChild<QLabel*>(QStringLiteral("Label8(%1)").arg(i))->text();
    }
    // The labels are not numbered in reading order: this returns days in all, with and without
    // excuse, then hours in the same order, which sit in labels 5, 4 and 3.
    QStringList totals() const { return {total(0), total(1), total(2), total(5), total(4), total(3)}; }
    // Reads the texts from the form's data through cellText, not from cell widgets, so it also
    // works for rows scrolled out of sight, which may have no widget.
    QStringList row(int r) const {
        QStringList cells;
        for (int c = 0; c < StudentReportDialog::ColumnCount; ++c)
            cells << form->cellText(StudentReportDialog::Column(c), r);
        return cells;
    }
    QScrollBar* bar() const { return form->findChild<QScrollBar*>("VScroll1"); }
    QComboBox* filter() const { return form->findChild<QComboBox*>("Combo1"); }
    platform::SortedList* names() const { return form->findChild<platform::SortedList*>("List1"); }
    // Clicks the button that fills the grid for the current name and filter. It does not put the
    // window on the screen; form->show() does that.
    void show() { form->findChild<QPushButton*>("Command1")->click(); }

    FakePlatform fake;
    platform::Environment env;
    std::unique_ptr<StudentReportDialog> form;
};

// Lists the names the search leaves visible, in list order; hidden entries stay in the list and
// keep their row numbers.
QStringList shownNames(const Report& r) {
    QStringList names;
    for (int row : r.names()->shownRows())
        names << r.names()->item(row)->text();
    return names;
}

// Stores the rows before a report is opened on them; the writer's handle goes out of scope on
// return.
void school(Fixture& f, const std::vector<schema::Lateness>& rows) {
    auto w = f.school();
    w->addLateness(rows);
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT

private slots:
    // The window opens on the first name with that student's records for
    // the term filter it shows, never with zeros that read "never late".
    void opensOnTheFirstStudentsRecords() {
        Fixture f;
        school(f, {latenessRow("S1", 1, 1446, 3, 1, 20, 1), latenessRow("S1", 2, 1446, 3, 2, 45, 2),
                   latenessRow("S2", 3, 1446, 3, 2)});
        // Numbers belong to names by position, so the name that sorts first, given second here,
        // must bring S1's two records with it and not S2's one.
        Report r(f, {"ب", "أ"}, {"S2", "S1"});
        QCOMPARE(r.names()->currentRow(), 0);
        QCOMPARE(r.names()->item(0)->text(), QStringLiteral("أ"));
        QCOMPARE(r.filter()->currentText(), QStringLiteral("الفصلين"));
        // The 20 minutes have excuse code 1 and the 45 have code 2, so the hours read 0:20 with,
        // 0:45 without and 65 minutes, 1:05, in all.
        QCOMPARE(r.totals(), QStringList({"2", "1", "1", "1:05", "0:20", "0:45"}));
        QCOMPARE(r.form->gridRows(), 2);
        QCOMPARE(r.row(0).first(), QStringLiteral("1446/3/1"));
        QVERIFY(!r.form->cell(StudentReportDialog::Date, 0)->isHidden());
        // Two rows leave one row to scroll, and a row is 255 units on the bar.
        QCOMPARE(r.bar()->maximum(), 255);
    }

    // Opened on a chosen student (by roster place), the window shows that
    // student's name and records; on a place it does not list, the first.
    void opensOnTheChosenStudent_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("total");
        // Place 0 is the first name passed in, which sorts second on screen. Taking the start
        // value for a list row would open on the other student and give 2.
        QTest::newRow("the second place") << 0 << "ب"
                                          << "1";
        QTest::newRow("none chosen") << -1 << "أ"
                                     << "2";
        // The roster has two names, so 7 matches neither and the window falls back to the first
        // listed.
        QTest::newRow("out of the roster") << 7 << "أ"
                                           << "2";
    }
    void opensOnTheChosenStudent() {
        QFETCH(int, start);
        QFETCH(QString, name);
        QFETCH(QString, total);
        Fixture f;
        school(f, {latenessRow("S1", 1, 1446, 3, 1), latenessRow("S1", 2, 1446, 3, 2),
                   latenessRow("S2", 3, 1446, 3, 2)});
        Report r(f, {"ب", "أ"}, {"S2", "S1"}, {}, start);
        QCOMPARE(r.names()->currentItem()->text(), name);
        QCOMPARE(r.total(0), total);
    }

    void opensOnAnEmptyRosterWithNothingToShow() {
        Fixture f;
        school(f, {latenessRow("S1", 1, 1446, 3, 1)});
        Report r(f, {}, {});
        QCOMPARE(r.names()->count(), 0);
        QCOMPARE(r.totals(), QStringList(6, QStringLiteral("0")));
        // Asking for a row that has no record gives seven empty texts, one for each column.
        QCOMPARE(r.row(0), QStringList(7, QString()));
    }

    void aStudentWithoutRecords() {
        Fixture f;
        school(f, {latenessRow("S1", 1, 1446, 3, 1)});
        Report r(f, {"أ"}, {"S2"});
        r.show();
        // Without records the hour totals read a plain 0; once a row is counted, a sum of no
        // minutes reads 0:00 instead.
        QCOMPARE(r.totals(), QStringList(6, QStringLiteral("0")));
        // The first row's widget exists even now, so it must be hidden and not merely empty.
        QVERIFY(r.form->cell(StudentReportDialog::Date, 0)->isHidden());
    }

    void cellsAndTotals() {
        Fixture f;
        // After the date come minutes, excuse, type, term and reason. Rows one and two are
        // excused, 20 + 50 = 70 minutes or 1:10; row four is not, 0:10. Row three has excuse code
        // 0, so it counts in the whole, 145 minutes or 2:25, but on neither side, and 2 + 1 days
        // stay short of 4.
        school(f, {
                      latenessRow("S1", 1, 1446, 3, 7, 20, 1, 1, 1.0, "زحام"),
                      latenessRow("S1", 2, 1446, 3, 8, 50, 1, 2, 2.0, ""),
                      latenessRow("S1", 3, 1446, 4, 1, 65, 0, 0, QVariant(), "بلا عذر محدد"),
                      latenessRow("S1", 4, 1446, 4, 2, 10, 2, 1, 2.0, "نوم"),
                  });
        Report r(f, {"أ"}, {"S1"});
        r.show();
        QCOMPARE(r.form->gridRows(), 4);
        QCOMPARE(r.row(0), QStringList({"1446/3/7", "2", "1", QStringLiteral("تأخر عن التمارين الصباحية"),
                                        "20", QStringLiteral("نعم"), QStringLiteral("زحام")}));
        QCOMPARE(r.row(2), QStringList({"1446/4/1", "2", "", "", "65", "", QStringLiteral("بلا عذر محدد")}));
        QCOMPARE(r.row(3)[5], QStringLiteral("لا"));
        // days all/with/without, then hours all/with/without
        QCOMPARE(r.totals(), QStringList({"4", "2", "1", "2:25", "1:10", "0:10"}));

        // The term filters leave out the row without a term.
        r.filter()->setCurrentIndex(2);
        QCOMPARE(r.form->gridRows(), 4); // nothing changes before a click
        r.show();
        QCOMPARE(r.form->gridRows(), 2);
        // Term 2 holds the second and fourth rows: 50 + 10 minutes make 1:00, split into 0:50
        // excused and 0:10 not.
        QCOMPARE(r.totals(), QStringList({"2", "1", "1", "1:00", "0:50", "0:10"}));
        r.filter()->setCurrentIndex(1);
        r.show();
        QCOMPARE(r.totals()[0], QStringLiteral("1"));

        // Text typed over the filter selects no term: nothing changes.
        r.filter()->setEditText(QStringLiteral("كلاهما"));
        // The index now points at both terms while the typed text says something else. Going by
        // the index alone would bring back 4 rows, so the total of 1 left from term 1 shows that
        // the text was heeded.
        r.filter()->setCurrentIndex(0);
        r.filter()->setEditText(QStringLiteral("كلاهما"));
        r.show();
        QCOMPARE(r.totals()[0], QStringLiteral("1"));
    }

    void unreadableFieldsLeaveTheirCellEmpty() {
        if (onServer())
            QSKIP("holds values that only a SQLite file's loosely typed columns can");
        Fixture f;
        {
            auto w = f.school();
            w->addLateness({latenessRow("S1", 1, 1446, 3, 7, 20, 1, 1, 1.0, "x")});
            // Plain SQL puts in values of the wrong kind after the row was written properly: a
            // text that is no time, a text for the type code and a missing month.
            w->exec("UPDATE st_takhir SET almodah = 'not a time', late_reson = 'abc', date1_m = NULL");
        }
        Report r(f, {"أ"}, {"S1"});
        r.show();
        // The missing month leaves its place between the slashes empty, and the bad type and
        // duration blank only their own cells; the rest of the row still shows.
        QCOMPARE(r.row(0), QStringList({"1446//7", "2", "1", "", "", QStringLiteral("نعم"), "x"}));
        // The row still counts as one excused day. Its unreadable duration adds no minutes, so the
        // hours are 0:00.
        QCOMPARE(r.totals(), QStringList({"1", "1", "0", "0:00", "0:00", "0:00"}));
    }

    // A correction starts from the stored codes beside the cells, never from
    // the cells' texts read back.
    void aRowCarriesTheCodesACorrectionStartsFrom_data() {
        QTest::addColumn<QVariant>("type");
        QTest::addColumn<QVariant>("excuse");
        QTest::addColumn<QVariant>("week");
        QTest::addColumn<QVariant>("term");
        QTest::addColumn<QString>("codes"); // type excuse week term, "-" for none
        // Whole numbers held as doubles, such as 3.0 and 1.0, come out as plain integers.
        QTest::newRow("class period, no excuse")
            << QVariant(2) << QVariant(2) << QVariant(3.0) << QVariant(1.0) << "2 2 3 1";
        QTest::newRow("morning, accepted")
            << QVariant(1) << QVariant(1) << QVariant(20) << QVariant(2) << "1 1 20 2";
        // The -1 of an empty choice becomes code 0, while a missing week or term stays without a
        // value and is not turned into 0.
        QTest::newRow("nothing chosen")
            << QVariant(-1) << QVariant(-1) << QVariant() << QVariant() << "0 0 - -";
        // A text type falls back to 0. Neither 2.5 nor NaN is a whole number, so week and term are
        // left without a value rather than rounded.
        QTest::newRow("odd values") << QVariant(QStringLiteral("abc")) << QVariant(0) << QVariant(2.5)
                                    << QVariant(std::nan("")) << "0 0 - -";
    }
    void aRowCarriesTheCodesACorrectionStartsFrom() {
        QFETCH(QVariant, type);
        QFETCH(QVariant, excuse);
        QFETCH(QVariant, week);
        QFETCH(QVariant, term);
        QFETCH(QString, codes);
        lateness::LatenessFields fields;
        fields.type = type;
        fields.excuse = excuse;
        fields.week = week;
        fields.term = term;
        fields.reason = QStringLiteral("سبب");
        // Chains the two conversions directly, stored fields to report row to correction, so
        // neither a database nor a window is needed.
        const data::LatenessCorrection c = lateness::correctionOf(lateness::reportRowOf(fields));
        auto text = [](const std::optional<int>& v) { return v ? QString::number(*v) : QStringLiteral("-"); };
        QCOMPARE(
            QStringLiteral("%1 %2 %3 %4").arg(c.lateType).arg(c.excuse).arg(text(c.weekNo), text(c.term)),
            codes);
        QCOMPARE(c.reason, QStringLiteral("سبب"));
    }

    void sharedNamesShowTheirOwnRecords() {
        Fixture f;
        school(f, {latenessRow("A", 1, 1446, 3, 7), latenessRow("B", 1, 1446, 3, 8),
                   latenessRow("B", 2, 1446, 3, 9)});
        Report r(f, {"سعد", "سعد"}, {"A", "B"});
        // Equal names may sort either way round, so the expected count is chosen by the student
        // number. With no tooltips passed in, the entry's tooltip is that number.
        for (int row : {0, 1}) {
            r.names()->setCurrentRow(row);
            r.show();
            const QString number = r.form->findChild<platform::SortedList*>("List1")->item(row)->toolTip();
            QCOMPARE(r.totals()[0], number == "A" ? QStringLiteral("1") : QStringLiteral("2"));
        }
    }

    void scrollingMovesRowByRow_data() {
        QTest::addColumn<int>("rows");
        QTest::newRow("one row") << 1;
        QTest::newRow("seventeen rows") << 17;
        QTest::newRow("five hundred rows") << 500;
    }
    void scrollingMovesRowByRow() {
        QFETCH(int, rows);
        Fixture f;
        std::vector<schema::Lateness> data;
        // The remainders keep months within 1 to 12 and days within 1 to 28, which exist in each
        // month. Dates repeat every 84 rows, but the row numbers stay unique.
        for (int i = 0; i < rows; ++i)
            data.push_back(latenessRow("S1", i + 1, 1446, 1 + i % 12, 1 + i % 28));
        school(f, data);
        Report r(f, {"أ"}, {"S1"});
        r.show();
        QCOMPARE(r.form->gridRows(), rows);
        QCOMPARE(r.bar()->minimum(), 0);
        // The range ends where the last row stands at the top of the grid: 0 for one row, 255 * 16
        // = 4080 for seventeen.
        QCOMPARE(r.bar()->maximum(), 255 * (rows - 1));
        QCOMPARE(r.bar()->singleStep(), 255);
        // A click in the track turns a page: the sixteen rows wholly in sight.
        QCOMPARE(r.bar()->pageStep(), 255 * 16);
        // The bar counts twips and rowTop counts pixels; at 15 twips to a pixel a row of 255 is 17
        // pixels high.
        QCOMPARE(r.form->rowTop(rows - 1), 17 * (rows - 1)); // rows abut, 255 twips apart
        QCOMPARE(r.form->cell(StudentReportDialog::Date, 0)->y(), 0);
        QCOMPARE(r.form->cell(StudentReportDialog::Date, 0)->text(),
                 r.form->cellText(StudentReportDialog::Date, 0));
        for (int i = 0; i < rows - 1; ++i)
            r.bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(r.bar()->value(), 255 * (rows - 1));
        // The last row stands at the top of the grid, showing its own cells;
        // the first lies above it.
        QVERIFY(r.form->cell(StudentReportDialog::Reason, rows - 1));
        QCOMPARE(r.form->cell(StudentReportDialog::Reason, rows - 1)->y(), 0);
        QCOMPARE(r.form->cell(StudentReportDialog::Reason, rows - 1)->text(),
                 r.form->cellText(StudentReportDialog::Reason, rows - 1));
        QVERIFY(!r.form->cell(StudentReportDialog::Reason, rows - 1)->isHidden());
        QCOMPARE(r.form->rowTop(0), -17 * (rows - 1));
        r.bar()->triggerAction(QAbstractSlider::SliderToMinimum);
        r.bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // The page step stops at the end of the range: one row stays at 0, while seventeen and
        // five hundred rows both reach 4080, which is 272 pixels.
        QCOMPARE(r.bar()->value(), std::min(255 * 16, 255 * (rows - 1)));
        QCOMPARE(r.form->rowTop(0), -std::min(17 * 16, 17 * (rows - 1)));
        r.bar()->triggerAction(QAbstractSlider::SliderToMaximum);

        // A new report keeps the scroll position within its own range.
        r.filter()->setCurrentIndex(2); // no rows in term 2
        r.show();
        // An empty report must not pull the bar back to 0, or the position would be lost before
        // the rows return with the next filter.
        QCOMPARE(r.bar()->value(), 255 * (rows - 1));
        r.filter()->setCurrentIndex(0);
        r.show();
        QCOMPARE(r.form->rowTop(0), -17 * (rows - 1));
        QCOMPARE(r.form->cell(StudentReportDialog::Date, rows - 1)->y(), 0);
    }

    // The cost of a report must grow with its rows, not faster: only the rows
    // in sight have cell widgets, however long the report.
    void aLongReportMakesCellsOnlyForTheRowsInSight() {
        const int rows = 3000;
        Fixture f;
        std::vector<schema::Lateness> data;
        // One year takes 12 * 28 = 336 rows, so no two dates are alike; the last row, i = 2999,
        // falls on 1408/12/4.
        for (int i = 0; i < rows; ++i)
            data.push_back(latenessRow("S1", i + 1, 1400 + i / 336, 1 + (i / 28) % 12, 1 + i % 28));
        school(f, data);
        Report r(f, {"أ"}, {"S1"});
        r.show();
        QCOMPARE(r.form->gridRows(), rows);
        QCOMPARE(r.totals().at(0), QString::number(rows));
        // The search goes through the box's nested children too, so labels inside inner containers
        // are counted as well.
        const int cells = r.form->findChild<QFrame*>("Picture1")->findChildren<QLabel*>().size();
        // The bound depends on the rows that fit, not on the 3000 stored; a widget for each cell
        // would exceed it many times over.
        QVERIFY2(cells <= StudentReportDialog::ColumnCount * StudentReportDialog::kRowsInSight,
                 qPrintable(QString::number(cells)));
        // Half-way down, the row at the top is the one the scroll rule says.
        r.bar()->setValue(255 * 1500);
        QCOMPARE(r.form->cell(StudentReportDialog::Date, 1500)->y(), 0);
        QCOMPARE(r.form->cell(StudentReportDialog::Date, 1500)->text(),
                 r.form->cellText(StudentReportDialog::Date, 1500));
        QCOMPARE(r.form->cell(StudentReportDialog::Date, 1501)->y(), 17);
        // This row lies more than a full view above the top one, so cell() must return null for
        // it, not a hidden label.
        QVERIFY(!r.form->cell(StudentReportDialog::Date, 1499 - StudentReportDialog::kRowsInSight));
    }

    // Correcting one row from the grid: exactly that row, the grid and the
    // totals read again; a row changed underneath is not overwritten.
    void aSelectedRowIsCorrectedOrDeleted() {
        Fixture f;
        // The first two rows agree in date, minutes and excuse and differ only in their number. A
        // correction that looked its row up by those values would reach both.
        school(f, {latenessRow("S1", 1, 1446, 3, 10, 20, 2), latenessRow("S1", 2, 1446, 3, 10, 20, 2),
                   latenessRow("S1", 3, 1446, 3, 12, 30, 1)});
        Report r(f, {"أ"}, {"S1"});
        r.show();
        QCOMPARE(r.totals(), QStringList({"3", "1", "2", "1:10", "0:30", "0:40"}));
        r.form->selectRow(1);
        QCOMPARE(r.form->selectedRow(), 1);
        // The editor stands in for the correction dialog. Returning no value means cancelled, so
        // wrong starting values leave the row as it was and the checks after the trigger fail.
        r.form->setCorrectionEditor([](const data::LatenessCorrection& shown, int minutes) {
            // The window offers the row's stored values.
            if (shown.excuse != 2 || minutes != 20 || shown.weekNo != 2 || shown.term != 1)
                return std::optional<data::LatenessCorrection>();
            data::LatenessCorrection c = shown;
            c.excuse = 1; // the excuse arrived a day later
            // The duration travels as the time with the date joined on without a space; the dump
            // below shows it stored as 1900-01-01 00:25:00.
            c.duration = QStringLiteral("0:25:001900-01-01");
            return std::optional<data::LatenessCorrection>(c);
        });
        r.form->findChild<QAction*>("editRow")->trigger();
        QVERIFY(r.fake.messages.isEmpty());
        QVERIFY(r.form->changedRecords());
        QCOMPARE(r.row(1), QStringList({"1446/3/10", "2", "1", QStringLiteral("تأخر عن التمارين الصباحية"),
                                        "25", QStringLiteral("نعم"), QStringLiteral("سبب")}));
        // The excused side gains the corrected row, 25 + 30 = 55 minutes. The other keeps 20, and
        // the whole grows from 70 to 75, or 1:15.
        QCOMPARE(r.totals(), QStringList({"3", "2", "1", "1:15", "0:55", "0:20"}));
        QCOMPARE(f.dump(kFile, "select mosalsal, is_accept, almodah from st_takhir order by mosalsal"),
                 QStringLiteral("1|2|1900-01-01 00:20:00\n2|1|1900-01-01 00:25:00\n3|1|1900-01-01 00:30:00"));

        // Deleting asks first, with the row's date and the student's name.
        r.form->selectRow(0);
        // A refused question must leave the three rows in place; the same deletion is then
        // repeated with consent.
        r.fake.answer = false;
        r.form->findChild<QAction*>("deleteRow")->trigger();
        QCOMPARE(r.fake.questions.size(), 1);
        QVERIFY(r.fake.questions[0].contains(QStringLiteral("1446/3/10")));
        QVERIFY(r.fake.questions[0].contains(QStringLiteral("أ")));
        QCOMPARE(f.dump(kFile, "select count(*) from st_takhir"), QStringLiteral("3"));
        r.fake.answer = true;
        r.form->selectRow(0);
        r.form->findChild<QAction*>("deleteRow")->trigger();
        QCOMPARE(r.form->gridRows(), 2);
        // Deleting number 1 closes the gap: the 25-minute row moves from number 2 to 1 and the
        // 30-minute row from 3 to 2.
        QCOMPARE(f.dump(kFile, "select almodah, mosalsal from st_takhir order by mosalsal"),
                 QStringLiteral("1900-01-01 00:25:00|1\n1900-01-01 00:30:00|2"));

        // Another program changes the row after the grid was filled.
        r.form->selectRow(0);
        {
            // A second connection changes the reason while the grid still shows the old one. The
            // correction below starts from outdated values and must be turned down.
            auto other = f.open(kFile);
            other->execute({QStringLiteral("update st_takhir set alsabab = 'غيره' where mosalsal = 1"), {}});
        }
        r.form->setCorrectionEditor([](const data::LatenessCorrection& shown, int) {
            data::LatenessCorrection c = shown;
            c.excuse = 2;
            return std::optional<data::LatenessCorrection>(c);
        });
        r.form->findChild<QAction*>("editRow")->trigger();
        QCOMPARE(r.fake.messages.size(), 1);
        QCOMPARE(r.fake.messages[0], data::kRowChangedMessage);
        QCOMPARE(r.row(0).last(), QStringLiteral("غيره")); // read again
        // The editor asked for excuse code 2, so the 1 still stored proves that the correction was
        // not written.
        QCOMPARE(f.dump(kFile, "select is_accept from st_takhir where mosalsal = 1"), QStringLiteral("1"));

        // Nothing selected: said, nothing done.
        r.form->selectRow(-1);
        r.form->findChild<QAction*>("deleteRow")->trigger();
        // The second message is the notice that no row is selected; the first came from the
        // refused correction.
        QCOMPARE(r.fake.messages.size(), 2);
    }

    // The grid by keyboard: reached by Tab, arrows move the selected row and
    // scroll it into sight, Enter and F2 correct, Delete deletes.
    void theGridWorksByKeyboard() {
        Fixture f;
        std::vector<schema::Lateness> data;
        for (int i = 0; i < 30; ++i)
            data.push_back(latenessRow("S1", i + 1, 1446, 1 + i / 28, 1 + i % 28, 10 + i));
        school(f, data);
        Report r(f, {"أ"}, {"S1"});
        QStringList corrected; // the dates of the rows offered for correction
        // Notes the minutes of the row it was offered, which are 10 plus the row's index, and
        // cancels by returning no value, so the keys under test change no data.
        r.form->setCorrectionEditor([&](const data::LatenessCorrection&, int minutes) {
            corrected << QString::number(minutes);
            return std::optional<data::LatenessCorrection>();
        });
        r.form->show();
        // Focus and key handling need an active window, so merely showing it is not enough here.
        QVERIFY(QTest::qWaitForWindowActive(r.form.get()));
        auto* grid = r.form->findChild<QFrame*>("Picture1");
        r.form->findChild<QPushButton*>("Command2")->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grid);
        QCOMPARE(r.form->selectedRow(), 0); // the keys act on a row in sight at once

        // A row counts as in sight when its cell exists, is not hidden and lies wholly inside the
        // box; one cut off at the bottom edge does not.
        const auto inSight = [&](int row) {
            QLabel* cell = r.form->cell(StudentReportDialog::Date, row);
            return cell && !cell->isHidden() && cell->y() >= 0 &&
                   cell->y() + cell->height() <= grid->height();
        };
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(r.form->selectedRow(), 20);
        QVERIFY(inSight(20));
        QVERIFY(!inSight(0));
        QTest::keyClick(grid, Qt::Key_Up);
        QCOMPARE(r.form->selectedRow(), 19);
        QTest::keyClick(grid, Qt::Key_End);
        QCOMPARE(r.form->selectedRow(), 29);
        QVERIFY(inSight(29));
        QTest::keyClick(grid, Qt::Key_Down); // stays on the last row
        QCOMPARE(r.form->selectedRow(), 29);
        QTest::keyClick(grid, Qt::Key_PageUp);
        // A page is sixteen rows: 29 - 16 = 13.
        QCOMPARE(r.form->selectedRow(), 13);
        QTest::keyClick(grid, Qt::Key_Home);
        QCOMPARE(r.form->selectedRow(), 0);
        QVERIFY(inSight(0));
        QCOMPARE(r.bar()->value(), 0);

        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Return);
        QTest::keyClick(grid, Qt::Key_F2);
        // One step down from the first row selects index 1, whose minutes are 10 + 1; Return and
        // F2 must each offer it once.
        QCOMPARE(corrected, QStringList({"11", "11"}));

        // Delete asks, then deletes the selected row; the next row takes its
        // place and stays selected.
        r.fake.answer = true;
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(r.fake.questions.size(), 1);
        QVERIFY(r.fake.questions[0].contains(QStringLiteral("1446/1/2")));
        QCOMPARE(r.form->gridRows(), 29);
        QCOMPARE(f.dump(kFile, "select count(*) from st_takhir where date1_m = 1 and date1_d = 2"),
                 QStringLiteral("0"));
        // The selection keeps its index, so the row that moved up into place 1, dated a day later,
        // is now the selected one.
        QCOMPARE(r.form->selectedRow(), 1);
        QCOMPARE(r.row(1).first(), QStringLiteral("1446/1/3"));
        QCOMPARE(QApplication::focusWidget(), grid);
    }

    // After a deletion at the end of a scrolled grid the rows fill the box
    // again: no grey area under a last row left high up.
    void aDeletionLeavesNoGreyAreaUnderTheRows() {
        Fixture f;
        std::vector<schema::Lateness> data;
        for (int i = 0; i < 20; ++i)
            data.push_back(latenessRow("S1", i + 1, 1446, 2, 1 + i));
        school(f, data);
        Report r(f, {"أ"}, {"S1"});
        auto* grid = r.form->findChild<QFrame*>("Picture1");
        // At the end of the range only the last row is in view, with empty space below it.
        // Deleting that row is what would leave the view past the end of the data.
        r.bar()->triggerAction(QAbstractSlider::SliderToMaximum); // the last row at the top
        r.form->selectRow(19);
        r.fake.answer = true;
        r.form->deleteSelectedRow();
        QCOMPARE(r.form->gridRows(), 19);
        const int lastBottom = r.form->rowTop(18) + 17;
        // One row height of slack is allowed, because the box need not hold a whole number of
        // rows.
        QVERIFY2(lastBottom >= grid->height() - 17, qPrintable(QString::number(lastBottom)));
        // The view moves back until rows 3 to 18 fill it, so the first row stands three rows, 51
        // pixels, above the top.
        QCOMPARE(r.form->rowTop(0), -17 * 3); // 19 rows, 16 in sight
        // No row follows the deleted one, so the selection falls back to the new last row.
        QCOMPARE(r.form->selectedRow(), 18);
    }

    void theWheelScrollsTheGrid() {
        Fixture f;
        std::vector<schema::Lateness> data;
        for (int i = 0; i < 40; ++i)
            data.push_back(latenessRow("S1", i + 1, 1446, 2 + i / 28, 1 + i % 28));
        school(f, data);
        Report r(f, {"أ"}, {"S1"});
        QLabel* cell = r.form->cell(StudentReportDialog::Reason, 0);
        const QPoint at(cell->width() / 2, cell->height() / 2);
        // An angle of 120 is one notch of a common wheel, and the negative sign turns it towards
        // the user. The event goes to a cell, since that is what lies under the pointer, and must
        // still reach the grid's scrolling.
        QWheelEvent down(at, cell->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(cell, &down);
        QVERIFY(r.bar()->value() > 0);
        // The bar's value in twips divided by 15 gives the pixels the rows have moved up.
        QCOMPARE(r.form->rowTop(0), -r.bar()->value() / 15);
        QWheelEvent up(at, cell->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        // The notch back goes to the box itself, so both places a wheel event can land are
        // covered.
        QApplication::sendEvent(r.form->findChild<QFrame*>("Picture1"), &up);
        QCOMPARE(r.bar()->value(), 0);
    }

    // The long name list is searched as the daily lists are (any part of
    // the name or the number, hamza-free), and every name says who it is.
    void theNameListIsSearchedAndNamesSayWhoTheyAre() {
        Fixture f;
        school(f, {latenessRow("S2", 1, 1446, 3, 1), latenessRow("S2", 2, 1446, 3, 2)});
        Report r(f, {QStringLiteral("أحمد علي"), QStringLiteral("سعد أحمد"), QStringLiteral("خالد فهد")},
                 {"S1", "S2", "S3"},
                 {QStringLiteral("أحمد علي\nالرقم: S1"), QStringLiteral("سعد أحمد\nالرقم: S2"),
                  QStringLiteral("خالد فهد\nالرقم: S3")});
        QCOMPARE(r.names()->item(0)->toolTip(), QStringLiteral("أحمد علي\nالرقم: S1"));
        QCOMPARE(r.totals()[0], QStringLiteral("0")); // أحمد علي, first
        auto* search = r.form->findChild<QLineEdit*>("nameSearch");
        QVERIFY(search);
        search->setText(QStringLiteral("سعد"));
        QCOMPARE(shownNames(r), QStringList{QStringLiteral("سعد أحمد")});
        // The grid follows the entry that became current.
        QCOMPARE(r.totals()[0], QStringLiteral("2"));
        search->setText(QStringLiteral("احمد")); // without the hamza
        // The word is found at the start of one name and at the end of the other, so the search is
        // not bound to the beginning.
        QCOMPARE(shownNames(r), QStringList({QStringLiteral("أحمد علي"), QStringLiteral("سعد أحمد")}));
        search->setText(QStringLiteral("S3"));
        QCOMPARE(shownNames(r), QStringList{QStringLiteral("خالد فهد")});
        // Escape empties the box, which brings the three names back.
        QTest::keyClick(search, Qt::Key_Escape);
        QCOMPARE(shownNames(r).size(), 3);
    }

    // The correction window says whose row of which day it corrects, and
    // its duration reads minutes then hours from the right, as the main
    // window's fields do.
    void theCorrectionWindowNamesItsRowAndOrdersTheDurationAsTheMainWindow() {
        data::LatenessCorrection shown;
        shown.lateType = 1;
        shown.excuse = 2;
        // The doubled and trailing spaces are deliberate: the subject must show the name with
        // single spaces. The 65 minutes must be split into 1 hour and 5 minutes.
        report::CorrectionDialog dialog(QStringLiteral("أحمد  علي سعد "), QStringLiteral("1446/3/10"), shown,
                                        65);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString subject = dialog.findChild<QLabel*>("correctionSubject")->text();
        QVERIFY2(subject.contains(QStringLiteral("أحمد علي سعد")), qPrintable(subject));
        QVERIFY(subject.contains(QStringLiteral("1446/3/10")));
        auto* minutes = dialog.findChild<QSpinBox*>("correctionMinutes");
        auto* hours = dialog.findChild<QSpinBox*>("correctionHours");
        QCOMPARE(minutes->value(), 5);
        QCOMPARE(hours->value(), 1);
        // Positions are mapped to the dialog because the boxes may sit in different parents. The
        // larger x is further right, where a right-to-left reader begins.
        QVERIFY(minutes->mapTo(&dialog, QPoint()).x() > hours->mapTo(&dialog, QPoint()).x());
    }

    // Tab goes from the type to the minutes, then the hours, as in the main
    // window: what the clerk types first is minutes. Each box says what it
    // holds.
    void theCorrectionDurationTakesMinutesFirst_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("minutes");
        QTest::newRow("25 is 25 minutes") << QStringLiteral("25") << QString() << 25;
        // The second entry is hours: 2 * 60 + 25 = 145 minutes.
        QTest::newRow("25, then 2 is 2 h 25") << QStringLiteral("25") << QStringLiteral("2") << 145;
    }
    void theCorrectionDurationTakesMinutesFirst() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, minutes);
        data::LatenessCorrection shown;
        shown.lateType = 1;
        report::CorrectionDialog dialog(QStringLiteral("أحمد"), QStringLiteral("1446/3/10"), shown, 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* type = dialog.findChild<QComboBox*>("correctionType");
        // The walk through the fields starts at the type box, so the first Tab must land on the
        // minutes.
        type->setFocus(Qt::TabFocusReason);
        auto* minutesBox = dialog.findChild<QSpinBox*>("correctionMinutes");
        auto* hoursBox = dialog.findChild<QSpinBox*>("correctionHours");
        QTest::keyClick(type, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), minutesBox);
        // Entering a spin box by Tab selects its text, so the typed digits replace the old value
        // instead of joining it.
        QTest::keyClicks(QApplication::focusWidget(), first);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), hoursBox);
        if (!second.isEmpty())
            QTest::keyClicks(QApplication::focusWidget(), second);
        // The dialog hands over the duration as field text, so the expected minutes are put into
        // the same form before comparing.
        QCOMPARE(dialog.correction().duration, dates::durationFieldText(minutes));
        for (QSpinBox* box : {minutesBox, hoursBox}) {
            QVERIFY(!box->toolTip().isEmpty());
            QVERIFY(!box->accessibleName().isEmpty());
        }
    }

    // Escape closes the report window, wherever its focus is: in an empty
    // search box too (a search with text is cleared first).
    void escapeClosesTheReport() {
        Fixture f;
        school(f, {latenessRow("S1", 1, 1446, 3, 1)});
        Report r(f, {QStringLiteral("أحمد علي")}, {QStringLiteral("S1")});
        r.form->show();
        QVERIFY(QTest::qWaitForWindowActive(r.form.get()));
        auto* search = r.form->findChild<QLineEdit*>("nameSearch");
        search->setFocus();
        QTest::keyClicks(search, QStringLiteral("S1"));
        // With text in the box the first Escape only clears it and the window stays; the second
        // finds the box empty and closes the window.
        QTest::keyClick(search, Qt::Key_Escape);
        QCOMPARE(search->text(), QString());
        QVERIFY(r.form->isVisible());
        QTest::keyClick(search, Qt::Key_Escape);
        QVERIFY(!r.form->isVisible());
        // The same form is shown again after closing, now with the focus in the name list, which
        // has no text to clear.
        r.form->show();
        QVERIFY(QTest::qWaitForWindowActive(r.form.get()));
        r.names()->setFocus();
        QTest::keyClick(r.names(), Qt::Key_Escape);
        QVERIFY(!r.form->isVisible());
    }

    // On paper the record names the grade and the section and reads by
    // date; the window keeps the stored order.
    void thePrintedRecordHasGradeSectionAndDateOrder() {
        Fixture f;
        {
            auto w = standardSchool(f);
            // The stored order differs from the order by date, and month 10 is there to tell
            // numbers from text: sorted as text, 1446/10/3 would come before 1446/4/1.
            w->addLateness({latenessRow("S3", 1, 1446, 4, 2), latenessRow("S3", 2, 1445, 9, 20),
                            latenessRow("S3", 3, 1446, 4, 1), latenessRow("S3", 4, 1446, 10, 3)});
        }
        auto db = f.open(kFile);
        const output::Sheet sheet = documents::studentRecordSheet(lateness::SchoolSession(db),
                                                                  QStringLiteral("مدرسة"), kSaad, "S3", 0);
        QVERIFY2(sheet.headerLines.join(u'|').contains(QStringLiteral("الصف: الأول — الفصل: ب")),
                 qPrintable(sheet.headerLines.join(u'|')));
        QStringList dates;
        for (const auto& row : sheet.rows)
            dates << row.at(0).toString();
        QCOMPARE(dates, QStringList({"1445/9/20", "1446/4/1", "1446/4/2", "1446/10/3"}));
        Report r(f, {kSaad}, {"S3"});
        // The window still begins with the row stored first, so sorting for paper has not changed
        // the order on screen.
        QCOMPARE(r.row(0).first(), QStringLiteral("1446/4/2"));
    }

    // A click on the date heading shows the rows by date, another the
    // stored order again; a correction and a deletion reach the row chosen
    // in either order.
    void theDateHeadingTogglesDateOrder() {
        Fixture f;
        // The minutes 10, 20 and 30 follow the stored numbers, so a dump shows which stored row
        // was changed or removed.
        school(f, {latenessRow("S1", 1, 1446, 4, 2, 10), latenessRow("S1", 2, 1445, 9, 20, 20),
                   latenessRow("S1", 3, 1446, 4, 1, 30)});
        Report r(f, {"أ"}, {"S1"});
        r.show();
        const auto dates = [&r] {
            QStringList shown;
            for (int row = 0; row < r.form->gridRows(); ++row)
                shown << r.form->cellText(StudentReportDialog::Date, row);
            return shown;
        };
        QCOMPARE(dates(), QStringList({"1446/4/2", "1445/9/20", "1446/4/1"}));
        auto* heading = r.form->findChild<QLabel*>("Label1(2)");
        r.form->selectRow(0); // 1446/4/2
        QTest::mouseClick(heading, Qt::LeftButton);
        QVERIFY(r.form->dateOrder());
        QCOMPARE(dates(), QStringList({"1445/9/20", "1446/4/1", "1446/4/2"}));
        // The selection follows the record and not the position: 1446/4/2 moves from the first
        // place to the third.
        QCOMPARE(r.form->selectedRow(), 2); // still the same stored row
        const QStringList totalsByDate = r.totals();

        // The second row by date, 1446/4/1 (mosalsal 3), is corrected.
        r.form->selectRow(1);
        r.form->setCorrectionEditor([](const data::LatenessCorrection& shown, int) {
            data::LatenessCorrection c = shown;
            c.duration = QStringLiteral("0:35:001900-01-01");
            return std::optional<data::LatenessCorrection>(c);
        });
        r.form->findChild<QAction*>("editRow")->trigger();
        QVERIFY(r.fake.messages.isEmpty());
        QCOMPARE(f.dump(kFile, "select mosalsal, almodah from st_takhir order by mosalsal"),
                 QStringLiteral("1|1900-01-01 00:10:00\n2|1900-01-01 00:20:00\n3|1900-01-01 00:35:00"));
        // The grid was read again after the change and is still in date order, so the corrected
        // row stays in the second place.
        QCOMPARE(r.row(1).at(StudentReportDialog::Duration), QStringLiteral("35"));

        // The first by date, 1445/9/20 (mosalsal 2), is deleted.
        r.fake.answer = true;
        r.form->selectRow(0);
        r.form->findChild<QAction*>("deleteRow")->trigger();
        // The 20-minute row is gone; the two left are numbered 1, 2 again
        // in their stored order.
        QCOMPARE(f.dump(kFile, "select mosalsal, almodah from st_takhir order by mosalsal"),
                 QStringLiteral("1|1900-01-01 00:10:00\n2|1900-01-01 00:35:00"));
        QCOMPARE(dates(), QStringList({"1446/4/1", "1446/4/2"}));

        QTest::mouseClick(heading, Qt::LeftButton);
        QVERIFY(!r.form->dateOrder());
        QCOMPARE(dates(), QStringList({"1446/4/2", "1446/4/1"}));
        // Three days with 60 minutes in all have become two days with 45.
        QVERIFY(totalsByDate != r.totals()); // read again after the changes
    }

    // The window opens at its laid-out size and no smaller; made larger,
    // the grid's columns widen and a reason too long for its cell is whole
    // in the cell's tooltip.
    void aLargerWindowWidensTheGridAndCutReasonsHaveTooltips() {
        Fixture f;
        const QString longReason =
            QStringLiteral("تعطلت الحافلة في الطريق إلى المدرسة فانتظر الطالب حافلة أخرى مع "
                           "زملائه حتى وصلت بعد الجرس بوقت طويل");
        // The two rows differ mainly in the length of the reason, so the tooltip check covers a
        // text that is cut and one that fits.
        school(f, {latenessRow("S1", 1, 1446, 4, 2, 10, 1, 1, 1.0, longReason),
                   latenessRow("S1", 2, 1446, 4, 3, 10, 1, 1, 1.0, QStringLiteral("نوم"))});
        Report r(f, {"أ"}, {"S1"});
        r.show();
        // Only a window on the screen can be made larger.
        r.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(r.form.get()));
        const QSize laidOut = r.form->size();
        QCOMPARE(r.form->minimumSize(), laidOut);
        QVERIFY(r.form->maximumWidth() > laidOut.width());
        QLabel* reason = r.form->cell(StudentReportDialog::Reason, 0);
        QLabel* shortReason = r.form->cell(StudentReportDialog::Reason, 1);
        QCOMPARE(reason->toolTip(), longReason);
        QVERIFY(shortReason->toolTip().isEmpty());
        const int narrow = reason->width();
        auto* grid = r.form->findChild<QFrame*>("Picture1");
        const int gridWidth = grid->width();

        // Adds up the widths of the first row's cells, which stand for the columns.
        const auto cellsWidth = [&r] {
            int width = 0;
            for (int c = 0; c < StudentReportDialog::ColumnCount; ++c)
                width += r.form->cell(StudentReportDialog::Column(c), 0)->width();
            return width;
        };
        // The share is taken at the opening size, before the resize, so the two states can be
        // compared whatever the widths are in pixels.
        const double share = double(cellsWidth()) / gridWidth;

        r.form->resize(laidOut.width() * 2, laidOut.height() + 100);
        // Half as much again is asked for, not double, since margins and neighbouring widgets need
        // not grow with the window.
        QVERIFY(grid->width() > gridWidth * 3 / 2);
        QVERIFY(reason->width() > narrow * 3 / 2);
        // The columns keep their share of the box.
        QVERIFY(std::abs(double(cellsWidth()) / grid->width() - share) < 0.02);
    }

    void theMainWindowShowsACorrectionOfItsDate() {
        Fixture f;
        f.shared({});
        {
            auto w = standardSchool(f);
            w->addLateness({latenessRow("S2", 1, 1446, 3, 10)});
        }
        Harness h(f);
        QCOMPARE(h.start(), main_screen::MainWindow::StartupEnd::Complete);
        QCOMPARE(h.items("List5"), QStringList{kKhalid});
        // The click below opens a modal window and does not return until it closes. The work
        // inside is therefore queued first and runs from the modal window's own event loop, ending
        // with the button that closes it.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<StudentReportDialog*>(QApplication::activeModalWidget());
            QVERIFY(form);
            auto* list = form->findChild<platform::SortedList*>("List1");
            list->setCurrentRow(1); // خالد
            form->findChild<QPushButton*>("Command1")->click();
            form->selectRow(0);
            form->deleteSelectedRow();
            form->findChild<QPushButton*>("Command2")->click();
        });
        h.get<QPushButton>("Command5")->click();
        // The deletion was confirmed through the main window's fake platform, so the report uses
        // the same one as its opener.
        QCOMPARE(h.fake.questions.size(), 1);
        // The list is checked after the click has returned: by then the main window must have read
        // the date again and dropped the deleted record.
        QVERIFY(h.items("List5").isEmpty());
        QCOMPARE(h.counters(), QStringList({"2", "2", "0", "0  %"}));
    }

    void theMainWindowOpensItOnTheCurrentRoster() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), main_screen::MainWindow::StartupEnd::Complete);
        QStringList seen;
        // Opens the report from the main window, copies its names into seen and closes it. As
        // above, the reader is queued before the click because the click blocks while the window
        // is open.
        auto openAndRead = [&] {
            QTimer::singleShot(0, [&] {
                auto* form = qobject_cast<StudentReportDialog*>(QApplication::activeModalWidget());
                QVERIFY(form);
                auto* list = form->findChild<platform::SortedList*>("List1");
                seen.clear();
                for (int i = 0; i < list->count(); ++i)
                    seen << list->item(i)->text();
                form->findChild<QPushButton*>("Command2")->click();
            });
            h.get<QPushButton>("Command5")->click();
        };
        openAndRead();
        QCOMPARE(seen, QStringList({kAhmad, kKhalid}));
        h.get<QComboBox>("Combo2")->setCurrentIndex(1);
        // The second opening must show the names of the choice just made, so a roster kept from
        // the first opening would fail here.
        openAndRead();
        QCOMPARE(seen, QStringList{kSaad});
    }
};

QTEST_MAIN(TestReport)
#include "tst_report.moc"
