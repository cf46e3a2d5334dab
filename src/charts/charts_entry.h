#pragma once

#include "documents/charts/lateness_charts.h"
#include "lateness/chart_figures.h"
#include "lateness/levels.h"
#include "output/pages.h"
#include "platform/services.h"

#include <QString>

class QDialog;
class QWidget;

// What the program needs of its charts, which are drawn with Qt Charts
// (and through it OpenGL): the module tardel-charts.so, loaded the first
// time the charts window opens or "export charts" runs, so the daily window
// maps none of them. Tests, which link the charts themselves, hand those
// instead (linkedCharts, charts_window.h).
namespace tardel::charts {

struct ChartsEntry {
    // The summary's charts window (ChartsWindow), not shown yet; parent owns it.
    QDialog* (*openWindow)(platform::Environment env, lateness::LevelSettings levels, QWidget* parent);
    // New figures for a window that openWindow made.
    void (*showFigures)(QDialog* window, const lateness::ChartFigures& figures,
                        const documents::ChartsHeading& heading);
    // Every chart on PDF pages (documents::writeChartsPdf); throws
    // output::OutputError.
    int (*writePdf)(const lateness::ChartFigures& figures, const lateness::LevelSettings& levels,
                    const documents::ChartsHeading& heading, const QString& path,
                    const output::PrintStamp& stamp);
};

// The charts in use: those handed to useCharts, else the module's, loaded
// the first time; nullptr with the Arabic sentence in problem when the
// module is missing or does not load.
const ChartsEntry* charts(QString* problem);

// Charts linked into the program itself, used instead of the module.
void useCharts(const ChartsEntry* entry);

} // namespace tardel::charts

// The module's one entry; the number changes with ChartsEntry.
#define TARDEL_CHARTS_ENTRY "tardel_charts_1"
extern "C" const tardel::charts::ChartsEntry* tardel_charts_1();
