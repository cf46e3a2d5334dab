#pragma once

#include "lateness/chart_figures.h"
#include "lateness/levels.h"
#include "lateness/period.h"
#include "lateness/school_session.h"
#include "output/pages.h"

#include <QCommandLineParser>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

#include "lateness/period.h"
#include "lateness/school_session.h"
#include "lateness/schools.h"
#include "lateness/students.h"

namespace tardel::app {

// The options of "tardel export ...", added to the program's parser.
void addExportOptions(QCommandLineParser& parser);

// What the chart pages of "export charts" show.
struct ChartPages {
    lateness::ChartFigures figures;
    lateness::LevelSettings levels;
    QString schoolName, selectionText;
    lateness::Period period;
    output::PrintStamp stamp;
};

// What the export takes from the program: the clerk's settings file (the
// levels of the summary, the letters and the charts) and the writer of the
// chart pages. Qt's charts are graphics widgets, so the program, which links
// widgets anyway, draws them; the export itself links none.
struct ExportServices {
    QString settingsFile;
    // Writes the pages to a PDF file; throws output::OutputError.
    std::function<void(const ChartPages& pages, const QString& path)> writeChartPages;
};

// Runs "export late-list ...", "export student ..." and the other documents
// without a window: writes the document to --out in --format (pdf, xlsx,
// csv; some are pages only), prints errors in Arabic on standard error, and
// returns the exit status (0 on success, 2 for wrong options, 1 when the
// files do not allow it). Needs a QGuiApplication (PDF pages use the font
// database), and a QApplication for the charts.
int runExport(const QCommandLineParser& parser, const QString& dataDir, const QDate& today,
              const ExportServices& services);

// The options export reads, for the other commands that take the same
// selection: --grade and --section, --term or --from and --to, whether the
// school has that grade and section, and a Hijri date "Y/M/D" as three
// whole numbers. Each gives the value or the Arabic sentence refusing it.
std::variant<lateness::Selection, QString> selectionOption(const QCommandLineParser& parser);
std::variant<lateness::Period, QString> periodOption(const QCommandLineParser& parser);
std::optional<QString> unknownSelection(const lateness::SchoolSession& school,
                                        const lateness::Selection& selection);
std::optional<QStringList> hijriDateOption(const QString& text);

// Opens the school --school names (the default school file without it) and
// runs work with it, its connection kept open: what work returns, or 1
// after saying on standard error why the school cannot be read.
int withNamedSchool(
    const QCommandLineParser& parser, const QString& location,
    const std::function<int(const lateness::SchoolFile&, const lateness::SchoolSession&)>& work);

} // namespace tardel::app
