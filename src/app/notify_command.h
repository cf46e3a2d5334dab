#pragma once

#include <QCommandLineParser>
#include <QDate>
#include <QString>

namespace tardel::app {

// The options of "tardel notify ...": --dry-run, --again, --password-file,
// --sms-password-file (the others are export's: --school, --grade,
// --section, --date, --level, --term, --from, --to).
void addNotifyOptions(QCommandLineParser& parser);

// "notify day --date Y/M/D": the day's notice to the guardians of the
// students late that day; "notify letters --level K (--term T | --from
// --to)": the letters of the students at that level, by e-mail with the
// letter attached; "notify password mail|sms": keeps a password read from
// standard input in the desktop's keyring. Prints errors in Arabic on
// standard error; 0 when every message went (or had gone before), 1 when
// one failed or was refused or the school cannot be read, 2 for wrong
// arguments or settings. Needs a QGuiApplication (letters are PDF pages).
int runNotify(const QCommandLineParser& parser, const QString& location, const QDate& today);

} // namespace tardel::app
