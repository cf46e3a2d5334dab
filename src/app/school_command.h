#pragma once

#include <QCommandLineParser>
#include <QString>

namespace tardel::app {

// The options of "tardel school new ..." and "tardel school weeks ...",
// added to the program's parser.
void addSchoolOptions(QCommandLineParser& parser);

// Runs "school new" without a window: reads the roster, prints the preview
// on standard output, and makes the school's files in the data folder
// (school_setup/new_school.h). Or "school weeks": prints the school's weeks,
// or changes them and writes the whole list (school_setup/school_calendar.h).
// Refusals are one Arabic sentence on standard error. Returns the exit
// status: 0 made, previewed, shown or written, 1 refused or failed with
// nothing written, 2 wrong options. Needs a QCoreApplication.
int runSchoolCommand(const QCommandLineParser& parser, const QString& dataDir);

} // namespace tardel::app
