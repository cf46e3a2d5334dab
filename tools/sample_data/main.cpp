// tardel-sample-data: writes a data folder of stand-in files.
#include "sample_data.h"
#include "server_copy.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <exception>

// A mistake found here on the command line ends with code 2 before anything is written. A failure
// while writing or copying ends with code 1, and success with 0.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes stand-in school files for Tardel."));
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder to write."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption schools(QStringLiteral("schools"),
                                     QStringLiteral("Number of schools (0: one default school file)."),
                                     QStringLiteral("K"), QStringLiteral("0"));
    const QCommandLineOption students(QStringLiteral("students"), QStringLiteral("Students per school."),
                                      QStringLiteral("N"), QStringLiteral("300"));
    const QCommandLineOption rows(
        QStringLiteral("lateness-rows"),
        QStringLiteral("Lateness rows before today, per school (default: as many as a real school of that "
                       "size has by today)."),
        QStringLiteral("R"));
    const QCommandLineOption lateToday(QStringLiteral("late-today-percent"),
                                       QStringLiteral("Percent of students already late today."),
                                       QStringLiteral("P"), QStringLiteral("5"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Random seed."), QStringLiteral("S"),
                                  QStringLiteral("1"));
    // Without this option Options keeps its own default, the current date. The generated rows hang
    // on the date, so repeating a run on a later day needs both the same seed and the same date.
    const QCommandLineOption today(QStringLiteral("today"),
                                   QStringLiteral("Today's date, yyyy-MM-dd (Gregorian)."),
                                   QStringLiteral("DATE"));
    const QCommandLineOption index(QStringLiteral("index-numberh"),
                                   QStringLiteral("Add an index on st_takhir(numberh)."));
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("Also copy the folder into this PostgreSQL database "
                                               "(postgresql://user@host:port/dbname), as tardel-copy does."),
                                QStringLiteral("URL"));
    parser.addOptions({out, schools, students, rows, lateToday, seed, today, index, to});
    parser.process(app);

    // The parser knows no required options, so this one is checked by hand. It comes after
    // process(), which has by then answered --help or an unknown option and ended the program.
    if (!parser.isSet(out)) {
        std::fprintf(stderr, "--out DIR is required\n");
        return 2;
    }
    tardel::sample::Options o;
    o.outDir = parser.value(out);
    o.schools = parser.value(schools).toInt();
    o.studentsPerSchool = parser.value(students).toInt();
    // The option has no default text. Left out, latenessRows stays at -1 and the generator works
    // out a count from the school's size; an explicit 0 means no history at all.
    if (parser.isSet(rows))
        o.latenessRows = parser.value(rows).toInt();
    o.lateTodayPercent = parser.value(lateToday).toInt();
    o.seed = parser.value(seed).toUInt();
    o.indexStudentNumber = parser.isSet(index);
    if (parser.isSet(today)) {
        // Text that is not a date gives an invalid QDate, which must stop here because the whole
        // school year is counted from this day.
        o.today = QDate::fromString(parser.value(today), Qt::ISODate);
        if (!o.today.isValid()) {
            std::fprintf(stderr, "--today must be yyyy-MM-dd\n");
            return 2;
        }
    }
    try {
        // The timer is restarted before the copy, so the two printed times don't overlap.
        QElapsedTimer timer;
        timer.start();
        tardel::sample::generate(o);
        std::printf("wrote %s in %lld ms\n", qPrintable(o.outDir), static_cast<long long>(timer.elapsed()));
        if (parser.isSet(to)) {
            timer.restart();
            // The copy reads the folder just written, so it must follow generate(). The address is
            // parsed only now: when it or the copy fails, the files stay on disk. Default
            // CopyOptions are used, so neither the joining of a shared school list nor the audit
            // record is asked for, and the progress lines are dropped.
            tardel::copy::copyDataFolder(o.outDir, tardel::copy::parseServerAddress(parser.value(to)),
                                         [](const QString&) {});
            std::printf("copied to the server in %lld ms\n", static_cast<long long>(timer.elapsed()));
        }
    } catch (const tardel::copy::CopyError& e) {
        // CopyError derives from std::runtime_error, so its handler has to stand before the
        // general one. It prints the QString message as UTF-8, which keeps Arabic text whole.
        std::fprintf(stderr, "tardel-sample-data: %s\n", e.message().toUtf8().constData());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tardel-sample-data: %s\n", e.what());
        return 1;
    }
    return 0;
}
