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
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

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
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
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
        env.insert(QStringLiteral("LSAN_OPTIONS"),
                   (lsan.isEmpty() ? QString() : lsan + u':') + QStringLiteral("suppressions=" LSAN_SUPPRESSIONS));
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
            return std::nullopt;
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The first visible window with that title, waiting for it.
    QString waitForWindow(const QString& title) const {
        return xdotool({"search", "--sync", "--onlyvisible", "--name", title}).value_or(QString()).section(u'\n', 0, 0);
    }

    bool windowShown(const QString& title) const {
        return !xdotool({"search", "--onlyvisible", "--name", title}, 5000).value_or(QString()).isEmpty();
    }

    static QString makeData(QTemporaryDir& dir, int schools) {
        QProcess gen;
        gen.start(QStringLiteral(SAMPLE_DATA_EXE),
                  {"--out", dir.path(), "--schools", QString::number(schools), "--students", "60",
                   "--lateness-rows", "300", "--seed", "3"});
        if (!gen.waitForFinished(60000) || gen.exitCode() != 0)
            return {};
        return dir.path();
    }

    void startProgram(QProcess& app, const QString& dataDir) {
        app.setProcessEnvironment(environment(true));
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QStringLiteral(TARDEL_EXE), {"--data-dir", dataDir});
        QVERIFY(app.waitForStarted());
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
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(), "xdotool is not installed");
        // A display number of the server's own choice, told on its output.
        m_xserver.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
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
            QVERIFY2(out.contains(option == u"--help" ? QStringLiteral("--data-dir") : QStringLiteral("tardel")),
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
        const QList<QStringList> runs = {
            {"export", "late-list", "--date", today, "--school", "114", "--format", "pdf", "--out", out.filePath("a.pdf")},
            {"export", "late-list", "--date", today, "--school", "114", "--grade", "1", "--format", "xlsx", "--out",
             out.filePath("b.xlsx")},
            {"export", "late-list", "--date", today, "--school", "115", "--grade", "1", "--section", "1", "--format",
             "csv", "--out", out.filePath("c.csv")},
            {"export", "summary", "--school", "114", "--term", "both", "--format", "xlsx", "--out", out.filePath("d.xlsx")},
            {"export", "summary", "--school", "114", "--grade", "1", "--from", "1448/1/1", "--to", "1448/7/7", "--format",
             "csv", "--out", out.filePath("e.csv")},
            {"export", "notices", "--school", "114", "--level", "1", "--term", "1", "--out", out.filePath("f.pdf")},
        };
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

    void exportFailuresAreSaidInArabic_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        QTest::newRow("month 13") << QStringList{"export", "late-list", "--date", "1448/13/7", "--format", "pdf", "--out", "OUT"}
                                  << QStringLiteral("الشهر");
        QTest::newRow("folder missing")
            << QStringList{"export", "late-list", "--date", "1448/7/7", "--school", "114", "--format", "csv", "--out",
                           "MISSING"}
            << QStringLiteral("تعذر حفظ الملف");
        QTest::newRow("no such student") << QStringList{"export", "student", "--number", "x'1", "--school", "114",
                                                        "--format", "csv", "--out", "OUT"}
                                         << QStringLiteral("لا يوجد طالب");
        QTest::newRow("range ends before it starts")
            << QStringList{"export", "summary", "--from", "1448/7/1", "--to", "1448/6/30", "--format", "csv", "--out", "OUT"}
            << QStringLiteral("تاريخ النهاية");
        QTest::newRow("no such day") << QStringList{"export", "summary", "--from", "1448/2/31", "--to", "1448/6/30",
                                                    "--format", "csv", "--out", "OUT"}
                                     << QStringLiteral("تاريخ البداية");
        QTest::newRow("no period") << QStringList{"export", "summary", "--format", "csv", "--out", "OUT"}
                                   << QStringLiteral("الفترة");
        QTest::newRow("notices need a level")
            << QStringList{"export", "notices", "--term", "1", "--out", "OUT"} << QStringLiteral("المستوى");
        QTest::newRow("notices are pages") << QStringList{"export", "notices", "--level", "1", "--term", "1", "--format",
                                                          "csv", "--out", "OUT"}
                                           << QStringLiteral("PDF");
        QTest::newRow("unsafe school code") << QStringList{"export", "late-list", "--date", "1448/7/7", "--school", "../x",
                                                           "--format", "csv", "--out", "OUT"}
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
        QVERIFY(xdotool({"mousemove", "--window", window, QString::number(kExitX), QString::number(exitY), "click", "1"}));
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
};

QTEST_GUILESS_MAIN(TestExecutable)
#include "tst_executable.moc"
