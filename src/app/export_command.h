#pragma once

#include <QCommandLineParser>
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

#include "lateness/period.h"
#include "lateness/students.h"

namespace tardel::app {

// The options of "tardel export ...", added to the program's parser.
void addExportOptions(QCommandLineParser& parser);

// Runs "export late-list ..." or "export student ..." without a window:
// writes the list to --out in --format (pdf, xlsx, csv), prints errors in
// Arabic on standard error, and returns the exit status (0 on success).
// Needs a QGuiApplication (PDF pages use the font database).
int runExport(const QCommandLineParser& parser, const QString& dataDir, const QDate& today);

// The options export reads, for the other commands that take the same
// selection: --grade and --section, --term or --from and --to, whether the
// school has that grade and section, and a Hijri date "Y/M/D" as three
// whole numbers. Each gives the value or the Arabic sentence refusing it.
std::variant<lateness::Selection, QString> selectionOption(const QCommandLineParser& parser);
std::variant<lateness::Period, QString> periodOption(const QCommandLineParser& parser);
std::optional<QString> unknownSelection(data::Database& db, const lateness::Selection& selection);
std::optional<QStringList> hijriDateOption(const QString& text);

} // namespace tardel::app
