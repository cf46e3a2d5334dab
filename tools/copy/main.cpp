// tardel-copy --from DIR (--to postgresql://user@host:port/dbname [--audit] | --to-dir NEWDIR)
// tardel-copy (--install-audit | --remove-audit) --to postgresql://...
// Copies a data folder's shared file and school files, genuine or stand-in
// (told apart by their headers), to a PostgreSQL server or into a new folder
// of stand-in files; installs or removes the record of who changed the
// lateness rows on a server.
#include "folder_copy.h"
#include "server_copy.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

// Parses the command line and runs one of two jobs: installing or removing the change record on a
// server, or copying a data folder to a server or a new folder. The record job is handled first
// and returns, so the copy checks are reached without its options. Option combinations are checked
// by hand before an address is parsed or a data file opened. The exit code is 0 for success, 1 for
// a CopyError, whose message goes to stderr, and 2 for a wrong combination, which prints the help
// text.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tardel-copy"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Copies ZIZ3.mdb and the school files of a data folder, the school system's own "
                       "files (read only) or stand-ins, into a PostgreSQL database (--to), refusing to "
                       "overwrite tables that hold rows, or into a new folder of stand-in files (--to-dir), "
                       "which must not exist or be empty and holds nothing if the copy fails. Row counts "
                       "and a checksum of every table are checked afterwards. The server's password comes "
                       "from ~/.pgpass or PGPASSWORD."));
    parser.addHelpOption();
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("The data folder."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("postgresql://user@host:port/dbname"),
                                QStringLiteral("URL"));
    const QCommandLineOption toDir(QStringLiteral("to-dir"),
                                   QStringLiteral("A new folder for stand-in files."),
                                   QStringLiteral("NEWDIR"));
    const QCommandLineOption audit(
        QStringLiteral("audit"),
        QStringLiteral(
            "With --to: also install the record of who recorded, changed or deleted a lateness row."));
    const QCommandLineOption installAudit(
        QStringLiteral("install-audit"),
        QStringLiteral("Install (or complete) that record for every school already on the server (--to)."));
    const QCommandLineOption removeAudit(QStringLiteral("remove-audit"),
                                         QStringLiteral("Remove that record, its rows with it (--to)."));
    parser.addOptions({from, to, toDir, audit, installAudit, removeAudit});
    // process() ends the program itself for --help, an unknown option or a missing value, so the
    // code below runs with options that parsed.
    parser.process(app);
    // Progress and error messages share this function and are written as UTF-8, because they hold
    // Arabic text.
    auto say = [](const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); };
    if (parser.isSet(installAudit) || parser.isSet(removeAudit)) {
        // The outer test found at least one of the two set, so equal values here mean both were
        // given, which is refused. --from, --to-dir and --audit belong to the copy and are refused
        // too instead of being ignored.
        if (parser.isSet(installAudit) == parser.isSet(removeAudit) || !parser.isSet(to) ||
            parser.isSet(from) || parser.isSet(toDir) || parser.isSet(audit)) {
            std::fputs(qPrintable(parser.helpText()), stderr);
            return 2;
        }
        try {
            const auto address = tardel::copy::parseServerAddress(parser.value(to));
            if (parser.isSet(installAudit))
                tardel::copy::installAudit(address, say);
            else
                tardel::copy::removeAudit(address, say);
        } catch (const tardel::copy::CopyError& e) {
            say(e.message());
            return 1;
        }
        return 0;
    }
    // Equal values mean both targets or neither; exactly one must be chosen. With --from D --to U
    // --to-dir N the test compares true with true and ends in the help text. --audit needs a
    // server, so it is refused with --to-dir.
    if (!parser.isSet(from) || parser.isSet(to) == parser.isSet(toDir) ||
        (parser.isSet(audit) && !parser.isSet(to))) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    try {
        std::vector<tardel::copy::CopiedTable> tables;
        if (parser.isSet(toDir)) {
            tables = tardel::copy::copyToStandInFolder(parser.value(from), parser.value(toDir), say);
        } else {
            const auto address = tardel::copy::parseServerAddress(parser.value(to));
            tables =
                tardel::copy::copyDataFolder(parser.value(from), address, say,
                                             {.addToSchoolList = false, .withAudit = parser.isSet(audit)});
        }
        say(QStringLiteral("نُسخ %1 جدولاً وتطابقت الأعداد والمجاميع.").arg(tables.size()));
    } catch (const tardel::copy::CopyError& e) {
        say(e.message());
        return 1;
    }
    return 0;
}
