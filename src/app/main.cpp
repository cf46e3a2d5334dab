// Tardel: the attendance office's daily lateness screen.
//
// How data flows through the program:
//   main() reads the command line (a data folder, or the office's server:
//   every path below is then a schema on that server, src/data/server_address.h) (options that need no window
//   are answered before any display is opened), builds the Environment (data folder, date.txt folder, today,
//   message boxes, ending the program) and runs the main window's startup. On a first start (a data folder
//   with no school file yet and no server set) the start window (src/start_window) comes first and leads to a
//   folder, a new school, the server or the demo, kept in the settings for the next start. MainWindow::load
//   reads the schools from ZIZ3.mdb, picks the active school file, reads grades and sections, and puts
//   today's Hijri date (src/dates) into the date fields. Startup is all or nothing: after an error box the
//   program ends with a non-zero status. Every change of selection or date runs splitRoster: the roster from
//   st_student and, in one statement, who has a st_takhir row on the date; the present and late lists carry
//   each student's roster position. "Add to late" and "add to present" record and clear through the school
//   session, one transaction per press, then refresh the lists. The report window (src/report) gets a copy
//   of the roster, reads one student's rows and corrects or deletes one row at a time. Every window, the gate
//   and the commands reach a school only through lateness::SchoolSession (src/lateness), which alone uses
//   the data layer (src/data); the build refuses a window that includes it. What is printed or exported (the
//   late list, a record, the summary and letters, cards, charts, the change report) is laid out by
//   src/documents; "tardel export" (tardel_commands, no widgets) checks its options, opens the school once
//   and writes them.
#include "charts/charts_entry.h"
#include "export_command.h"
#include "gate/gate_window.h"
#include "lateness/school_error.h"
#include "lateness/school_session.h"
#include "lateness/schools.h"
#include "lateness/write_access.h"
#include "main_screen/main_window.h"
#include "notify_command.h"
#include "output/sheet.h"
#include "platform/real_platform.h"
#include "platform/settings.h"
#include "school_command.h"
#include "school_setup/first_run.h"
#include "start_window/start_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

// Exit statuses.
constexpr int kStartupFailed = 1;
constexpr int kBadArguments = 2;

// How long the program has run (from the kernel's start time of the process,
// in its clock ticks) and its peak memory so far.
QString startupReading(const QString& what) {
    QFile stat(QStringLiteral("/proc/self/stat"));
    double elapsedMs = -1;
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The fields after the command's name, which ends with the last ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        timespec now{};
        if (fields.size() > 19 && clock_gettime(CLOCK_BOOTTIME, &now) == 0) {
            const double startedMs = fields[19].toDouble() * 1000.0 / double(sysconf(_SC_CLK_TCK));
            elapsedMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - startedMs;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return QStringLiteral("%1 after %2 ms, peak memory %3 KiB")
        .arg(what)
        .arg(qRound(elapsedMs))
        .arg(usage.ru_maxrss);
}

// Qt's own warnings are English notes for a developer ("Unable to free
// statement", "QSqlQuery::prepare: database not open") about failures the
// program already tells the clerk in Arabic; they are dropped unless
// TARDEL_QT_MESSAGES is set. Critical and fatal ones still go out.
QtMessageHandler g_qtHandler = nullptr;
void qtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    static const bool shown = qEnvironmentVariableIsSet("TARDEL_QT_MESSAGES");
    const QtMessageHandler original = g_qtHandler;
    if (!shown && (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg))
        return;
    if (original)
        original(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Sets the time limit of every call to the server from the settings; false
// (and the reason said) when the limit there is too long to be kept.
bool useServerTimeLimit() {
    const auto limit = tardel::platform::serverTimeLimitFromSettings(tardel::platform::defaultSettingsFile());
    if (!limit) {
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("مهلة الخادم timeout_seconds في الإعدادات أطول من %1 ثانية؛ اكتب عدداً "
                                    "من 1 إلى %1.")
                         .arg(tardel::platform::kLongestTimeLimitSeconds)
                         .toUtf8()
                         .constData());
        return false;
    }
    tardel::lateness::setServerTimeLimit(*limit);
    return true;
}

// What "tardel export" takes from the program: the settings file, and the
// chart pages, which the charts module draws with widgets.
tardel::app::ExportServices exportServices() {
    return {tardel::platform::defaultSettingsFile(),
            [](const tardel::app::ChartPages& pages, const QString& path) {
                QString problem;
                const tardel::charts::ChartsEntry* drawn = tardel::charts::charts(&problem);
                if (!drawn)
                    throw tardel::output::OutputError(problem);
                drawn->writePdf(pages.figures, pages.levels,
                                {pages.schoolName, pages.selectionText, pages.period}, path, pages.stamp);
            }};
}

} // namespace

int main(int argc, char** argv) {
    g_qtHandler = qInstallMessageHandler(qtMessages);
    QCoreApplication::setApplicationName(QStringLiteral("tardel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARDEL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tardel: daily lateness records for a school's attendance office."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("The school system's data folder (default: %1).")
                                         .arg(tardel::lateness::defaultDataFolder()),
                                     QStringLiteral("DIR"));
    const QCommandLineOption today(QStringLiteral("today"),
                                   QStringLiteral("Run as if today were DATE (yyyy-MM-dd, Gregorian)."),
                                   QStringLiteral("DATE"));
    const QCommandLineOption exitAfterStart(
        QStringLiteral("exit-after-start"),
        QStringLiteral("End as soon as the window is shown, saying on standard error how long that took "
                       "from the program's start and the memory it held then (to time startup)."));
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral(
            "Use the office's PostgreSQL server instead of a data folder: postgresql://user@host:port/dbname "
            "(also read from [connection] database= in the settings file). The password comes from "
            "~/.pgpass or PGPASSWORD, never from the address."),
        QStringLiteral("URL"));
    const QCommandLineOption gate(
        QStringLiteral("gate"),
        QStringLiteral(
            "Open the morning gate full screen instead of the main window (the school of --school, "
            "else the first school)."));
    parser.addOptions({dataDir, database, today, exitAfterStart, gate});
    tardel::app::addExportOptions(parser);
    tardel::app::addSchoolOptions(parser);
    tardel::app::addNotifyOptions(parser);
    parser.addPositionalArgument(
        QStringLiteral("export"),
        QStringLiteral("export late-list --date Y/M/D [--school CODE] [--grade G [--section S]] "
                       "--format pdf|xlsx|csv --out FILE\n"
                       "export student --number N [--term 1|2] [--school CODE] --format "
                       "pdf|xlsx|csv --out FILE\n"
                       "export summary [--school CODE] [--grade G [--section S]] "
                       "(--term 1|2|both | --from Y/M/D --to Y/M/D) --format pdf|xlsx|csv --out FILE\n"
                       "export notices --level K [--school CODE] [--grade G [--section S]] "
                       "(--term 1|2|both | --from Y/M/D --to Y/M/D) --out FILE.pdf\n"
                       "export charts [--school CODE] [--grade G [--section S]] "
                       "(--term 1|2|both | --from Y/M/D --to Y/M/D) --out FILE.pdf\n"
                       "export cards [--school CODE] [--grade G [--section S]] --out FILE.pdf\n"
                       "export changes --from Y/M/D --to Y/M/D [--clerk NAME] [--school CODE] "
                       "--format pdf|xlsx|csv --out FILE\n"
                       "Writes the list without a window."),
        QStringLiteral("[export ...]"));
    parser.addPositionalArgument(
        QStringLiteral("school"),
        QStringLiteral(
            "school new (--data-dir DIR | --database URL) --name NAME --code CODE --roster FILE "
            "--term1 Y/M/D[:WEEKS] --term2 Y/M/D[:WEEKS] [--column FIELD=HEADER] "
            "[--skip-week TERM:WEEK] [--skip-refused] [--preview]\n"
            "Makes a new school from its roster and calendar, in an empty data folder or beside the "
            "schools on the office's server.\n"
            "school weeks --data-dir DIR|--database URL [--school CODE] [--show] "
            "[--set TERM:WEEK=Y/M/D-Y/M/D]... [--remove TERM:WEEK]...\n"
            "Shows the school's weeks, or changes and adds weeks and takes holiday weeks out; "
            "the whole calendar is checked before it is written.\n"
            "school roster --data-dir DIR|--database URL [--school CODE] --update FILE "
            "[--column FIELD=HEADER] [--skip-refused] [--remove-missing] [--yes]\n"
            "Lists how the school's students differ from a roster file (joined, moved, renamed, "
            "missing) and, with --yes, writes the changes."),
        QStringLiteral("[school new|weeks|roster ...]"));
    parser.addPositionalArgument(
        QStringLiteral("notify"),
        QStringLiteral(
            "notify day --date Y/M/D [--school CODE] [--grade G [--section S]] [--dry-run] [--again] "
            "[--password-file FILE] [--sms-password-file FILE]\n"
            "notify letters --level K (--term 1|2|both | --from Y/M/D --to Y/M/D) [--school CODE] "
            "[--grade G [--section S]] [--dry-run] [--again] [--password-file FILE]\n"
            "notify password mail|sms (the password on standard input)\n"
            "Tells parents by e-mail and SMS, once each, and records every send."),
        QStringLiteral("[notify ...]"));

    // Parsed before the application object exists: --help and --version
    // must work on a machine without a display.
    if (!parser.parse(argumentsOf(argc, argv))) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return kBadArguments;
    }
    if (parser.isSet(help)) {
        // Asked before the application object exists, the parser cannot
        // know the program's name.
        std::fputs(qPrintable(parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                        QCoreApplication::applicationName())),
                   stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    QDate fixedToday;
    if (parser.isSet(today)) {
        fixedToday = QDate::fromString(parser.value(today), Qt::ISODate);
        if (!fixedToday.isValid()) {
            std::fprintf(stderr, "--today must be yyyy-MM-dd\n");
            return kBadArguments;
        }
    }

    QString folder;
    if (parser.isSet(database) && parser.isSet(dataDir)) {
        std::fprintf(stderr, "--database and --data-dir exclude each other\n");
        return kBadArguments;
    }
    // The server named on the command line, else the one the settings name,
    // else the data folder.
    const QString server =
        parser.isSet(database) ? parser.value(database)
        : parser.isSet(dataDir)
            ? QString()
            : tardel::platform::serverFromSettings(tardel::platform::defaultSettingsFile());
    if (!server.isEmpty()) {
        if (const auto problem = tardel::lateness::serverAddressProblem(server)) {
            std::fprintf(stderr, "%s\n", problem->toUtf8().constData());
            return kBadArguments;
        }
        folder = server;
        if (!useServerTimeLimit())
            return kBadArguments;
    } else {
        // The folder named, else the one chosen at the first start, else
        // the school system's usual place.
        const QString chosen = tardel::platform::chosenDataDir(tardel::platform::defaultSettingsFile());
        folder = QFileInfo(parser.isSet(dataDir) ? parser.value(dataDir)
                           : !chosen.isEmpty()   ? chosen
                                                 : tardel::lateness::defaultDataFolder())
                     .absoluteFilePath();
    }
    // Who the clerk is, for the record of who changed what: sent to the
    // server on each connection, and given to a school file's record.
    const auto clerk = tardel::platform::clerkNameFromSettings(tardel::platform::defaultSettingsFile());
    if (!clerk.refusal.isEmpty())
        std::fprintf(stderr, "%s\n", clerk.refusal.toUtf8().constData());
    tardel::lateness::setClerkName(clerk.name);
    const QStringList positional = parser.positionalArguments();
    if (positional.value(0) == u"school") {
        QCoreApplication app(argc, argv);
        return tardel::app::runSchoolCommand(parser, folder);
    }
    if (positional.value(0) == u"notify") {
        // Letters are PDF pages, laid out off screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return tardel::app::runNotify(parser, folder,
                                      fixedToday.isValid() ? fixedToday : QDate::currentDate());
    }
    if (!positional.isEmpty()) {
        if (positional.first() != u"export") {
            std::fprintf(stderr, "unknown command %s (see --help)\n", qPrintable(positional.first()));
            return kBadArguments;
        }
        // No window: the pages are laid out off screen, so no display is
        // needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const QDate exportDay = fixedToday.isValid() ? fixedToday : QDate::currentDate();
        // Charts are graphics items, which need the widgets' application.
        if (positional.value(1) == u"charts") {
            QApplication app(argc, argv);
            return tardel::app::runExport(parser, folder, exportDay, exportServices());
        }
        QGuiApplication app(argc, argv);
        return tardel::app::runExport(parser, folder, exportDay, exportServices());
    }

    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    tardel::platform::installArabicTranslations(app);

    tardel::platform::RealPlatform platform;
    tardel::platform::Environment env;
    // Absolute, so that every message names the real place of a file.
    env.dataDir = folder;
    env.offsetDir = tardel::platform::chooseOffsetDir(QCoreApplication::applicationDirPath());
    env.settingsFile = tardel::platform::defaultSettingsFile();
    if (fixedToday.isValid())
        env.today = [fixedToday] { return fixedToday; };
    env.platform = &platform;

    // A first start: nothing in the data folder yet and no server set. The
    // start window leads to a school, or the clerk leaves.
    if (server.isEmpty() && !parser.isSet(gate) &&
        tardel::school_setup::folderContents(folder) == tardel::school_setup::FolderContents::NothingYet) {
        if (const auto limit = tardel::platform::serverTimeLimitFromSettings(env.settingsFile))
            tardel::lateness::setServerTimeLimit(*limit);
        tardel::start_window::StartWindow start(env);
        if (start.exec() != QDialog::Accepted || !start.choice())
            return 0;
        folder = start.choice()->location;
        if (start.choice()->kind == tardel::start_window::StartChoice::Kind::Server && !useServerTimeLimit())
            return kBadArguments;
        env.dataDir = folder;
    }

    if (parser.isSet(gate)) {
        // A PC at the school gate: the gate window alone, full screen.
        std::optional<tardel::lateness::SchoolFile> school;
        try {
            if (const auto missing = tardel::lateness::schoolListMissing(folder)) {
                platform.showError(nullptr, tardel::platform::kErrorTitle, *missing);
                return kStartupFailed;
            }
            school = tardel::lateness::findSchool(folder, parser.value(QStringLiteral("school")),
                                                  tardel::lateness::WithoutCode::FirstSchool);
        } catch (const tardel::lateness::SchoolError& e) {
            platform.showError(nullptr, tardel::platform::kErrorTitle, e.message());
            return kStartupFailed;
        }
        if (!school) {
            platform.showError(nullptr, tardel::platform::kErrorTitle,
                               QStringLiteral("لا توجد مدرسة بالرمز %1 (--school).")
                                   .arg(parser.value(QStringLiteral("school"))));
            return kStartupFailed;
        }
        // The gate only records; a login that may only read (a principal's)
        // is told so once, before a window that would fail at every scan.
        if (!env.mayWriteLateness(school->path)) {
            std::fprintf(stderr, "%s\n", tardel::lateness::kGateRefusedReadOnly.toUtf8().constData());
            // Off screen there is nobody to close a box.
            if (QGuiApplication::platformName() != u"offscreen")
                platform.showError(nullptr, tardel::platform::kErrorTitle,
                                   tardel::lateness::kGateRefusedReadOnly);
            return kStartupFailed;
        }
        tardel::gate::GateWindow gateWindow(env, school->path, school->name);
        if (!gateWindow.load())
            return kStartupFailed;
        gateWindow.showFullScreen();
        if (parser.isSet(exitAfterStart))
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return app.exec();
    }

    tardel::main_screen::MainWindow window(env);
    // The window is shown only once fully loaded: after a startup error the
    // box has been shown and the program ends.
    const auto end = window.load();
    if (end == tardel::main_screen::MainWindow::StartupEnd::Ended ||
        end == tardel::main_screen::MainWindow::StartupEnd::Failed)
        return kStartupFailed;
    window.show();
    if (parser.isSet(exitAfterStart)) {
        QTimer::singleShot(0, &app, [&app, &window] {
            std::fprintf(stderr, "%s\n", qPrintable(startupReading(QStringLiteral("window shown"))));
            if (!window.rosterPending()) {
                app.quit();
                return;
            }
            // A large school's lists follow the window.
            QObject::connect(&window, &tardel::main_screen::MainWindow::rosterShown, &app, [&app] {
                std::fprintf(stderr, "%s\n", qPrintable(startupReading(QStringLiteral("lists filled"))));
                app.quit();
            });
        });
    }
    return app.exec();
}
