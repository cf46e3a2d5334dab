#pragma once

#include <QCommandLineParser>
#include <QString>

namespace tardel::app {

// The options of "tardel school new|weeks|roster ...", added to the
// program's parser (--school is the export's).
void addSchoolOptions(QCommandLineParser& parser);

// Runs a "school" command without a window. "new" reads the roster, prints
// the preview on standard output, and makes the school's files in the data
// folder or on the server (school_setup/new_school.h). "weeks" prints the
// school's weeks, or changes them and writes the whole list
// (school_setup/school_calendar.h). "roster" compares the school of
// --school (else the first school of MAR1) with a roster file, prints the
// changes, and writes them only with --yes (school_setup/roster_update.h).
// Refusals are one Arabic sentence on standard error. Returns the exit
// status: 0 made, previewed, shown or written, 1 refused or failed with
// nothing written, 2 wrong options. Needs a QCoreApplication.
int runSchoolCommand(const QCommandLineParser& parser, const QString& dataDir);

} // namespace tardel::app
