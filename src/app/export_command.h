#pragma once

#include <QCommandLineParser>
#include <QDate>
#include <QString>

namespace tardel::app {

// The options of "tardel export ...", added to the program's parser.
void addExportOptions(QCommandLineParser& parser);

// Runs "export late-list ..." or "export student ..." without a window:
// writes the list to --out in --format (pdf, xlsx, csv), prints errors in
// Arabic on standard error, and returns the exit status (0 on success).
// Needs a QGuiApplication (PDF pages use the font database).
int runExport(const QCommandLineParser& parser, const QString& dataDir, const QDate& today);

} // namespace tardel::app
