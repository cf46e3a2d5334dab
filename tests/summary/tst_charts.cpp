// The charts of lateness: their figures from the summary's own reading, the
// window beside the summary, and their pages and pictures.
#include "charts/charts_window.h"
#include "data/database.h"
#include "fake_platform.h"
#include "lateness/chart_figures.h"
#include "lateness/summary.h"
#include "platform/sheet_commands.h"
#include "school.h"
#include "summary/summary_window.h"

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QPushButton>
#include <QScreen>
#include <QValueAxis>
#include <QtTest>
#include <numeric>

using namespace tardel;
using namespace tardel::test;
using lateness::ChartFigures;
using lateness::Period;

namespace {

Period firstTerm() {
    return Period::ofTerm(1);
}

struct Read {
    std::vector<lateness::StudentSummary> summaries;
    ChartFigures figures;
};

Read readFigures(const QString& file, const Period& period, const lateness::LevelSettings& levels = {},
                 lateness::WithRows with = lateness::WithRows::No) {
    auto db = data::Database::open(file);
    const auto students = lateness::readStudents(*db, {});
    lateness::ChartTally tally;
    Read read;
    read.summaries = lateness::summarize(*db, students.students, period, levels, with, &tally);
    read.figures = tally.figures(read.summaries);
    return read;
}

schema::Lateness rowIn(const QString& number, int mosalsal, int day, int minutes, QVariant excuse,
                       QVariant week, int month = 3) {
    schema::Lateness r = latenessRow(number, mosalsal, 1446, month, day, minutes, 1);
    r.excuse = excuse;
    r.weekNo = week;
    return r;
}

// The small school with rows whose figures are known (1446/3/1 is a
// Wednesday): a Friday, a day the month does not have, a row without a
// week and one of week 0, week 2 without rows between weeks 1 and 3, a
// row of no minutes, a Null excuse, and a row of the second term. Grade 2
// has a section without students.
void handMadeSchool(Fixture& f) {
    f.shared({});
    auto w = standardSchool(f);
    w->addSections({{2, 2, QStringLiteral("ب")}});
    auto secondTerm = rowIn("S1", 9, 1, 30, 2, 5, 8);
    secondTerm.term = 2.0;
    w->addLateness({
        rowIn("S1", 1, 1, 3, 1, 1),                    // Wednesday
        rowIn("S1", 2, 2, 10, 2, 1),                   // Thursday
        rowIn("S1", 3, 3, 12, 2, 1),                   // Friday
        rowIn("S1", 4, 5, 20, QVariant(), QVariant()), // Sunday, no excuse code, no week
        rowIn("S2", 1, 6, 45, 2, 3),                   // Monday
        rowIn("S3", 1, 8, 61, 1, 3),                   // Wednesday
        rowIn("S3", 2, 9, 0, 2, 0),                    // Thursday, no minutes, week 0
        rowIn("S4", 1, 31, 5, 2, 3),                   // no such day
        secondTerm,
    });
}

} // namespace

class TestCharts : public QObject {
    Q_OBJECT

private slots:
    // The charts this test links, in place of the program's module.
    void initTestCase() { tardel::charts::useCharts(&tardel::charts::linkedCharts()); }
    void figuresOfAHandMadeSchool() {
        Fixture f;
        handMadeSchool(f);
        lateness::LevelSettings levels;
        levels.thresholds = {1, 2, 10};
        const ChartFigures c = readFigures(f.location("raRUVI.mdb"), firstTerm(), levels).figures;
        QCOMPARE(c.rows, 8);

        using W = lateness::WeekBar;
        using E = lateness::ExcuseSplit;
        const std::vector<W> weeks = {{1, "الأول", E{1, 2, 0}},
                                      {2, "الثاني", E{0, 0, 0}},
                                      {3, "الثالث", E{1, 2, 0}},
                                      {std::nullopt, "بلا أسبوع", E{0, 1, 1}}};
        QVERIFY(c.weeks == weeks);

        QCOMPARE(c.weekdays, (std::array<int, 5>{1, 1, 0, 2, 2})); // Sunday … Thursday
        QCOMPARE(c.weekendRows, 1);
        QCOMPARE(c.undatedRows, 1);

        QCOMPARE(c.minuteBands, (std::array<int, 6>{2, 1, 1, 1, 1, 1}));
        QCOMPARE(c.rowsWithoutMinutes, 1);

        using G = lateness::GroupBar;
        QVERIFY(c.grades == (std::vector<G>{{"الأول", "", 3, 7}, {"الثاني", "", 1, 1}}));
        QVERIFY(c.sections ==
                (std::vector<G>{{"الأول", "أ", 2, 5}, {"الأول", "ب", 1, 2}, {"الثاني", "أ", 1, 1}}));
        QCOMPARE(c.grades[0].per100(), 700.0 / 3);
        QCOMPARE(c.sections[0].per100(), 250.0);
        QCOMPARE((G{"الثاني", "ب", 0, 0}.per100()), 0.0);

        // S1 two without an excuse; then S2, S4, S3 with one each, the
        // longest first.
        QStringList top;
        for (const auto& s : c.top)
            top << QStringLiteral("%1 %2 %3 %4")
                       .arg(s.number)
                       .arg(s.unexcused)
                       .arg(s.minutesUnexcused)
                       .arg(s.level);
        QCOMPARE(top, QStringList({"S1 2 22 2", "S2 1 45 1", "S4 1 5 1", "S3 1 0 1"}));
    }

    // The sections run grade by grade, whatever order the roster lists
    // them in; within a grade, in the roster's order.
    void sectionsRunGradeByGrade_data() {
        QTest::addColumn<QStringList>("roster"); // grade/section of each student, in the roster's order
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("section by section") << QStringList{"1/أ", "2/أ", "3/أ", "1/ب", "2/ب", "3/ب"}
                                            << QStringList{"1/أ", "1/ب", "2/أ", "2/ب", "3/أ", "3/ب"};
        QTest::newRow("grade by grade")
            << QStringList{"1/أ", "1/ب", "2/أ", "2/ب"} << QStringList{"1/أ", "1/ب", "2/أ", "2/ب"};
        QTest::newRow("a late comer in the first grade")
            << QStringList{"2/ب", "1/أ", "2/أ", "1/ج", "2/ب"} << QStringList{"2/ب", "2/أ", "1/أ", "1/ج"};
    }
    void sectionsRunGradeByGrade() {
        QFETCH(QStringList, roster);
        QFETCH(QStringList, sections);
        std::vector<lateness::StudentSummary> summaries;
        for (const QString& place : roster) {
            lateness::StudentSummary s;
            s.student.grade = place.section(u'/', 0, 0);
            s.student.section = place.section(u'/', 1, 1);
            s.totals.dayCount = 1;
            summaries.push_back(s);
        }
        QStringList shown;
        for (const auto& g : lateness::ChartTally().figures(summaries).sections)
            shown << g.grade + u'/' + g.section;
        QCOMPARE(shown, sections);
    }

    // Per 100 students every bar and the axis are whole numbers, however
    // large.
    void per100IsOneFormat_data() {
        QTest::addColumn<int>("students");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("shown");
        QTest::newRow("a fraction") << 3 << 7 << 233;
        QTest::newRow("above a thousand") << 30 << 303 << 1010;
        QTest::newRow("a half rounds up") << 8 << 1 << 13;
        QTest::newRow("no students") << 0 << 5 << 0;
    }
    void per100IsOneFormat() {
        QFETCH(int, students);
        QFETCH(int, rows);
        QFETCH(int, shown);
        const lateness::GroupBar group{"الأول", "أ", students, rows};
        QCOMPARE(lateness::per100Shown(group), shown);

        ChartFigures figures;
        figures.sections = {group, {"الأول", "ب", 3, 2780}}; // 92666.7 per 100
        const auto chart = documents::makeChart(documents::Chart::SectionsPer100, figures, {});
        const auto* series = qobject_cast<QAbstractBarSeries*>(chart->series().first());
        const QBarSet* set = series->barSets().first();
        // The axis lists the last first.
        QCOMPARE(set->at(1), qreal(shown));
        QCOMPARE(set->at(0), qreal(92667));
        // Enough digits that no label is rounded or written with an exponent.
        QVERIFY(series->labelsPrecision() >= 6);
        for (QAbstractAxis* axis : chart->axes())
            if (auto* values = qobject_cast<QValueAxis*>(axis))
                QCOMPARE(values->labelFormat(), QStringLiteral("%.0f"));
    }

    void shortNamesKeepFirstAndFamilyName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shortened");
        QTest::newRow("four words") << "أحمد علي سعد القحطاني"
                                    << "أحمد القحطاني";
        QTest::newRow("a compound first name") << "عبد الله محمد فهد الشمري"
                                               << "عبد الله الشمري";
        QTest::newRow("a family of two words") << "سعد ناصر عمر آل سعود"
                                               << "سعد آل سعود";
        QTest::newRow("two words") << "خالد محمد"
                                   << "خالد محمد";
        QTest::newRow("blanks as stored") << "  فهد  عمر   علي  الحربي "
                                          << "فهد الحربي";
    }
    void shortNamesKeepFirstAndFamilyName() {
        QFETCH(QString, name);
        QFETCH(QString, shortened);
        QCOMPARE(lateness::shortName(name), shortened);
    }

    // A date range keeps its rows only, and the weeks between the first and
    // last with rows.
    void figuresOfADateRange() {
        Fixture f;
        handMadeSchool(f);
        const auto range = lateness::dateRangePeriod("1446/3/6", "1446/3/9");
        const ChartFigures c = readFigures(f.location("raRUVI.mdb"), std::get<Period>(range)).figures;
        QCOMPARE(c.rows, 3);
        QCOMPARE(c.weeks.size(), size_t(2));
        QCOMPARE(c.weeks[0].week, std::optional<int>(3));
        QCOMPARE(c.weekdays, (std::array<int, 5>{0, 1, 0, 1, 1}));
        QCOMPARE(c.top.size(), size_t(2));
    }

    void bandsAtTheirEdges() {
        const std::pair<std::optional<int>, std::optional<int>> cases[] = {{std::nullopt, std::nullopt},
                                                                           {0, std::nullopt},
                                                                           {1, 0},
                                                                           {5, 0},
                                                                           {6, 1},
                                                                           {10, 1},
                                                                           {11, 2},
                                                                           {15, 2},
                                                                           {16, 3},
                                                                           {30, 3},
                                                                           {31, 4},
                                                                           {60, 4},
                                                                           {61, 5},
                                                                           {1439, 5}};
        for (const auto& [minutes, band] : cases)
            QCOMPARE(lateness::minuteBandOf(minutes), band);
        QCOMPARE(lateness::weekNumberOf(2.0), std::optional<int>(2));
        QCOMPARE(lateness::weekNumberOf(2.5), std::nullopt);
        QCOMPARE(lateness::weekNumberOf(0.0), std::nullopt);
        QCOMPARE(lateness::weekNumberOf(-3.0), std::nullopt);
    }

    // A generated school: each series holds every row the summary counts,
    // whether the rows are read with their cells or not, and whether the
    // table is read in one pass or student by student.
    void seriesAddUpToTheSummary() {
        Fixture f;
        generateSchool(f, 150, 2500, 9);
        const QString path = f.path(QStringLiteral("raRUVI.mdb"));
        const QString file = f.location(QStringLiteral("raRUVI.mdb"));
        // The generated rows are all of the first term: the third period is
        // some weeks of it.
        const Period periods[] = {Period::ofTerm(0), Period::ofTerm(1),
                                  std::get<Period>(lateness::dateRangePeriod("1446/1/1", "1446/2/15"))};
        for (const Period& period : periods) {
            const Read read = readFigures(file, period);
            const ChartFigures& c = read.figures;
            int total = 0, unexcused = 0;
            for (const auto& s : read.summaries)
                total += s.totals.dayCount, unexcused += s.totals.dayCountUnexcused;
            QVERIFY(total > 300);
            QCOMPARE(c.rows, total);
            int weekly = 0, weeklyUnexcused = 0;
            for (const auto& w : c.weeks)
                weekly += w.rows.total(), weeklyUnexcused += w.rows.notAccepted;
            QCOMPARE(weekly, total);
            QCOMPARE(weeklyUnexcused, unexcused);
            QCOMPARE(std::accumulate(c.weekdays.begin(), c.weekdays.end(), 0) + c.weekendRows + c.undatedRows,
                     total);
            QVERIFY(c.weekdays[0] > 0 && c.weekdays[4] > 0);
            int graded = 0, sectioned = 0, students = 0;
            for (const auto& g : c.grades)
                graded += g.rows, students += g.students;
            for (const auto& s : c.sections)
                sectioned += s.rows;
            QCOMPARE(graded, total);
            QCOMPARE(sectioned, total);
            QCOMPARE(students, int(read.summaries.size()));
            QCOMPARE(std::accumulate(c.minuteBands.begin(), c.minuteBands.end(), 0) + c.rowsWithoutMinutes,
                     total);
            QCOMPARE(c.top.size(), size_t(lateness::kTopStudents));
            for (size_t i = 1; i < c.top.size(); ++i)
                QVERIFY(c.top[i - 1].unexcused >= c.top[i].unexcused);

            const Read withRows = readFigures(file, period, {}, lateness::WithRows::Yes);
            QVERIFY(withRows.figures == c);
        }
        const ChartFigures onePass = readFigures(file, Period::ofTerm(0)).figures;
        {
            // A number column that is not text: each student is asked alone.
            schema::Writer w(path);
            w.exec("create table t2 as select * from st_takhir");
            w.exec("drop table st_takhir");
            w.exec("create table st_takhir (numberh NUMERIC, mosalsal DOUBLE, date1_d SMALLINT, date1_m "
                   "SMALLINT, date1_y SMALLINT, is_accept SMALLINT, late_reson SMALLINT, Edit_NO SMALLINT, "
                   "term DOUBLE, alsabab TEXT, week_no SMALLINT, almodah DATETIME)");
            w.exec("insert into st_takhir select numberh, mosalsal, date1_d, date1_m, date1_y, is_accept, "
                   "late_reson, Edit_NO, term, alsabab, week_no, almodah from t2");
            w.exec("drop table t2");
        }
        if (!onServer()) // the server holds its copy, made before
            QVERIFY(readFigures(path, Period::ofTerm(0)).figures == onePass);
    }

    // The window follows the summary's period; the print and save
    // commands write the pages and one chart.
    void windowFollowsTheSummaryAndSaves() {
        Fixture f;
        handMadeSchool(f);
        QTemporaryDir settings, out;
        FakePlatform fake;
        platform::Environment env;
        env.dataDir = f.location();
        env.settingsFile = settings.filePath("tardel.ini");
        env.today = [] { return testToday(); };
        env.platform = &fake;
        summary::SummaryWindow summary(env, f.location("raRUVI.mdb"), QStringLiteral("مدرسة التجربة"), {});
        summary.refresh();
        summary.findChild<QPushButton*>("showCharts")->click();
        auto* charts = summary.findChild<charts::ChartsWindow*>("ChartsWindow");
        QVERIFY(charts);
        QCOMPARE(charts->figures().rows, 8);
        QVERIFY(charts->headingText().contains(QStringLiteral("الفصل الدراسي الأول")));
        QCOMPARE(charts->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(charts->view(documents::Chart::Weekdays)->chart()->title(),
                 QStringLiteral("التأخر حسب أيام الأسبوع — 1 في الجمعة والسبت — 1 بلا تاريخ صحيح"));

        // The window fits the screen it opens on, and the top students'
        // bars name the whole student in their tooltip.
        const QSize room = charts->screen()->availableGeometry().size();
        QVERIFY(charts->width() <= room.width() && charts->height() <= room.height());
        const lateness::TopStudent& first = charts->figures().top.front();
        const int bars = static_cast<int>(charts->figures().top.size());
        const QString tip = documents::barToolTip(documents::Chart::TopStudents, charts->figures(), bars - 1);
        QVERIFY2(tip.contains(first.name) && tip.contains(first.number), qPrintable(tip));
        QVERIFY(documents::barToolTip(documents::Chart::Weekdays, charts->figures(), 0).isEmpty());
        QVERIFY(documents::barToolTip(documents::Chart::TopStudents, charts->figures(), bars).isEmpty());
        auto* topAxis = qobject_cast<QBarCategoryAxis*>(
            charts->view(documents::Chart::TopStudents)->chart()->axes(Qt::Vertical).first());
        QVERIFY(topAxis->categories().last().startsWith(lateness::shortName(first.name)));

        // Another period: the open charts follow.
        summary.findChild<QComboBox*>("periodChoice")->setCurrentIndex(3);
        summary.findChild<QLineEdit*>("fromDate")->setText("1446/3/6");
        summary.findChild<QLineEdit*>("toDate")->setText("1446/3/9");
        summary.findChild<QPushButton*>("showSummary")->click();
        QCOMPARE(charts->figures().rows, 3);
        QVERIFY(charts->headingText().contains(QStringLiteral("1446/3/6")));
        // Opening again brings the same window.
        QCOMPARE(summary.openCharts(), charts);

        fake.savePath = out.filePath("charts.pdf");
        charts->findChild<QPushButton*>("saveChartsPdf")->click();
        QVERIFY2(fake.messages.isEmpty(), qPrintable(fake.messages.join(u'\n')));
        QVERIFY(fake.proposedPaths.last().endsWith(".pdf"));
        QVERIFY(fake.proposedPaths.last().contains(QStringLiteral("مدرسة التجربة")));
        // Where the file went is said in the window.
        QCOMPARE(charts->findChild<QLabel*>("savedNote")->text(), platform::savedNoteText(fake.savePath));
        const QString text = pdfText(fake.savePath);
        for (int i = 0; i < documents::kChartCount; ++i) {
            QString title = documents::chartTitle(documents::chartAt(i));
            title.remove(u' ');
            QVERIFY2(text.contains(title), qPrintable(title));
        }
        QVERIFY(pdfText(fake.savePath, 1).contains(QStringLiteral("1446/3/6")));
        QVERIFY(pdfText(fake.savePath, 4).contains(QStringLiteral("صفحة4من4")));

        charts->setCurrentChart(documents::Chart::MinuteBands);
        fake.savePath = out.filePath("bands.png");
        charts->findChild<QPushButton*>("saveChartPng")->click();
        QVERIFY2(fake.messages.isEmpty(), qPrintable(fake.messages.join(u'\n')));
        const QImage picture(fake.savePath);
        QCOMPARE(picture.size(), QSize(1200, 760));
        // The bars are drawn: the count colour fills some of the picture.
        int barPixels = 0;
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2)
                barPixels += picture.pixelColor(x, y) == QColor(0x3d, 0x6f, 0xb0);
        QVERIFY2(barPixels > 1000, qPrintable(QString::number(barPixels)));

        // Printing paints the same pages on the printer.
        {
            QPdfWriter printer(out.filePath("printed.pdf"));
            fake.printTo = &printer;
            charts->print();
        }
        QCOMPARE(fake.previews, 1);
        QVERIFY(pdfText(out.filePath("printed.pdf"), 4).contains(QStringLiteral("صفحة4من4")));

        // A file that must not be written over is refused and left alone.
        fake.savePath = out.path();
        charts->findChild<QPushButton*>("saveChartsPdf")->click();
        QCOMPARE(fake.messages.size(), 1);
    }
};

QTEST_MAIN(TestCharts)
#include "tst_charts.moc"
