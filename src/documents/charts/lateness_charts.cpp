/*
 * Builds bar charts from lateness figures and draws them on paged devices or into a PNG. makeChart
 * picks a builder, which collects labels, values and the largest value, wraps the values in bar
 * sets and leaves the axes to place. Labels and values are both reversed on the way, in place and
 * barSet, and must stay so together or bars would stand under the wrong names. paintChartPages
 * draws the charts through render, writeChartsPdf runs it on a PDF writer, and writeChartPng lays
 * out its single chart itself.
 */
#include "lateness_charts.h"

#include "output/atomic_file.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QHorizontalStackedBarSeries>
#include <QImage>
#include <QLegend>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace tardel::documents {

namespace {

// The width a chart is laid out at before it is drawn on a page, scaled.
constexpr double kChartWidth = 900;

const QColor kAcceptedColour(0x4c, 0x9a, 0x6a);
const QColor kNotAcceptedColour(0xc8, 0x4b, 0x3c);
const QColor kOtherColour(0x9a, 0x9a, 0x9a);
const QColor kCountColour(0x3d, 0x6f, 0xb0);
const QColor kRateColour(0xd0, 0x8a, 0x2e);
const QColor kBelowFirstLevelColour(0x8f, 0xa8, 0xc8);

// A step of 1, 2 or 5 times a power of ten giving about five ticks up to
// top, never below minStep.
double niceStep(double top, double minStep) {
    // minStep also keeps rough above zero when top is 0, as log10 needs. For top 37 and minStep 1,
    // rough is 7.4 and power 1; 1, 2 and 5 fall short, so the step is 10. For top 120, rough is
    // 24, power 10, and the step 50.
    const double rough = std::max(top / 5, minStep);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= rough)
            return std::max(m * power, minStep);
    // Reached only if rounding leaves ten times the power just below rough.
    return 10 * power;
}

// Category labels must differ for the axis to keep them all: a repeated
// label gets invisible marks after it.
QStringList distinct(QStringList labels) {
    for (int i = 0; i < labels.size(); ++i) {
        int repeats = 0;
        for (int j = 0; j < i; ++j)
            repeats += labels[j] == labels[i];
        if (repeats > 0)
            labels[i] += QString(repeats, QChar(0x200F));
    }
    return labels;
}

// The charts run right to left: the first week, grade or day at the right,
// the first section or student at the top. The category axis draws its
// first category at the left (the bottom), so categories and values are
// handed to it last first.
template <typename T> QList<T> lastFirst(QList<T> list) {
    // The list is taken by value, so the caller's own order is untouched: 1, 2, 3 comes back as 3,
    // 2, 1.
    std::reverse(list.begin(), list.end());
    return list;
}

// Takes values in reading order and reverses them here, so builders must not reverse them first.
// The set has no parent yet; the series it is appended to takes ownership.
QBarSet* barSet(const QString& name, const QColor& colour, const QList<qreal>& values) {
    auto* set = new QBarSet(name);
    set->setColor(colour);
    set->setBorderColor(colour.darker(130));
    set->setLabelColor(Qt::black);
    set->setLabelFont(output::pageFont(8));
    set->append(lastFirst(values));
    return set;
}

std::unique_ptr<QChart> newChart(const QString& title) {
    auto chart = std::make_unique<QChart>();
    chart->setTitle(title);
    chart->setTitleFont(output::pageFont(12, true));
    chart->setLocalizeNumbers(false);
    // The charts are drawn right after they are built, so an animation would be caught at its
    // start, before the bars have grown.
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->legend()->setFont(output::pageFont(9));
    chart->legend()->setAlignment(Qt::AlignBottom);
    // The first series named first, at the right.
    chart->legend()->setReverseMarkers(true);
    chart->setLayoutDirection(Qt::RightToLeft);
    return chart;
}

// Puts the series on the chart with its axes: the values of vertical bars on
// the right, the categories of horizontal bars on the right.
void place(QChart& chart, QAbstractBarSeries* series, const QStringList& categories, double top,
           bool horizontal, const QString& categoryTitle, const QString& valueTitle) {
    // The chart takes ownership of the series and, further down, of both axes. All of them must be
    // on the chart before the attachAxis calls at the end, which link only what the chart already
    // holds.
    chart.addSeries(series);
    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(lastFirst(distinct(categories)));
    categoryAxis->setLabelsFont(output::pageFont(categories.size() > 10 ? 7 : 8));
    categoryAxis->setTitleText(categoryTitle);
    categoryAxis->setTitleFont(output::pageFont(9));
    auto* valueAxis = new QValueAxis;
    const double step = niceStep(top, 1); // every value is a whole number
    // Leaves at least 8 percent above the highest bar, rounded up to a whole step, which gives
    // room for a count written past the bar's end. For top 100 the step is 20, 108 / 20 rounds up
    // to 6, and the axis ends at 120. For top 0 the outer max gives a range of 0 to 1 instead of
    // an empty one.
    valueAxis->setRange(0, std::max(step, std::ceil(top * 1.08 / step) * step));
    // Ticks are counted from the anchor in whole steps, so the labels are round numbers; a fixed
    // tick count would divide the range evenly whatever the step.
    valueAxis->setTickType(QValueAxis::TicksDynamic);
    valueAxis->setTickAnchor(0);
    valueAxis->setTickInterval(step);
    valueAxis->setLabelFormat(QStringLiteral("%.0f"));
    valueAxis->setLabelsFont(output::pageFont(8));
    valueAxis->setTitleText(valueTitle);
    valueAxis->setTitleFont(output::pageFont(9));
    if (horizontal) {
        // The bars grow leftwards from the right edge.
        valueAxis->setReverse(true);
        chart.addAxis(categoryAxis, Qt::AlignRight);
        chart.addAxis(valueAxis, Qt::AlignBottom);
    } else {
        // Beyond 14 names side by side under vertical bars, the labels are tilted to fit; names of
        // horizontal bars stand one above another and stay level.
        if (categories.size() > 14)
            categoryAxis->setLabelsAngle(-60);
        chart.addAxis(categoryAxis, Qt::AlignBottom);
        chart.addAxis(valueAxis, Qt::AlignRight);
    }
    series->attachAxis(categoryAxis);
    series->attachAxis(valueAxis);
}

// Writes the value beyond the bar's end. The builders call it for plain series with a single set,
// not for the stacked ones.
void showCounts(QAbstractBarSeries* series) {
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series->setLabelsFormat(QStringLiteral("@value"));
    // Every figure here is a whole number: enough digits that none is
    // rounded or written with an exponent.
    series->setLabelsPrecision(12);
}

const QString kRowsTitle = QStringLiteral("مرات التأخر");
const QString kPer100Title = QStringLiteral("مرات التأخر لكل 100 طالب");

// The grades or sections: their lateness counted, or per 100 students.
std::unique_ptr<QChart> groupChart(const QString& title, const std::vector<lateness::GroupBar>& groups,
                                   bool sections, bool per100) {
    // One builder serves four charts. Sections get horizontal bars, which leave room for the
    // longer "grade / section" names, and grades get vertical ones.
    auto chart = newChart(title);
    QStringList names;
    QList<qreal> values;
    double top = 0;
    for (const lateness::GroupBar& g : groups) {
        // Students without a grade or section still get a bar, under a name that says so, rather
        // than a blank label.
        const QString grade = g.grade.isEmpty() ? QStringLiteral("بلا صف") : g.grade;
        names << (sections ? QStringLiteral("%1 / %2").arg(
                                 grade, g.section.isEmpty() ? QStringLiteral("بلا فصل") : g.section)
                           : grade);
        const double value = per100 ? lateness::per100Shown(g) : g.rows;
        values << value;
        top = std::max(top, value);
    }
    // The kind of series and the horizontal argument given to place below both follow sections; if
    // they differed, the axes would be put on the wrong sides for the bars.
    auto* series = sections ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                            : static_cast<QAbstractBarSeries*>(new QBarSeries);
    series->append(barSet(per100 ? kPer100Title : kRowsTitle, per100 ? kRateColour : kCountColour, values));
    showCounts(series);
    // With a single set the legend would only repeat the value axis title.
    chart->legend()->hide();
    place(*chart, series, names, top, sections,
          sections ? QStringLiteral("الصف / الفصل") : QStringLiteral("الصف"),
          per100 ? kPer100Title : kRowsTitle);
    return chart;
}

std::unique_ptr<QChart> weeksChart(const lateness::ChartFigures& f) {
    auto chart = newChart(chartTitle(Chart::Weeks));
    QStringList names;
    QList<qreal> accepted, notAccepted, other;
    double top = 0;
    for (const lateness::WeekBar& w : f.weeks) {
        names << w.name;
        accepted << w.rows.accepted;
        notAccepted << w.rows.notAccepted;
        other << w.rows.other;
        // The three parts are stacked, so a bar is as high as its week's total; sizing the axis by
        // the largest part would cut bars off. The explicit double is needed because max would
        // otherwise be given two different types.
        top = std::max<double>(top, w.rows.total());
    }
    auto* series = new QStackedBarSeries;
    series->append(barSet(QStringLiteral("بعذر مقبول"), kAcceptedColour, accepted));
    series->append(barSet(QStringLiteral("بدون عذر"), kNotAcceptedColour, notAccepted));
    series->append(barSet(QStringLiteral("أخرى"), kOtherColour, other));
    place(*chart, series, names, top, false, QStringLiteral("الأسبوع الدراسي"), kRowsTitle);
    return chart;
}

std::unique_ptr<QChart> weekdaysChart(const lateness::ChartFigures& f) {
    QString title = chartTitle(Chart::Weekdays);
    // Weekend and undated rows have no bar in this chart, so the title carries their counts;
    // otherwise the bars would seem to cover all the rows. A zero count adds nothing to the title.
    if (f.weekendRows > 0)
        title += QStringLiteral(" — %1 في الجمعة والسبت").arg(f.weekendRows);
    if (f.undatedRows > 0)
        title += QStringLiteral(" — %1 بلا تاريخ صحيح").arg(f.undatedRows);
    auto chart = newChart(title);
    QStringList names;
    QList<qreal> values;
    double top = 0;
    // The same index picks the name and the count, so both must keep one order of days.
    for (int d = 0; d < lateness::kSchoolDays; ++d) {
        names << lateness::schoolDayNames()[d];
        values << f.weekdays[d];
        top = std::max<double>(top, f.weekdays[d]);
    }
    auto* series = new QBarSeries;
    series->append(barSet(kRowsTitle, kCountColour, values));
    showCounts(series);
    chart->legend()->hide();
    place(*chart, series, names, top, false, QStringLiteral("اليوم"), kRowsTitle);
    return chart;
}

std::unique_ptr<QChart> minutesChart(const lateness::ChartFigures& f) {
    QString title = chartTitle(Chart::MinuteBands);
    // Rows without a duration fall in no band, so the title tells how many there are.
    if (f.rowsWithoutMinutes > 0)
        title += QStringLiteral(" — %1 بلا مدة").arg(f.rowsWithoutMinutes);
    auto chart = newChart(title);
    QStringList names;
    QList<qreal> values;
    double top = 0;
    for (int b = 0; b < lateness::kMinuteBands; ++b) {
        names << lateness::minuteBandNames()[b];
        values << f.minuteBands[b];
        top = std::max<double>(top, f.minuteBands[b]);
    }
    auto* series = new QBarSeries;
    series->append(barSet(kRowsTitle, kCountColour, values));
    showCounts(series);
    chart->legend()->hide();
    place(*chart, series, names, top, false, QStringLiteral("مدة التأخر"), kRowsTitle);
    return chart;
}

// One set per level, each holding its students' counts: the bars take
// their level's colour, and the legend names the levels.
std::unique_ptr<QChart> topChart(const lateness::ChartFigures& f, const lateness::LevelSettings& levels) {
    auto chart = newChart(chartTitle(Chart::TopStudents));
    QStringList names;
    double top = 0;
    for (const lateness::TopStudent& s : f.top) {
        // The number after the shortened name tells apart students whose short names are alike.
        names << QStringLiteral("%1 (%2)").arg(lateness::shortName(s.name), s.number);
        top = std::max<double>(top, s.unexcused);
    }
    auto* series = new QHorizontalStackedBarSeries;
    // Each set holds a value for every student, zero where the level is another one, so that
    // positions agree across sets. A stacked bar then has one visible part, its student's count.
    // With levels 2, 0, 2 and counts 7, 1, 6, the set for level 0 is 0, 1, 0 and the one for level
    // 2 is 7, 0, 6, before barSet reverses them.
    for (int level = 0; level <= lateness::kLevelCount; ++level) {
        QList<qreal> values;
        bool any = false;
        for (const lateness::TopStudent& s : f.top) {
            values << (s.level == level ? s.unexcused : 0);
            any = any || s.level == level;
        }
        // A level that no student has gets no set, which keeps it out of the legend. With no
        // students at all the series stays without sets.
        if (!any)
            continue;
        const QString name =
            level == 0 ? QStringLiteral("دون المستوى الأول") : lateness::levelName(level, levels);
        const QColor colour = level == 0 ? kBelowFirstLevelColour : lateness::levelColour(level).darker(115);
        series->append(barSet(name, colour, values));
    }
    place(*chart, series, names, top, true, QString(), QStringLiteral("مرات التأخر بدون عذر"));
    return chart;
}

// Draws the chart into target: laid out kChartWidth wide with the target's
// shape, then scaled.
void render(QChart* chart, QPainter& painter, const QRectF& target) {
    // The scene lives only for this call and deletes the chart at its end, so the caller must give
    // up ownership and not use the chart afterwards.
    QGraphicsScene scene;
    scene.addItem(chart); // the scene deletes it
    // The layout keeps the target's proportions, so one factor fits both directions and nothing is
    // stretched. A target of 1800 by 1200 gives a layout of 900 by 600, drawn at twice its size.
    const QRectF laidOut(0, 0, kChartWidth, kChartWidth * target.height() / target.width());
    chart->setGeometry(laidOut);
    scene.setSceneRect(laidOut);
    scene.render(&painter, target, laidOut);
}

} // namespace

// The index is not checked: it must lie from 0 to kChartCount - 1. For other values chartTitle
// returns an empty text and makeChart a chart without series.
Chart chartAt(int index) {
    return static_cast<Chart>(index);
}

QString chartTitle(Chart chart) {
    // There is no default case, so a compiler can warn when a new chart is left out here.
    switch (chart) {
    case Chart::Weeks:
        return QStringLiteral("التأخر في كل أسبوع دراسي");
    case Chart::Grades:
        return QStringLiteral("التأخر حسب الصف");
    case Chart::GradesPer100:
        return QStringLiteral("التأخر حسب الصف لكل 100 طالب");
    case Chart::Sections:
        return QStringLiteral("التأخر حسب الفصل");
    case Chart::SectionsPer100:
        return QStringLiteral("التأخر حسب الفصل لكل 100 طالب");
    case Chart::Weekdays:
        return QStringLiteral("التأخر حسب أيام الأسبوع");
    case Chart::MinuteBands:
        return QStringLiteral("مدة التأخر بالدقائق");
    case Chart::TopStudents:
        return QStringLiteral("أكثر الطلاب تأخراً بدون عذر");
    }
    return {};
}

QString barToolTip(Chart chart, const lateness::ChartFigures& figures, int bar) {
    // The bars are handed to the axis last first.
    const int at = static_cast<int>(figures.top.size()) - 1 - bar;
    // With 10 students, bar 0 is the last of them, at 9, and bar 9 the first, at 0. Bar 10 gives
    // -1 and a negative bar gives 10 or more, so both ends are tested.
    if (chart != Chart::TopStudents || at < 0 || at >= static_cast<int>(figures.top.size()))
        return {};
    return lateness::topStudentToolTip(figures.top[at]);
}

QString ChartsHeading::text() const {
    return QStringLiteral("رسوم التأخر — %1 — %2").arg(selectionText, period.text());
}

std::unique_ptr<QChart> makeChart(Chart chart, const lateness::ChartFigures& figures,
                                  const lateness::LevelSettings& levels) {
    // The two flags of groupChart are sections and per100, in that order.
    switch (chart) {
    case Chart::Weeks:
        return weeksChart(figures);
    case Chart::Grades:
        return groupChart(chartTitle(chart), figures.grades, false, false);
    case Chart::GradesPer100:
        return groupChart(chartTitle(chart), figures.grades, false, true);
    case Chart::Sections:
        return groupChart(chartTitle(chart), figures.sections, true, false);
    case Chart::SectionsPer100:
        return groupChart(chartTitle(chart), figures.sections, true, true);
    case Chart::Weekdays:
        return weekdaysChart(figures);
    case Chart::MinuteBands:
        return minutesChart(figures);
    case Chart::TopStudents:
        return topChart(figures, levels);
    }
    // Reached only by a value outside the enum; a blank chart keeps the result from being null, so
    // callers may use it without a test.
    return newChart(QString());
}

int paintChartPages(const lateness::ChartFigures& figures, const lateness::LevelSettings& levels,
                    const ChartsHeading& heading, QPagedPaintDevice& device,
                    const output::PrintStamp& stamp) {
    // The layout comes before the painter begins, because the page's width and height read below
    // depend on it.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        throw output::OutputError(QStringLiteral("cannot paint on the page"));
    painter.setLayoutDirection(Qt::RightToLeft);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF page(0, 0, device.width(), device.height());
    const QFont small = output::pageFont(8), title = output::pageFont(12, true);
    const double line = QFontMetricsF(small, &device).height();
    const double titleLine = QFontMetricsF(title, &device).height();
    // Must stay larger than the offset of the rule drawn under the heading, 1.2 lines and 1.15
    // title lines, or the upper chart would run into it.
    const double headerHeight = 1.6 * line + 1.4 * titleLine;
    const double footerHeight = 1.8 * line;
    const double half = (page.height() - headerHeight - footerHeight) / 2;
    QPen pen(Qt::black);
    // A three-hundredth of an inch, but at least one device unit: 1 at 300 dpi, 4 at 1200 dpi, and
    // still 1 at 96 dpi.
    pen.setWidthF(std::max(1.0, device.logicalDpiX() / 300.0));

    // Rounds up, so an odd chart gets a page of its own: 8 charts give 4 pages, and 7 would too.
    // The inner loop's second test then stops after the last chart.
    const int pages = (kChartCount + 1) / 2;
    for (int p = 0; p < pages; ++p) {
        // The device already stands on its first page, so a new one is asked for only between
        // pages.
        if (p > 0)
            device.newPage();
        painter.setPen(pen);
        painter.setFont(small);
        const QRectF headerLine(0, 0, page.width(), line);
        // The painter runs right to left, which would swap left and right alignment. AlignAbsolute
        // prevents that: the school stays at the right edge and the print date at the left.
        painter.drawText(headerLine, Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter,
                         heading.schoolName);
        painter.drawText(headerLine, Qt::AlignAbsolute | Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("تاريخ الطباعة: %1 هـ — %2 م").arg(stamp.hijri, stamp.gregorian));
        painter.setFont(title);
        painter.drawText(QRectF(0, 1.2 * line, page.width(), titleLine), Qt::AlignHCenter | Qt::AlignVCenter,
                         heading.text());
        const double rule = 1.2 * line + 1.15 * titleLine;
        painter.drawLine(QPointF(0, rule), QPointF(page.width(), rule));
        for (int k = 0; k < 2 && 2 * p + k < kChartCount; ++k) {
            // The chart takes 97 percent of its half, and the rest is the gap below it.
            const QRectF place(0, headerHeight + k * half, page.width(), half * 0.97);
            render(makeChart(chartAt(2 * p + k), figures, levels).release(), painter, place);
        }
        painter.setPen(pen);
        painter.setFont(small);
        painter.drawText(QRectF(0, page.height() - line, page.width(), line),
                         Qt::AlignHCenter | Qt::AlignVCenter,
                         QStringLiteral("صفحة %1 من %2").arg(p + 1).arg(pages));
    }
    // Some output errors show only when the painting ends, so the page count is returned after
    // this test.
    if (!painter.end())
        throw output::OutputError(QStringLiteral("the pages could not be finished"));
    return pages;
}

int writeChartsPdf(const lateness::ChartFigures& figures, const lateness::LevelSettings& levels,
                   const ChartsHeading& heading, const QString& path, const output::PrintStamp& stamp) {
    int pages = 0;
    output::writeAtomically(path, [&](QIODevice& file) {
        // The writer lives inside the callback, so the PDF is complete before control goes back to
        // writeAtomically. Errors thrown while painting leave through the callback.
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setTitle(heading.text());
        writer.setCreator(QStringLiteral("Tardel"));
        pages = paintChartPages(figures, levels, heading, writer, stamp);
    });
    return pages;
}

void writeChartPng(Chart chart, const lateness::ChartFigures& figures, const lateness::LevelSettings& levels,
                   const ChartsHeading& heading, const QString& path, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32);
    // A new image holds undefined pixels, so it is filled before anything is drawn.
    image.fill(Qt::white);
    {
        // The inner block ends the painting before the image is saved. The scene, declared after
        // the painter, goes first and deletes the chart it was given.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QFont small = output::pageFont(9);
        const double line = QFontMetricsF(small, &image).height() * 1.4;
        painter.setFont(small);
        painter.drawText(QRectF(0, 0, size.width(), line), Qt::AlignHCenter | Qt::AlignVCenter,
                         heading.text());
        std::unique_ptr<QChart> made = makeChart(chart, figures, levels);
        QChart* drawn = made.release();
        QGraphicsScene scene;
        scene.addItem(drawn);
        // The heading has a strip at the top and the chart gets the rest: for 1200 by 800 pixels
        // and a strip of 20, an area of 1200 by 780. The chart is laid out at that very size, so
        // unlike in render it is not scaled.
        const QRectF area(0, line, size.width(), size.height() - line);
        drawn->setGeometry(QRectF(QPointF(0, 0), area.size()));
        scene.setSceneRect(QRectF(QPointF(0, 0), area.size()));
        scene.render(&painter, area, scene.sceneRect());
    }
    output::writeAtomically(path, [&](QIODevice& file) {
        // Throwing inside the callback, instead of returning, is how a failed encoding reaches
        // writeAtomically and the caller.
        if (!image.save(&file, "PNG"))
            throw output::OutputError(output::cannotWriteMessage(path, QStringLiteral("PNG")));
    });
}

} // namespace tardel::documents
