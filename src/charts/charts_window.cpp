/*
 * Shows the lateness charts in tabs, one view for each chart, and prints or saves them. The
 * constructor builds the empty views; showFigures then keeps a copy of the figures and heading and
 * fills every view. Saving and printing draw afresh from those copies, not from the views, so
 * showFigures must come first for them to have content. linkedCharts offers the window and the PDF
 * writer as a table of plain functions for callers that do not know the class.
 */
#include "charts_window.h"

#include "lateness/students.h"
#include "output/atomic_file.h"
#include "platform/sheet_commands.h"

#include <QAbstractBarSeries>
#include <QBarSet>

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace tardel::charts {

// The charts and their pages are the documents library's; the window shows
// them, prints them and saves them.
using documents::barToolTip;
using documents::Chart;
using documents::chartAt;
using documents::ChartsHeading;
using documents::chartTitle;
using documents::kChartCount;
using documents::makeChart;
using documents::paintChartPages;
using documents::writeChartPng;
using documents::writeChartsPdf;

namespace {
// A saved picture has this size whatever the size of the window.
const QSize kPngSize(1200, 760);
} // namespace

ChartsWindow::ChartsWindow(platform::Environment env, lateness::LevelSettings levels, QWidget* parent)
    : QDialog(parent), m_env(std::move(env)), m_levels(std::move(levels)) {
    setObjectName(QStringLiteral("ChartsWindow"));
    setWindowTitle(QStringLiteral("رسوم التأخر"));
    setLayoutDirection(Qt::RightToLeft);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    QMenu* file = bar->addMenu(QStringLiteral("ملف"));
    QAction* print = file->addAction(QStringLiteral("طباعة الرسوم…"));
    print->setShortcut(QKeySequence::Print);
    QAction* pdf = file->addAction(QStringLiteral("حفظ الرسوم PDF…"));
    pdf->setShortcut(QKeySequence::Save);
    QAction* png = file->addAction(QStringLiteral("حفظ الرسم المعروض صورة PNG…"));
    layout->setMenuBar(bar);

    m_headingLabel = new QLabel(this);
    m_headingLabel->setObjectName(QStringLiteral("chartsHeading"));
    m_headingLabel->setTextFormat(Qt::PlainText); // grade and section names as stored, never as markup
    layout->addWidget(m_headingLabel);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("chartTabs"));
    // Eight titles are wider than a small screen: the tab bar scrolls.
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setElideMode(Qt::ElideNone);
    // Tab i, view i and chartAt(i) stand for the same chart. currentChart and setCurrentChart rely
    // on this order, so a tab of another kind must not be put among them.
    for (int i = 0; i < kChartCount; ++i) {
        m_views[i] = new QChartView(this);
        m_views[i]->setObjectName(QStringLiteral("chart%1").arg(i));
        m_views[i]->setRenderHint(QPainter::Antialiasing);
        m_tabs->addTab(m_views[i], chartTitle(chartAt(i)));
    }
    layout->addWidget(m_tabs);

    auto* buttons = new QHBoxLayout;
    auto* savePdfButton = new QPushButton(QStringLiteral("حفظ الرسوم PDF…"), this);
    savePdfButton->setObjectName(QStringLiteral("saveChartsPdf"));
    auto* savePngButton = new QPushButton(QStringLiteral("حفظ الرسم المعروض PNG…"), this);
    savePngButton->setObjectName(QStringLiteral("saveChartPng"));
    auto* close = new QPushButton(QStringLiteral("إغلاق"), this);
    close->setObjectName(QStringLiteral("closeCharts"));
    buttons->addWidget(savePdfButton);
    buttons->addWidget(savePngButton);
    m_savedNote = new QLabel(this);
    m_savedNote->setObjectName(QStringLiteral("savedNote"));
    m_savedNote->setTextFormat(Qt::PlainText);
    buttons->addWidget(m_savedNote, 1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // As large as the screen allows, up to 1100×640, as the summary beside
    // it: on a 1024×600 screen the tabs, the axes and the buttons stay in sight.
    QSize size(1100, 640);
    // Keeps 16 pixels of width and 48 of height free. If all of a 1024×600 screen is available,
    // the limit is 1008×552 and the window takes that; on 1920×1080 it stays 1100×640. Without a
    // screen the full size is used.
    if (const QScreen* shown = screen())
        size = size.boundedTo(shown->availableGeometry().size() - QSize(16, 48));
    resize(size);

    // Shared by the menu and the button, so both propose the same name. An empty path means there
    // is nothing to save, and no error is shown.
    auto askPdf = [this] {
        const QString path =
            m_env.platform->askSavePath(this, QStringLiteral("حفظ الرسوم"),
                                        proposedPath(QStringLiteral("رسوم التأخر"), QStringLiteral(".pdf")),
                                        QStringLiteral("PDF (*.pdf)"));
        if (!path.isEmpty())
            savePdf(path);
    };
    auto askPng = [this] {
        const QString path = m_env.platform->askSavePath(
            this, QStringLiteral("حفظ الرسم"),
            proposedPath(chartTitle(currentChart()), QStringLiteral(".png")), QStringLiteral("PNG (*.png)"));
        if (!path.isEmpty())
            savePng(path);
    };
    connect(print, &QAction::triggered, this, &ChartsWindow::print);
    connect(pdf, &QAction::triggered, this, askPdf);
    connect(png, &QAction::triggered, this, askPng);
    connect(savePdfButton, &QPushButton::clicked, this, askPdf);
    connect(savePngButton, &QPushButton::clicked, this, askPng);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

ChartsWindow::~ChartsWindow() = default;

void ChartsWindow::showFigures(const lateness::ChartFigures& figures, const ChartsHeading& heading) {
    // Copied because the tooltips, saving and printing use the figures long after the caller's own
    // may be gone.
    m_figures = figures;
    m_heading = heading;
    m_headingLabel->setText(heading.text());
    for (int i = 0; i < kChartCount; ++i) {
        // The view keeps the new chart and lets go of the old one.
        QChart* old = m_views[i]->chart();
        // makeChart's result gives up ownership here, since the view owns the chart once it is
        // set.
        QChart* made = makeChart(chartAt(i), m_figures, m_levels).release();
        m_views[i]->setChart(made);
        // Deleted only after the view has the new chart, so the view never points at a deleted
        // one. The old series go with it, and their hover connections too.
        delete old;
        // Names shortened to fit are whole in the bar's tooltip.
        for (QAbstractSeries* series : made->series()) {
            // Series of other kinds have no bars to name and are passed over.
            if (auto* bars = qobject_cast<QAbstractBarSeries*>(series))
                connect(bars, &QAbstractBarSeries::hovered, this, [this, i](bool on, int bar) {
                    // i is captured by value, as the loop is over when the pointer moves.
                    // m_figures is read at that moment, so the tip matches the figures shown. When
                    // the pointer leaves a bar the text is empty.
                    const QString tip = on ? barToolTip(chartAt(i), m_figures, bar) : QString();
                    // Set on the view as well, so that Qt's own tooltip shows the same text, and
                    // cleared with it when the pointer leaves.
                    m_views[i]->setToolTip(tip);
                    if (tip.isEmpty())
                        QToolTip::hideText();
                    else
                        QToolTip::showText(QCursor::pos(), tip, m_views[i]);
                });
        }
    }
}

QString ChartsWindow::headingText() const {
    return m_headingLabel->text();
}

Chart ChartsWindow::currentChart() const {
    return chartAt(m_tabs->currentIndex());
}

void ChartsWindow::setCurrentChart(Chart chart) {
    // Uses the enum's value as the tab index, so the order of Chart must stay that of chartAt.
    m_tabs->setCurrentIndex(static_cast<int>(chart));
}

QString ChartsWindow::proposedPath(const QString& name, const QString& suffix) const {
    // Gives "name - school - selection - period" in the documents folder, with a general word when
    // the school has no name. Only the file name goes through fileSafe, not the folder, whose
    // separators must stay; the suffix is added afterwards.
    return QDir(m_env.platform->documentsFolder())
        .filePath(lateness::fileSafe(QStringLiteral("%1 - %2 - %3 - %4")
                                         .arg(name,
                                              m_heading.schoolName.isEmpty() ? QStringLiteral("المدرسة")
                                                                             : m_heading.schoolName,
                                              m_heading.selectionText, m_heading.period.text())) +
                  suffix);
}

bool ChartsWindow::savePdf(const QString& path) {
    try {
        // Checked before anything is written, so a refused target is left untouched. It is thrown
        // as an OutputError to reach the same error box as a failed write.
        if (const auto refused = output::refusedTargetMessage(path, m_env.dataDir))
            throw output::OutputError(*refused);
        writeChartsPdf(m_figures, m_levels, m_heading, path, output::stampFor(m_env.today()));
    } catch (const output::OutputError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
        return false;
    }
    platform::showSavedNote(this, path);
    return true;
}

bool ChartsWindow::savePng(const QString& path) {
    try {
        if (const auto refused = output::refusedTargetMessage(path, m_env.dataDir))
            throw output::OutputError(*refused);
        // Saves only the chart of the tab in front, unlike the PDF, which holds all of them.
        writeChartPng(currentChart(), m_figures, m_levels, m_heading, path, kPngSize);
    } catch (const output::OutputError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
        return false;
    }
    platform::showSavedNote(this, path);
    return true;
}

void ChartsWindow::print() {
    // Taken once, before the preview, so that all pages carry the same stamp however often they
    // are painted.
    const output::PrintStamp stamp = output::stampFor(m_env.today());
    try {
        m_env.platform->printWithPreview(this, [&](QPagedPaintDevice& device) {
            paintChartPages(m_figures, m_levels, m_heading, device, stamp);
        });
    } catch (const output::OutputError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
    }
}

const ChartsEntry& linkedCharts() {
    // Made on the first call and kept until the program ends, so callers may hold the pointer. The
    // entries follow the order of ChartsEntry's fields; the lambdas capture nothing, which lets
    // them become plain function pointers.
    static const ChartsEntry entry{
        [](platform::Environment env, lateness::LevelSettings levels, QWidget* parent) -> QDialog* {
            return new ChartsWindow(std::move(env), std::move(levels), parent);
        },
        [](QDialog* window, const lateness::ChartFigures& figures, const ChartsHeading& heading) {
            // The cast is not checked at run time: the window must be one that openWindow made.
            static_cast<ChartsWindow*>(window)->showFigures(figures, heading);
        },
        &writeChartsPdf};
    return entry;
}

} // namespace tardel::charts
