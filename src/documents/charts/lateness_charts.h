#pragma once

#include "lateness/chart_figures.h"
#include "lateness/levels.h"
#include "lateness/period.h"
#include "output/pages.h"

#include <QString>
#include <memory>

class QPagedPaintDevice;
class QSize;

class QChart;

namespace tardel::documents {

// The charts of lateness, in the order the window's tabs and the pages show
// them.
enum class Chart {
    Weeks,
    Grades,
    GradesPer100,
    Sections,
    SectionsPer100,
    Weekdays,
    MinuteBands,
    TopStudents
};
inline constexpr int kChartCount = 8;
Chart chartAt(int index);

// The chart's title as its tab and its page show it.
QString chartTitle(Chart chart);

// What a bar's tooltip says, the bar counted as the chart's series count
// them: the top students' whole names; empty for the other charts.
QString barToolTip(Chart chart, const lateness::ChartFigures& figures, int bar);

// Whose charts and when: the school, the selection and the period, as the
// summary's heading reads them.
struct ChartsHeading {
    QString schoolName, selectionText;
    lateness::Period period;
    QString text() const; // "رسوم التأخر — <selection> — <period>"
};

// A chart of the figures: right to left (the first week, grade or day at
// the right), Arabic labels, the counts on the bars. The caller owns it.
std::unique_ptr<QChart> makeChart(Chart chart, const lateness::ChartFigures& figures,
                                  const lateness::LevelSettings& levels);

// Every chart on A4 pages, two to a page (each on half a page), drawn as
// lines and text (not pictures), with the heading and the print date on
// every page. Returns the page count.
int paintChartPages(const lateness::ChartFigures& figures, const lateness::LevelSettings& levels,
                    const ChartsHeading& heading, QPagedPaintDevice& device, const output::PrintStamp& stamp);

// The pages into a PDF file, written atomically; throws output::OutputError.
int writeChartsPdf(const lateness::ChartFigures& figures, const lateness::LevelSettings& levels,
                   const ChartsHeading& heading, const QString& path, const output::PrintStamp& stamp);

// One chart as a PNG picture of the given size, written atomically; throws
// output::OutputError.
void writeChartPng(Chart chart, const lateness::ChartFigures& figures, const lateness::LevelSettings& levels,
                   const ChartsHeading& heading, const QString& path, const QSize& size);

} // namespace tardel::documents
