// tardel-copy --from DIR (--to postgresql://user@host:port/dbname | --to-dir NEWDIR)
// Copies a data folder's shared file and school files, genuine or stand-in
// (told apart by their headers), to a PostgreSQL server or into a new folder
// of stand-in files.
#include "folder_copy.h"
#include "server_copy.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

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
    parser.addOptions({from, to, toDir});
    parser.process(app);
    if (!parser.isSet(from) || parser.isSet(to) == parser.isSet(toDir)) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    auto say = [](const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); };
    try {
        std::vector<tardel::copy::CopiedTable> tables;
        if (parser.isSet(toDir)) {
            tables = tardel::copy::copyToStandInFolder(parser.value(from), parser.value(toDir), say);
        } else {
            const auto address = tardel::copy::parseServerAddress(parser.value(to));
            tables = tardel::copy::copyDataFolder(parser.value(from), address, say);
        }
        say(QStringLiteral("نُسخ %1 جدولاً وتطابقت الأعداد والمجاميع.").arg(tables.size()));
    } catch (const tardel::copy::CopyError& e) {
        say(e.message());
        return 1;
    }
    return 0;
}
