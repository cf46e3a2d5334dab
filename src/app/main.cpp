// Tardel: the attendance office's daily lateness screen.
//
// How data flows through the program:
//   main() builds the Environment (data folder, date.txt folder, today,
//   message boxes, ending the program) and shows FrmMain.
//   FrmMain::Form_Load reads the schools from ZIZ3.mdb, picks the active
//   school file (SchoolDbPath), reads grades and sections, and puts today's
//   Hijri date (src/dates) into the date fields.
//   Every change of selection or date runs GGG: the roster from st_student
//   and, in one statement, who has a st_takhir row on the date; the present
//   and late lists carry each student's roster position.
//   "Add to late" and "add to present" call recordLateness/clearLateness
//   (src/data), one transaction per press, then refresh the lists.
//   The report window (src/report) gets a copy of the roster and reads one
//   student's rows; it never writes.
#include "data/school_files.h"
#include "main_screen/frm_main.h"
#include "platform/real_platform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tardel"));
    QApplication::setLayoutDirection(Qt::RightToLeft);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tardel: daily lateness records for a school's attendance office."));
    parser.addHelpOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("The school system's data folder (default: %1).")
                                         .arg(tardel::data::defaultDataDir()),
                                     QStringLiteral("DIR"));
    const QCommandLineOption today(QStringLiteral("today"),
                                   QStringLiteral("Run as if today were DATE (yyyy-MM-dd, Gregorian)."),
                                   QStringLiteral("DATE"));
    const QCommandLineOption exitAfterStart(QStringLiteral("exit-after-start"),
                                            QStringLiteral("End as soon as the window is shown (to time startup)."));
    parser.addOptions({dataDir, today, exitAfterStart});
    parser.process(app);

    tardel::platform::RealPlatform platform;
    tardel::platform::Environment env;
    // Absolute, so that every message names the real place of a file.
    env.dataDir = QFileInfo(parser.isSet(dataDir) ? parser.value(dataDir) : tardel::data::defaultDataDir())
                      .absoluteFilePath();
    env.offsetDir = tardel::platform::chooseOffsetDir(QCoreApplication::applicationDirPath());
    env.today = QDate::currentDate();
    if (parser.isSet(today)) {
        env.today = QDate::fromString(parser.value(today), Qt::ISODate);
        if (!env.today.isValid()) {
            std::fprintf(stderr, "--today must be yyyy-MM-dd\n");
            return 2;
        }
    }
    env.platform = &platform;

    tardel::main_screen::FrmMain window(env);
    // The window is shown once loaded: without the shared file no window
    // opens at all.
    if (window.Form_Load() == tardel::main_screen::FrmMain::StartupEnd::Ended)
        return 0;
    window.show();
    if (parser.isSet(exitAfterStart))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
