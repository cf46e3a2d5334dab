// tardel-copy --from DIR --to postgresql://user@host:port/dbname
// Moves a data folder's shared file and school files to a PostgreSQL server.
#include "server_copy.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tardel-copy"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Copies ZIZ3.mdb and the school files of a data folder "
                                                    "into a PostgreSQL database, refusing to overwrite "
                                                    "tables that hold rows, and checks row counts and a "
                                                    "checksum of every table afterwards. The password comes "
                                                    "from ~/.pgpass or PGPASSWORD."));
    parser.addHelpOption();
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("The data folder."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("postgresql://user@host:port/dbname"),
                                QStringLiteral("URL"));
    parser.addOptions({from, to});
    parser.process(app);
    if (!parser.isSet(from) || !parser.isSet(to)) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    auto say = [](const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); };
    try {
        const auto address = tardel::copy::parseServerAddress(parser.value(to));
        const auto tables = tardel::copy::copyDataFolder(parser.value(from), address, say);
        say(QStringLiteral("نُسخ %1 جدولاً وتطابقت الأعداد والمجاميع.").arg(tables.size()));
    } catch (const tardel::copy::CopyError& e) {
        say(e.message());
        return 1;
    }
    return 0;
}
