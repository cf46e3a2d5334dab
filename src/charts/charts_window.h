#pragma once

#include "charts_entry.h"
#include "documents/charts/lateness_charts.h"
#include "platform/services.h"

#include <QDialog>
#include <array>

class QChartView;
class QLabel;
class QTabWidget;

namespace tardel::charts {

// "رسوم التأخر": the charts of the summary's selection and period, one to a
// tab; printed and saved as PDF pages, or the shown chart as a PNG picture.
// The summary window hands it new figures whenever it reads them again.
class ChartsWindow : public QDialog {
    Q_OBJECT

public:
    ChartsWindow(platform::Environment env, lateness::LevelSettings levels, QWidget* parent = nullptr);
    ~ChartsWindow() override;

    void showFigures(const lateness::ChartFigures& figures, const documents::ChartsHeading& heading);
    const lateness::ChartFigures& figures() const { return m_figures; }
    QString headingText() const;
    QChartView* view(documents::Chart chart) const { return m_views[static_cast<int>(chart)]; }
    documents::Chart currentChart() const;
    void setCurrentChart(documents::Chart chart);

    // The pages or the shown chart written to path; false after an error box.
    bool savePdf(const QString& path);
    bool savePng(const QString& path);
    void print();

private:
    QString proposedPath(const QString& name, const QString& suffix) const;

    platform::Environment m_env;
    lateness::LevelSettings m_levels;
    lateness::ChartFigures m_figures;
    documents::ChartsHeading m_heading;
    QLabel* m_headingLabel = nullptr;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_savedNote = nullptr; // where the last file went
    std::array<QChartView*, documents::kChartCount> m_views{};
};

// The charts of this library, as the module hands them to the program
// (charts_module.cpp) and as tests hand them to useCharts.
const ChartsEntry& linkedCharts();

} // namespace tardel::charts
