// The whole program as the clerk runs it: the built executable started as a
// separate process on a generated data folder, on an X server of its own,
// clicked from outside. What only the whole program shows is checked here:
// how it ends after "خروج" and after its window is closed, how it ends
// after a startup error, what it leaves in the data folder, and the options
// that need no display.
#include "x11_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using tardel::test::askWindowToClose;

namespace {

const QString kMainTitle = QStringLiteral("^Tardel$");
const QString kErrorTitle = QStringLiteral("^خطأ$");

// The centre of "خروج" in the main window, in pixels.
const int kExitX = (5280 + 1695 / 2) / 15;
const int kExitY = (6720 + 615 / 2) / 15;
// The height of the controls' area (7515 twips).
const int kControlsHeight = 501;

QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
}

} // namespace

class TestExecutable : public QObject {
    Q_OBJECT

    QProcess m_xserver;
    QString m_display;
    QTemporaryDir m_home;

    QProcessEnvironment environment(bool withDisplay) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("XAUTHORITY"));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        // Under the leak checker, the one allocation the desktop bus library
        // keeps for the process's life is not the program's.
        const QString lsan = env.value(QStringLiteral("LSAN_OPTIONS"));
        env.insert(QStringLiteral("LSAN_OPTIONS"), (lsan.isEmpty() ? QString() : lsan + u':') +
                                                       QStringLiteral("suppressions=" LSAN_SUPPRESSIONS));
        if (withDisplay) {
            env.insert(QStringLiteral("DISPLAY"), m_display);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        }
        return env;
    }

    // Runs xdotool; its output, or nothing when it failed or took longer
    // than the limit.
    std::optional<QString> xdotool(const QStringList& args, int timeoutMs = 15000) const {
        QProcess p;
        p.setProcessEnvironment(environment(true));
        p.start(QStringLiteral("xdotool"), args);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return std::nullopt;
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            const QByteArray error = p.readAllStandardError().trimmed();
            if (!error.isEmpty())
                qWarning("xdotool %s: %s", qPrintable(args.join(u' ')), error.constData());
            return std::nullopt;
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The first visible window with that title, waiting for it.
    // A search fails outright (BadWindow) when a window closes while it
    // looks, as the start window does when the main window follows it: it
    // is tried again until the time is up.
    QString waitForWindow(const QString& title) const {
        QElapsedTimer waited;
        waited.start();
        do {
            const auto found = xdotool({"search", "--sync", "--onlyvisible", "--name", title},
                                       int(std::max<qint64>(1000, 15000 - waited.elapsed())));
            if (found)
                return found->section(u'\n', 0, 0);
            QTest::qWait(100);
        } while (waited.elapsed() < 15000);
        return {};
    }

    bool windowShown(const QString& title) const {
        return !xdotool({"search", "--onlyvisible", "--name", title}, 5000).value_or(QString()).isEmpty();
    }

    // What the sqlite3 shell prints for a query on a file, read-only.
    static QString sqlite(const QString& file, const QString& query) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {"-readonly", file, query});
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return {};
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The day the sample data and the program take as today: a Thursday, so
    // that a recording is not first asked about (as on a Friday or Saturday)
    // whatever day the tests run on.
    static constexpr const char* kSchoolDay = "2026-12-17";

    // A sample data folder at out; its path, or nothing when it was not made.
    static QString makeData(const QString& out, int schools, int latenessRows = 300) {
        QProcess gen;
        gen.start(QStringLiteral(SAMPLE_DATA_EXE),
                  {"--out", out, "--schools", QString::number(schools), "--students", "60", "--lateness-rows",
                   QString::number(latenessRows), "--seed", "3", "--today", kSchoolDay});
        if (!gen.waitForFinished(60000) || gen.exitCode() != 0)
            return {};
        return out;
    }
    static QString makeData(QTemporaryDir& dir, int schools) { return makeData(dir.path(), schools); }

    void startProgram(QProcess& app, const QString& dataDir) {
        app.setProcessEnvironment(environment(true));
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(TARDEL_EXE), {"--data-dir", dataDir, "--today", kSchoolDay});
        QVERIFY(app.waitForStarted());
    }

    // The clerk's mouse and keys on a window built from a layout table of
    // that height: a click at a point of the layout (pixels below the menu
    // bar), key names, typed text.
    struct Hands {
        const TestExecutable* test;
        QString window;
        int menu;
        bool click(int x, int y) const {
            return test
                ->xdotool({"mousemove", "--window", window, QString::number(x), QString::number(y + menu),
                           "click", "1"})
                .has_value();
        }
        // Keys go to the window named, or, with asTyped, to the window that
        // has the focus, as a keyboard's do (XTest rather than events sent
        // to one window).
        bool asTyped = false;
        bool keys(const QStringList& names) const {
            for (const QString& k : names) {
                if (!test->xdotool(asTyped ? QStringList{"key", k}
                                           : QStringList{"key", "--window", window, k}))
                    return false;
            }
            return true;
        }
        bool type(const QString& text) const {
            return test
                ->xdotool(asTyped ? QStringList{"type", text} : QStringList{"type", "--window", window, text})
                .has_value();
        }
    };
    Hands handsOn(const QString& window, int controlsHeight = kControlsHeight) const {
        const QString geometry = xdotool({"getwindowgeometry", "--shell", window}).value_or(QString());
        return {this, window,
                geometry.section(QStringLiteral("HEIGHT="), 1).section(u'\n', 0, 0).toInt() - controlsHeight};
    }

    // Starts the program on a data folder and waits for its main window.
    void startToMainWindow(QProcess& app, const QString& dataDir, QString& window) {
        startProgram(app, dataDir);
        window = waitForWindow(kMainTitle);
        QVERIFY2(!window.isEmpty(), "the main window did not appear");
    }

    static void expectEnd(QProcess& app, int status) {
        QVERIFY2(app.waitForFinished(20000), "the program did not end");
        QCOMPARE(app.exitStatus(), QProcess::NormalExit); // not a crash
        if (status == 0)
            QCOMPARE(app.exitCode(), 0);
        else
            QVERIFY(app.exitCode() != 0);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(), "Xvfb is not installed");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
                 "xdotool is not installed");
        // A display number of the server's own choice, told on its output.
        m_xserver.start(QStringLiteral("Xvfb"),
                        {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        QVERIFY(m_xserver.waitForStarted());
        QElapsedTimer t;
        t.start();
        while (!m_xserver.canReadLine() && t.elapsed() < 15000)
            m_xserver.waitForReadyRead(500);
        const QString number = QString::fromLatin1(m_xserver.readLine()).trimmed();
        QVERIFY2(!number.isEmpty(), "Xvfb told no display number");
        m_display = u':' + number;
    }

    void cleanupTestCase() {
        m_xserver.terminate();
        m_xserver.waitForFinished(5000);
    }

    void helpAndVersionNeedNoDisplay() {
        for (const QString& option : {QStringLiteral("--help"), QStringLiteral("--version")}) {
            QProcess p;
            p.setProcessEnvironment(environment(false));
            p.start(QStringLiteral(TARDEL_EXE), {option});
            QVERIFY(p.waitForFinished(20000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
            const QString out = QString::fromUtf8(p.readAllStandardOutput());
            QVERIFY2(
                out.contains(option == u"--help" ? QStringLiteral("--data-dir") : QStringLiteral("tardel")),
                qPrintable(out));
        }
    }

    // The lists a scheduled task files every morning: no display, no window.
    void exportWritesListsWithoutADisplay() {
        QTemporaryDir dir;
        const QString data = makeData(dir, 2);
        QVERIFY(!data.isEmpty());
        const QStringList before = filesIn(data);
        QTemporaryDir out;
        const QString today = QStringLiteral("1448/7/7");
        QList<QStringList> runs = {
            {"export", "late-list", "--date", today, "--school", "114", "--format", "pdf", "--out",
             out.filePath("a.pdf")},
            {"export", "late-list", "--date", today, "--school", "114", "--grade", "1", "--format", "xlsx",
             "--out", out.filePath("b.xlsx")},
            {"export", "late-list", "--date", today, "--school", "115", "--grade", "1", "--section", "1",
             "--format", "csv", "--out", out.filePath("c.csv")},
            {"export", "summary", "--school", "114", "--term", "both", "--format", "xlsx", "--out",
             out.filePath("d.xlsx")},
            {"export", "summary", "--school", "114", "--grade", "1", "--from", "1448/1/1", "--to", "1448/7/7",
             "--format", "csv", "--out", out.filePath("e.csv")},
            {"export", "notices", "--school", "114", "--level", "1", "--term", "1", "--out",
             out.filePath("f.pdf")},
            // Dates in Arabic-Indic digits, as the windows take them.
            {"export", "late-list", "--date", QStringLiteral("١٤٤٨/٧/٧"), "--school", "114", "--format",
             "csv", "--out", out.filePath("g.csv")},
            {"export", "summary", "--school", "114", "--from", QStringLiteral("۱۴۴۸/۱/۱"), "--to",
             QStringLiteral("۱۴۴۸/۷/۷"), "--format", "csv", "--out", out.filePath("h.csv")},
            {"export", "notices", "--school", "114", "--level", QStringLiteral("١"), "--term",
             QStringLiteral("۱"), "--out", out.filePath("i.pdf")},
            {"export", "cards", "--school", "115", "--grade", "1", "--section", QStringLiteral("١"), "--out",
             out.filePath("k.pdf")},
        };
        // A student's record, by a number as the school stores it (ten
        // digits here), typed in Arabic-Indic digits.
        const QString number =
            sqlite(QDir(data).filePath("m114AREF.mdb"), "select numberh from st_student limit 1");
        QCOMPARE(number.size(), 10);
        QString arabicIndic;
        for (const QChar c : number)
            arabicIndic += QChar(0x0660 + (c.unicode() - u'0'));
        runs.append({"export", "student", "--number", arabicIndic, "--school", "114", "--format", "csv",
                     "--out", out.filePath("j.csv")});
        for (const QStringList& args : runs) {
            QProcess p;
            p.setProcessEnvironment(environment(false));
            p.start(QStringLiteral(TARDEL_EXE), QStringList{"--data-dir", data} + args);
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
            QVERIFY(QFileInfo(args.last()).size() > 0);
        }
        QCOMPARE(filesIn(data), before);
    }

    // A PDF page's text (0: all) in logical Arabic, blanks and colons out.
    static QString pdfPageText(const QString& path, int page) {
        QProcess p;
        QStringList args;
        if (page > 0)
            args << "-f" << QString::number(page) << "-l" << QString::number(page);
        p.start(QStringLiteral("pdftotext"), args << path << "-");
        if (!p.waitForFinished(20000) || p.exitCode() != 0)
            return {};
        QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
        text.remove(QRegularExpression(
            QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}\\s:]")));
        return text;
    }

    // The charts of a grade's first term: four pages, each chart's title
    // and the period on them, written without a display.
    void exportChartsWritesTheirPages() {
        QTemporaryDir dir;
        const QString data = makeData(dir, 2);
        QVERIFY(!data.isEmpty());
        QTemporaryDir out;
        const QString pdf = out.filePath("charts.pdf");
        QProcess p;
        p.setProcessEnvironment(environment(false));
        p.start(QStringLiteral(TARDEL_EXE), {"--data-dir", data, "export", "charts", "--school", "114",
                                             "--grade", "1", "--term", "1", "--out", pdf});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QString text = pdfPageText(pdf, 0);
        const QStringList titles = {"التأخر في كل أسبوع دراسي",     "التأخر حسب الصف",
                                    "التأخر حسب الصف لكل 100 طالب", "التأخر حسب الفصل",
                                    "التأخر حسب أيام الأسبوع",      "مدة التأخر بالدقائق",
                                    "أكثر الطلاب تأخراً بدون عذر"};
        for (QString title : titles)
            QVERIFY2(text.contains(title.remove(u' ')), qPrintable(title));
        for (int page = 1; page <= 4; ++page) {
            const QString onPage = pdfPageText(pdf, page);
            QVERIFY(onPage.contains(QStringLiteral("الفصلالدراسيالأول")));
            QVERIFY(onPage.contains(QStringLiteral("صفحة%1من4").arg(page)));
        }
    }

    void exportFailuresAreSaidInArabic_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        QTest::newRow("month 13") << QStringList{"export",   "late-list", "--date", "1448/13/7",
                                                 "--format", "pdf",       "--out",  "OUT"}
                                  << QStringLiteral("الشهر");
        QTest::newRow("folder missing")
            << QStringList{"export", "late-list", "--date", "1448/7/7", "--school",
                           "114",    "--format",  "csv",    "--out",    "MISSING"}
            << QStringLiteral("تعذر حفظ الملف");
        QTest::newRow("no such student") << QStringList{"export", "student",  "--number", "x'1",   "--school",
                                                        "114",    "--format", "csv",      "--out", "OUT"}
                                         << QStringLiteral("لا يوجد طالب");
        QTest::newRow("range ends before it starts")
            << QStringList{"export",    "summary",  "--from", "1448/7/1", "--to",
                           "1448/6/30", "--format", "csv",    "--out",    "OUT"}
            << QStringLiteral("تاريخ النهاية");
        QTest::newRow("no such day") << QStringList{"export",    "summary",  "--from", "1448/2/31", "--to",
                                                    "1448/6/30", "--format", "csv",    "--out",     "OUT"}
                                     << QStringLiteral("تاريخ البداية");
        QTest::newRow("no period") << QStringList{"export", "summary", "--format", "csv", "--out", "OUT"}
                                   << QStringLiteral("الفترة");
        QTest::newRow("notices need a level")
            << QStringList{"export", "notices", "--term", "1", "--out", "OUT"} << QStringLiteral("المستوى");
        QTest::newRow("notices are pages") << QStringList{"export", "notices",  "--level", "1",     "--term",
                                                          "1",      "--format", "csv",     "--out", "OUT"}
                                           << QStringLiteral("PDF");
        QTest::newRow("charts are pages")
            << QStringList{"export", "charts", "--term", "1", "--format", "xlsx", "--out", "OUT"}
            << QStringLiteral("PDF");
        QTest::newRow("charts need a period")
            << QStringList{"export", "charts", "--out", "OUT"} << QStringLiteral("الفترة");
        QTest::newRow("cards are pages")
            << QStringList{"export", "cards", "--format", "csv", "--out", "OUT"} << QStringLiteral("PDF");
        QTest::newRow("cards of a section name its grade")
            << QStringList{"export", "cards", "--section", "1", "--out", "OUT"} << QStringLiteral("--grade");
        QTest::newRow("cards of a grade that is not there")
            << QStringList{"export", "cards", "--school", "114", "--grade", "77", "--out", "OUT"}
            << QStringLiteral("لا يوجد صف");
        QTest::newRow("unsafe school code")
            << QStringList{"export", "late-list", "--date", "1448/7/7", "--school",
                           "../x",   "--format",  "csv",    "--out",    "OUT"}
            << QStringLiteral("../x");
    }
    void exportFailuresAreSaidInArabic() {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString data = makeData(dir, 2);
        QTemporaryDir out;
        for (QString& a : args) {
            if (a == u"OUT")
                a = out.filePath("list.out");
            if (a == u"MISSING")
                a = out.filePath("no/such/folder/list.csv");
        }
        QProcess p;
        p.setProcessEnvironment(environment(false));
        p.start(QStringLiteral(TARDEL_EXE), QStringList{"--data-dir", data} + args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY(p.exitCode() != 0);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(said), qPrintable(err));
        QVERIFY(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // Values that are not whole numbers, and a school, grade or section that
    // is not there, are refused, naming the option; nothing is written.
    void exportRefusesValuesThatAreNotThere_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        const QStringList list = {"export", "late-list", "--date", "1448/7/7", "--school",
                                  "114",    "--format",  "csv",    "--out",    "OUT"};
        const QStringList summary = {"export", "summary",  "--school", "114",   "--term",
                                     "both",   "--format", "csv",      "--out", "OUT"};
        QTest::newRow("date with a condition")
            << QStringList{"export", "late-list", "--date", "1448/7/11 or 1=1", "--school", "114", "--format",
                           "csv",    "--out",     "OUT"}
            << 2 << "--date";
        QTest::newRow("grade in exponent form") << list + QStringList{"--grade", "1e999"} << 2 << "--grade";
        QTest::newRow("grade not there") << list + QStringList{"--grade", "99"} << 1 << "--grade";
        QTest::newRow("section not a number")
            << list + QStringList{"--grade", "1", "--section", "1;"} << 2 << "--section";
        QTest::newRow("section not there")
            << list + QStringList{"--grade", "1", "--section", "99"} << 1 << "--section";
        QTest::newRow("school not there")
            << QStringList{"export", "late-list", "--date", "1448/7/7", "--school",
                           "999",    "--format",  "csv",    "--out",    "OUT"}
            << 1 << "--school";
        QTest::newRow("summary of a grade not there")
            << summary + QStringList{"--grade", "77"} << 1 << "--grade";
        QTest::newRow("first day with more after it")
            << QStringList{"export", "summary",  "--school", "114", "--from", "1448/1/1 or 1",
                           "--to",   "1448/7/7", "--format", "csv", "--out",  "OUT"}
            << 2 << "--from";
        QTest::newRow("last day in exponent form")
            << QStringList{"export", "summary",    "--school", "114", "--from", "1448/1/1",
                           "--to",   "1448/7/7e0", "--format", "csv", "--out",  "OUT"}
            << 2 << "--to";
    }
    void exportRefusesValuesThatAreNotThere() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString data = makeData(dir, 2);
        QVERIFY(!data.isEmpty());
        QTemporaryDir out;
        args.replaceInStrings(QStringLiteral("OUT"), out.filePath("list.out"));
        QProcess p;
        p.setProcessEnvironment(environment(false));
        p.start(QStringLiteral(TARDEL_EXE), QStringList{"--data-dir", data} + args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == status, qPrintable(QString::number(p.exitCode()) + u' ' + err));
        QVERIFY2(err.contains(said), qPrintable(err));
        QVERIFY(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // --out writes only over a regular file that may be written, or a new
    // name; anything else is said and left exactly as it was.
    void exportWritesOnlyOverRegularFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("fifo") << "fifo" << QStringLiteral("أنبوب");
        QTest::newRow("device") << "device" << QStringLiteral("جهاز");
        QTest::newRow("read-only file") << "read-only" << QStringLiteral("للقراءة فقط");
        QTest::newRow("the school's file") << "m114AREF.mdb" << QStringLiteral("ملفات بيانات المدرسة");
        QTest::newRow("the shared file") << "ZIZ3.mdb" << QStringLiteral("ملفات بيانات المدرسة");
    }
    void exportWritesOnlyOverRegularFiles() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString data = makeData(dir, 2);
        QVERIFY(!data.isEmpty());
        QTemporaryDir out;
        QString target = out.filePath("list.csv");
        const QByteArray name = QFile::encodeName(target);
        if (kind == u"fifo") {
            QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        } else if (kind == u"device") {
            // /dev/null's device, made in a folder of the test's own.
            if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("making a device node needs root");
        } else if (kind == u"read-only") {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier");
            file.close();
            QCOMPARE(::chmod(name.constData(), 0444), 0);
        } else {
            target = QDir(data).filePath(kind);
        }
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);
        QFile original(target);
        const QByteArray content = before.st_mode & S_IFREG && original.open(QIODevice::ReadOnly)
                                       ? original.readAll()
                                       : QByteArray();
        original.close();
        QProcess p;
        p.setProcessEnvironment(environment(false));
        p.start(QStringLiteral(TARDEL_EXE), {"--data-dir", data, "export", "late-list", "--date", "1448/7/7",
                                             "--school", "114", "--format", "csv", "--out", target});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(p.exitCode() == 1, qPrintable(err));
        QVERIFY2(err.contains(said), qPrintable(err));
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_size, before.st_size);
        if (S_ISREG(after.st_mode)) {
            QVERIFY(original.open(QIODevice::ReadOnly));
            QCOMPARE(original.readAll(), content);
        }
    }

    // A new list takes the umask the program runs under.
    void exportGivesANewFileTheUmask() {
        QTemporaryDir dir;
        const QString data = makeData(dir, 2);
        QVERIFY(!data.isEmpty());
        QTemporaryDir out;
        const QString target = out.filePath("list.csv");
        QProcess p;
        p.setProcessEnvironment(environment(false));
        p.start(QStringLiteral("sh"), {"-c", "umask 027 && exec \"$@\"", "sh", QStringLiteral(TARDEL_EXE),
                                       "--data-dir", data, "export", "late-list", "--date", "1448/7/7",
                                       "--school", "114", "--format", "csv", "--out", target});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
    }

    // On a nearly full disk (a small file system of the test's own, mounted
    // in a mount namespace of its own), every format ends with a non-zero
    // status and "the disk is full", and the earlier file stays whole.
    void exportOnAFullDiskKeepsTheEarlierFile_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("name");
        QTest::newRow("late list, pdf")
            << QStringList{"export", "late-list", "--date", "1448/7/7", "--school",
                           "114",    "--format",  "pdf",    "--out",    "OUT"}
            << "list.pdf";
        QTest::newRow("letters") << QStringList{"export", "notices", "--school", "114",   "--level",
                                                "1",      "--term",  "1",        "--out", "OUT"}
                                 << "letters.pdf";
        QTest::newRow("summary, xlsx") << QStringList{"export", "summary",  "--school", "114",   "--term",
                                                      "both",   "--format", "xlsx",     "--out", "OUT"}
                                       << "summary.xlsx";
        QTest::newRow("summary, csv") << QStringList{"export", "summary",  "--school", "114",   "--term",
                                                     "both",   "--format", "csv",      "--out", "OUT"}
                                      << "summary.csv";
    }
    void exportOnAFullDiskKeepsTheEarlierFile() {
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString data = makeData(dir, 2);
        QVERIFY(!data.isEmpty());
        QTemporaryDir out;
        // The earlier file, written where there is room.
        const QString earlier = out.filePath(name);
        QStringList first = args;
        first.replaceInStrings(QStringLiteral("OUT"), earlier);
        QProcess good;
        good.setProcessEnvironment(environment(false));
        good.start(QStringLiteral(TARDEL_EXE), QStringList{"--data-dir", data} + first);
        QVERIFY(good.waitForFinished(60000));
        QVERIFY2(good.exitCode() == 0, good.readAllStandardError().constData());
        QVERIFY(QFileInfo(earlier).size() > 4096);

        const QString disk = out.filePath("disk");
        QVERIFY(QDir(out.path()).mkdir("disk"));
        args.replaceInStrings(QStringLiteral("OUT"), disk + u'/' + name);
        // The earlier file goes on the small disk, a filler takes all the
        // room but one page, and the program writes over the earlier file.
        const QString script =
            QStringLiteral("disk=$1; earlier=$2; name=$3; shift 3\n"
                           "mount -t tmpfs -o size=2m tardel-test \"$disk\" 2>/dev/null || exit 77\n"
                           "cp \"$earlier\" \"$disk/$name\" || exit 78\n"
                           "dd if=/dev/zero of=\"$disk/filler\" bs=4k 2>/dev/null\n"
                           "truncate -s -4096 \"$disk/filler\" || exit 78\n"
                           "\"$@\"; status=$?\n"
                           "cmp -s \"$earlier\" \"$disk/$name\" && echo kept\n"
                           "ls -A \"$disk\"\n"
                           "exit $status\n");
        QProcess p;
        p.setProcessEnvironment(environment(false));
        p.start(QStringLiteral("unshare"), QStringList{"-m", "sh", "-c", script, "sh", disk, earlier, name,
                                                       QStringLiteral(TARDEL_EXE), "--data-dir", data} +
                                               args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const QStringList said =
            QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        if (p.exitCode() == 77 || (said.isEmpty() && err.startsWith(QStringLiteral("unshare"))))
            QSKIP("a small file system cannot be mounted here (it needs root)");
        QVERIFY2(p.exitCode() != 0 && p.exitCode() != 78,
                 qPrintable(QString::number(p.exitCode()) + u' ' + err));
        QVERIFY2(err.contains(QStringLiteral("القرص ممتلئ")), qPrintable(err));
        QCOMPARE(said, (QStringList{"kept", "filler", name}));
    }

    void theExitButtonEndsCleanly() {
        QTemporaryDir dir;
        const QString data = makeData(dir, 2);
        QVERIFY(!data.isEmpty());
        const QStringList before = filesIn(data);
        QProcess app;
        QString window;
        startToMainWindow(app, data, window);
        if (QTest::currentTestFailed())
            return;
        // The menu bar sits above the controls: the window is that much
        // taller than its controls' area.
        const QString geometry = xdotool({"getwindowgeometry", "--shell", window}).value_or(QString());
        const int height = geometry.section(QStringLiteral("HEIGHT="), 1).section(u'\n', 0, 0).toInt();
        QVERIFY2(height >= kControlsHeight, qPrintable(geometry));
        const int exitY = kExitY + height - kControlsHeight;
        QVERIFY(xdotool({"mousemove", "--window", window, QString::number(kExitX), QString::number(exitY),
                         "click", "1"}));
        expectEnd(app, 0);
        // No journal, no write-ahead log, nothing new.
        QCOMPARE(filesIn(data), before);
    }

    void closingTheWindowEndsCleanly() {
        QTemporaryDir dir;
        const QString data = makeData(dir, 0);
        QVERIFY(!data.isEmpty());
        const QStringList before = filesIn(data);
        QProcess app;
        QString window;
        startToMainWindow(app, data, window);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(askWindowToClose(m_display, window.toULong()));
        expectEnd(app, 0);
        QCOMPARE(filesIn(data), before);
    }

    void aStartupErrorEndsTheProgramWithoutAWindow_data() {
        QTest::addColumn<int>("schools");
        QTest::addColumn<QString>("damage");
        QTest::newRow("school file not a database") << 0 << QStringLiteral("noise raRUVI.mdb");
        QTest::newRow("school file missing") << 1 << QStringLiteral("remove m114AREF.mdb");
        QTest::newRow("shared file missing") << 0 << QStringLiteral("remove ZIZ3.mdb");
    }
    void aStartupErrorEndsTheProgramWithoutAWindow() {
        QFETCH(int, schools);
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString data = makeData(dir, schools);
        QVERIFY(!data.isEmpty());
        const QString file = QDir(data).filePath(damage.section(u' ', 1));
        if (damage.startsWith(u"noise")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QByteArray noise(8192, '\0');
            for (char& c : noise)
                c = static_cast<char>(QRandomGenerator::global()->bounded(256));
            f.write(noise);
        } else {
            QVERIFY(QFile::remove(file));
        }
        const QStringList before = filesIn(data);

        QProcess app;
        startProgram(app, data);
        const QString box = waitForWindow(kErrorTitle);
        QVERIFY2(!box.isEmpty(), "no error box");
        QVERIFY2(!windowShown(kMainTitle), "the main window was shown after a startup error");
        QVERIFY(xdotool({"windowfocus", "--sync", box}));
        QVERIFY(xdotool({"key", "Return"}));
        expectEnd(app, 1);
        QVERIFY(!windowShown(kMainTitle));
        QCOMPARE(filesIn(data), before);
    }

    // A morning at the gate of the present list, by keyboard only: a search,
    // Tab, Space checks the one student found; a second search does not touch
    // the first (now hidden) check; a search that finds nobody leaves Home
    // and Space nothing to check; Enter in the search box checks the one
    // student found. The record button then stores exactly those three.
    void theKeyboardChecksOnlyShownStudents() {
        QTemporaryDir dir;
        QVERIFY(!makeData(dir.path(), 0, 0).isEmpty());
        const QString school = QDir(dir.path()).filePath(QStringLiteral("raRUVI.mdb"));
        // The students of the first section of the first grade, which the
        // window shows at startup; three whose numbers no other one holds.
        const QString grade = sqlite(school, "select alsaf from st_sofoof limit 1");
        const QString section = sqlite(
            school, QStringLiteral("select mosalsalf from st_fosool where alsaf = %1 limit 1").arg(grade));
        const QStringList all =
            sqlite(school, QStringLiteral("select numberh from st_student where alsaf = %1 and "
                                          "alfasel = %2")
                               .arg(grade, section))
                .split(u'\n', Qt::SkipEmptyParts);
        QStringList picked;
        for (const QString& n : all) {
            const bool unique =
                std::count_if(all.begin(), all.end(), [&n](const QString& o) { return o.contains(n); }) == 1;
            if (unique && picked.size() < 3)
                picked << n;
        }
        QCOMPARE(picked.size(), 3);
        // The sample keeps one row of today for another student.
        const QString storedBefore = sqlite(school, "select group_concat(numberh, ' ') from st_takhir");

        QProcess app;
        QString window;
        startToMainWindow(app, dir.path(), window);
        if (QTest::currentTestFailed())
            return;
        const Hands hands = handsOn(window);

        QVERIFY(xdotool({"windowfocus", "--sync", window}));
        QVERIFY(hands.click((7080 + 2895 / 2) / 15, (930 + 255 / 2) / 15)); // the present list's search box
        QVERIFY(hands.type(picked[0]));
        QVERIFY(hands.keys({"Tab", "space"}));
        QVERIFY(hands.keys({"shift+Tab", "Escape"}));
        QVERIFY(hands.type(picked[1]));
        QVERIFY(hands.keys({"Tab", "space"}));
        QVERIFY(hands.keys({"shift+Tab", "Escape"}));
        QVERIFY(hands.type(QStringLiteral("999999999")));
        QVERIFY(hands.keys({"Tab", "Home", "space"}));
        QVERIFY(hands.keys({"shift+Tab", "Escape"}));
        QVERIFY(hands.type(picked[2]));
        QVERIFY(hands.keys({"Return"}));
        QVERIFY(hands.click((7200 + 2775 / 2) / 15, (6720 + 615 / 2) / 15)); // "إضافة المحدد إلي المتأخرين"

        QStringList stored;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            stored = sqlite(school, "select numberh from st_takhir order by numberh")
                         .split(u'\n', Qt::SkipEmptyParts);
            for (const QString& n : storedBefore.split(u' ', Qt::SkipEmptyParts))
                stored.removeOne(n);
            if (stored.size() >= 3)
                break;
            QTest::qWait(100);
        }
        // Nothing more can arrive: the recording is one transaction.
        picked.sort();
        QVERIFY2(stored == picked,
                 qPrintable(stored.join(u' ') + QStringLiteral(" stored, not ") + picked.join(u' ')));
        QVERIFY(askWindowToClose(m_display, window.toULong()));
        expectEnd(app, 0);
    }

    // The clerk types an arrival, looks at a late student (whose stored
    // details the panel then shows), finds a present student and records:
    // the row stored has the clerk's arrival, not the late student's.
    void aRecordingAfterLookingAtALateStudentStoresTheClerksEntry() {
        QTemporaryDir dir;
        QVERIFY(!makeData(dir.path(), 0, 0).isEmpty());
        const QString school = QDir(dir.path()).filePath(QStringLiteral("raRUVI.mdb"));
        const QString grade = sqlite(school, "select alsaf from st_sofoof limit 1");
        const QString section = sqlite(
            school, QStringLiteral("select mosalsalf from st_fosool where alsaf = %1 limit 1").arg(grade));
        const QStringList all =
            sqlite(school,
                   QStringLiteral("select numberh from st_student where alsaf = %1 and alfasel = %2 and "
                                  "numberh not in (select numberh from st_takhir)")
                       .arg(grade, section))
                .split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(all.size() >= 2);
        QString picked;
        for (const QString& n : all) {
            if (n != all.front() &&
                std::count_if(all.begin(), all.end(), [&n](const QString& o) { return o.contains(n); }) == 1)
                picked = n;
        }
        QVERIFY(!picked.isEmpty());
        // Another student of the section late today (the sample's one row
        // is today's), with details of their own: 39 minutes, a reason.
        QProcess late;
        late.start(
            QStringLiteral("sqlite3"),
            {school, QStringLiteral("insert into st_takhir (numberh, mosalsal, date1_d, date1_m, date1_y, "
                                    "is_accept, late_reson, term, alsabab, week_no, almodah) select '%1', 1, "
                                    "date1_d, date1_m, date1_y, 2, 2, term, 'تأخر الحافلة', week_no, "
                                    "'1900-01-01 00:39:00' from st_takhir limit 1")
                         .arg(all.front())});
        QVERIFY(late.waitForFinished(20000) && late.exitCode() == 0);
        QCOMPARE(
            sqlite(school,
                   QStringLiteral("select count(*) from st_takhir where numberh = '%1'").arg(all.front())),
            QStringLiteral("1"));

        QProcess app;
        QString window;
        startToMainWindow(app, dir.path(), window);
        if (QTest::currentTestFailed())
            return;
        const Hands hands = handsOn(window);

        QVERIFY(xdotool({"windowfocus", "--sync", window}));
        QVERIFY(hands.click((3480 + 555 / 2) / 15, (3360 + 315 / 2) / 15)); // the arrival box
        QVERIFY(hands.type(QStringLiteral("7:31")));
        QVERIFY(hands.keys({"Return"}));
        QVERIFY(hands.click((360 + 2895 / 2) / 15, (1680 + 120) / 15));     // the first late student
        QVERIFY(hands.click((7080 + 2895 / 2) / 15, (930 + 255 / 2) / 15)); // the present list's search box
        QVERIFY(hands.type(picked));
        QVERIFY(hands.keys({"Return"}));
        QVERIFY(hands.click((7200 + 2775 / 2) / 15, (6720 + 615 / 2) / 15)); // "إضافة المحدد إلي المتأخرين"

        QString stored;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && stored.isEmpty()) {
            stored = sqlite(school,
                            QStringLiteral("select almodah from st_takhir where numberh = '%1'").arg(picked));
            QTest::qWait(100);
        }
        QVERIFY2(stored.contains(QStringLiteral("00:31:00")), qPrintable(stored));
        QVERIFY(askWindowToClose(m_display, window.toULong()));
        expectEnd(app, 0);
    }

    // The report window's grid by keyboard alone: the name found by its
    // number in the search box, Tab to the grid, two rows down, Delete, Tab
    // and Space on "yes" in the question: exactly that row of the student
    // is gone from the file.
    void theReportGridWorksByKeyboard() {
        QTemporaryDir dir;
        QVERIFY(!makeData(dir.path(), 0, 300).isEmpty());
        const QString school = QDir(dir.path()).filePath(QStringLiteral("raRUVI.mdb"));
        // A student of the section the window shows at startup with three
        // rows or more, whose number no other one of them holds.
        const QString grade = sqlite(school, "select alsaf from st_sofoof limit 1");
        const QString section = sqlite(
            school, QStringLiteral("select mosalsalf from st_fosool where alsaf = %1 limit 1").arg(grade));
        const QStringList all =
            sqlite(school, QStringLiteral("select numberh from st_student where alsaf = %1 and alfasel = %2")
                               .arg(grade, section))
                .split(u'\n', Qt::SkipEmptyParts);
        QString number;
        for (const QString& n : all) {
            const bool unique =
                std::count_if(all.begin(), all.end(), [&n](const QString& o) { return o.contains(n); }) == 1;
            const int rows =
                sqlite(school, QStringLiteral("select count(*) from st_takhir where numberh = '%1'").arg(n))
                    .toInt();
            if (unique && rows >= 3) {
                number = n;
                break;
            }
        }
        QVERIFY2(!number.isEmpty(), "no student with three rows in the first section");
        const QString rowsQuery =
            QStringLiteral("select rowid from st_takhir where numberh = '%1' order by rowid").arg(number);
        const QStringList before = sqlite(school, rowsQuery).split(u'\n', Qt::SkipEmptyParts);

        QProcess app;
        QString window;
        startToMainWindow(app, dir.path(), window);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(xdotool({"windowfocus", "--sync", window}));
        QVERIFY(handsOn(window).click((3480 + 1695 / 2) / 15, (6720 + 615 / 2) / 15)); // "عرض تأخر طالب"
        const QString report = waitForWindow(QStringLiteral("^عرض تأخير طالب$"));
        QVERIFY2(!report.isEmpty(), "the report window did not appear");
        QVERIFY(xdotool({"windowfocus", "--sync", report}));
        const Hands onReport = handsOn(report, 6120 / 15);
        QVERIFY(onReport.click((9360 + 2775 / 2) / 15, (5025 + 120) / 15)); // the name search
        QVERIFY(onReport.type(number));
        // The name list, the term filter, "عرض", "رجوع", then the grid; its
        // first row is selected as it takes the focus.
        QVERIFY(onReport.keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Down", "Down", "Delete"}));
        const QString question = waitForWindow(QStringLiteral("^حذف سجل$"));
        QVERIFY2(!question.isEmpty(), "no question before the deletion");
        QVERIFY(xdotool({"windowfocus", "--sync", question}));
        QVERIFY(xdotool({"key", "Tab", "space"})); // from "لا" (the default) to "نعم"

        QStringList after;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000) {
            after = sqlite(school, rowsQuery).split(u'\n', Qt::SkipEmptyParts);
            if (after.size() == before.size() - 1) // a read refused while the file is busy is empty
                break;
            QTest::qWait(100);
        }
        QStringList expected = before;
        expected.removeAt(2); // the third row of the grid, in recorded order
        QCOMPARE(after, expected);
        QVERIFY(askWindowToClose(m_display, report.toULong()));
        waited.restart();
        while (windowShown(QStringLiteral("^عرض تأخير طالب$")) && waited.elapsed() < 20000)
            QTest::qWait(100);
        QVERIFY(askWindowToClose(m_display, window.toULong()));
        expectEnd(app, 0);
    }

    // The morning gate as it runs at a school's gate: started with --gate at
    // a faked clock (7:25 on 10 Ramadan 1446, the school day starting at
    // 7:00), numbers typed with Enter as a scanner types them. A number
    // stored once gets one row with the minutes from the clock; a second
    // scan of it, an unknown number and a scan undone with Ctrl+Z leave no
    // row.
    void theGateRecordsScannedNumbersAtTheClock() {
        if (QStandardPaths::findExecutable(QStringLiteral("faketime")).isEmpty())
            QFAIL("faketime is not installed");
        QTemporaryDir dir;
        QVERIFY(!makeData(dir.path(), 0, 0).isEmpty());
        const QString school = QDir(dir.path()).filePath(QStringLiteral("raRUVI.mdb"));
        const QStringList numbers =
            sqlite(school,
                   "select numberh from st_student where numberh not in (select numberh from st_takhir) "
                   "order by numberh limit 3")
                .split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(numbers.size(), 3);
        const QString before = sqlite(school, "select count(*) from st_takhir");

        QProcess app;
        QProcessEnvironment env = environment(true);
        // The clock starts at that time and runs on; the timers of the
        // program keep the real monotonic clock.
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":verify_asan_link_order=0"));
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral("faketime"),
                  {"-f", "@2025-03-10 07:25:00", TARDEL_EXE, "--data-dir", dir.path(), "--gate"});
        QVERIFY(app.waitForStarted());
        const auto stop = qScopeGuard([&app] {
            if (app.state() != QProcess::NotRunning) {
                app.kill();
                app.waitForFinished();
            }
        });
        const QString window = waitForWindow(QStringLiteral("^بوابة الصباح"));
        QVERIFY2(!window.isEmpty(), "the gate did not appear");
        QVERIFY(xdotool({"windowfocus", "--sync", window}));
        auto scan = [&](const QString& text) {
            QVERIFY(xdotool({"type", "--window", window, text}));
            QVERIFY(xdotool({"key", "--window", window, "Return"}));
        };
        auto rowsOf = [&](const QString& number) {
            return sqlite(school,
                          QStringLiteral("select count(*) from st_takhir where numberh = '%1'").arg(number));
        };
        auto waitFor = [&](const QString& number, const QString& count) {
            QElapsedTimer waited;
            waited.start();
            while (rowsOf(number) != count && waited.elapsed() < 20000)
                QTest::qWait(100);
            return rowsOf(number) == count;
        };

        scan(numbers[0]);
        scan(QStringLiteral("999999999"));
        scan(numbers[1]);
        scan(numbers[0]);
        scan(numbers[2]);
        QVERIFY2(waitFor(numbers[2], "1"), "the third scan was not stored");
        QVERIFY(xdotool({"key", "--window", window, "ctrl+z"}));
        QVERIFY2(waitFor(numbers[2], "0"), "Ctrl+Z did not undo the last scan");

        // Each scan is one transaction, done before the next key is read:
        // nothing more arrives.
        QCOMPARE(sqlite(school, "select count(*) from st_takhir"), QString::number(before.toInt() + 2));
        for (const QString& number : {numbers[0], numbers[1]}) {
            const QString row = sqlite(school, QStringLiteral("select mosalsal, date1_y, date1_m, date1_d, "
                                                              "is_accept, late_reson, alsabab, almodah from "
                                                              "st_takhir where numberh = '%1'")
                                                   .arg(number));
            // 25 minutes after 7:00, or 26 when the faked clock passed 7:26
            // while the program started.
            QVERIFY2(row == "1.0|1446|9|10|0|1||1900-01-01 00:25:00" ||
                         row == "1.0|1446|9|10|0|1||1900-01-01 00:26:00",
                     qPrintable(number + u' ' + row));
        }
        QCOMPARE(rowsOf(QStringLiteral("999999999")), QStringLiteral("0"));
        // A student may press close at the gate: it asks first.
        QVERIFY(askWindowToClose(m_display, window.toULong()));
        const QString question = waitForWindow(QStringLiteral("^إغلاق البوابة$"));
        QVERIFY2(!question.isEmpty(), "the gate closed without asking");
        QVERIFY(xdotool({"windowfocus", "--sync", question}));
        QVERIFY(xdotool({"key", "Tab", "space"})); // from "لا" (the default) to "نعم"
        expectEnd(app, 0);
    }

    // A settings file that is no file (a FIFO nobody writes to) gives the
    // defaults: the program starts instead of waiting for ever.
    // A new user: a home with no data folder and no settings. The start
    // window leads, by keyboard only, to a new school made from an
    // Arabic-headed roster and two term dates; the main window then shows
    // its students split for the faked day and one is recorded. The next
    // start opens the same school without asking.
    void aNewUserStartsTheirOwnSchool() {
        QTemporaryDir home;
        const QString roster = home.filePath(QStringLiteral("roster.csv"));
        {
            QFile f(roster);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("\xEF\xBB\xBF"
                    "رقم الطالب,اسم الطالب,الصف,الفصل,جوال ولي الأمر\n"
                    "1001,أحمد محمد علي الزهراني,الأول المتوسط,أ,0501234567\n"
                    "1002,سعد خالد عبدالله القحطاني,الأول المتوسط,أ,\n"
                    "1003,فهد عمر سالم الشهري,الأول المتوسط,ب,\n"
                    "1004,ماجد ناصر حمد العتيبي,الثاني المتوسط,أ,\n");
        }
        QProcessEnvironment env = environment(true);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        const QStringList today{QStringLiteral("--today"), QStringLiteral("2026-12-17")}; // 1448/7/8

        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(TARDEL_EXE), today);
        QVERIFY(app.waitForStarted());
        const QString start = waitForWindow(QStringLiteral("البداية"));
        QVERIFY2(!start.isEmpty(), "no start window");
        QVERIFY(xdotool({"windowfocus", "--sync", start}));
        QVERIFY(xdotool({"key", "--window", start, "Return"})); // "مدرسة جديدة" has the focus
        const QString wizard = waitForWindow(QStringLiteral("^مدرسة جديدة$"));
        QVERIFY2(!wizard.isEmpty(), "no new-school wizard");
        QVERIFY(xdotool({"windowfocus", "--sync", wizard}));
        // As typed: the wizard's first Return, sent to the window as an event
        // of its own, was now and then lost (2 runs in 5), and the roster's
        // path went into the code field; a keyboard's keys never were (0 in 25).
        const Hands hands{this, wizard, 0, true};
        // Name, code; the folder offered is the data folder started on.
        QVERIFY(hands.type(QStringLiteral("Al Amal")));
        QVERIFY(hands.keys({"Tab"}));
        QVERIFY(hands.type(QStringLiteral("301")));
        QVERIFY(hands.keys({"Return"}));
        QVERIFY(hands.type(roster));
        QVERIFY(hands.keys({"Return"}));
        QVERIFY(hands.keys({"Return"})); // the preview: nothing refused
        QVERIFY(hands.type(QStringLiteral("1448/3/1")));
        QVERIFY(hands.keys({"Tab", "Tab"}));
        QVERIFY(hands.type(QStringLiteral("1448/7/15")));
        QVERIFY(hands.keys({"Return"}));

        const QString window = waitForWindow(kMainTitle);
        QVERIFY2(!window.isEmpty(), "the main window did not follow the new school");
        const QString school = home.filePath(QStringLiteral("varo95/m301AREF.mdb"));
        QCOMPARE(sqlite(school, "select count(*) from st_student"), QStringLiteral("4"));
        const Hands clerk = handsOn(window);
        QVERIFY(xdotool({"windowfocus", "--sync", window}));
        QVERIFY(clerk.click((7080 + 2895 / 2) / 15, (930 + 255 / 2) / 15)); // the present list's search box
        QVERIFY(clerk.type(QStringLiteral("1002")));
        QVERIFY(clerk.keys({"Return"}));
        QVERIFY(clerk.click((7200 + 2775 / 2) / 15, (6720 + 615 / 2) / 15)); // "إضافة المحدد إلي المتأخرين"
        QString stored;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 20000 && stored.isEmpty()) {
            stored =
                sqlite(school, "select numberh||' '||date1_y||'/'||date1_m||'/'||date1_d||' '||term||' '||"
                               "week_no from st_takhir");
            QTest::qWait(100);
        }
        QCOMPARE(stored, QStringLiteral("1002 1448/7/8 1.0 18"));
        QVERIFY(askWindowToClose(m_display, window.toULong()));
        expectEnd(app, 0);

        QProcess again;
        again.setProcessEnvironment(env);
        again.setProcessChannelMode(QProcess::ForwardedChannels);
        again.start(QStringLiteral(TARDEL_EXE), today);
        QVERIFY(again.waitForStarted());
        const QString second = waitForWindow(kMainTitle);
        QVERIFY2(!second.isEmpty(), "the second start did not open the school");
        QVERIFY(!windowShown(QStringLiteral("البداية")));
        QVERIFY(askWindowToClose(m_display, second.toULong()));
        expectEnd(again, 0);
    }

    void aSettingsFileThatIsNoFileDoesNotHangStartup() {
        QTemporaryDir home;
        QVERIFY(!makeData(home.filePath("varo95"), 0).isEmpty());
        QVERIFY(QDir().mkpath(home.filePath("config/tardel")));
        QCOMPARE(QProcess::execute(QStringLiteral("mkfifo"), {home.filePath("config/tardel/tardel.ini")}), 0);
        QProcess p;
        QProcessEnvironment env = environment(false);
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("config"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TARDEL_EXE), {"--exit-after-start"});
        const bool ended = p.waitForFinished(30000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        QVERIFY2(ended, "the program hung on the settings file");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    }
};

QTEST_GUILESS_MAIN(TestExecutable)
#include "tst_executable.moc"
