/*
 * Checks how the program works out its module folder and what it reports when a module or its
 * entry can't be had. The path rule is tested on plain strings, so those cases need no such
 * folders on disk. The later tests use the folder of the running test and need the two built
 * modules in it.
 */
#include "modules/program_modules.h"
#include "notices/transfers.h"
#include "workbooks/workbooks.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using tardel::modules::moduleFolderFor;

class TestProgramModules : public QObject {
    Q_OBJECT

private slots:
    void folderFollowsTheProgram_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("folder");
        // The program lies outside the build folder given, so its own place decides:
        // /usr/bin/tardel loses bin/tardel, and /usr gains lib/tardel/modules.
        QTest::newRow("installed under /usr") << "/usr/bin/tardel"
                                              << "/home/clerk/tardel/build/release"
                                              << "/usr/lib/tardel/modules";
        // With an empty build folder the same rule as for /usr must apply; an empty prefix must
        // not count as matching every path.
        QTest::newRow("installed under /opt") << "/opt/tardel/bin/tardel"
                                              << ""
                                              << "/opt/tardel/lib/tardel/modules";
        QTest::newRow("the build's program") << "/b/release/src/app/tardel"
                                             << "/b/release"
                                             << "/b/release/lib/tardel/modules";
        QTest::newRow("a test of the build") << "/b/release/tests/notices/tst_notices"
                                             << "/b/release"
                                             << "/b/release/lib/tardel/modules";
        // The result is compared as text, so a doubled slash before lib would fail here.
        QTest::newRow("a trailing slash on the build") << "/b/release/src/app/tardel"
                                                       << "/b/release/"
                                                       << "/b/release/lib/tardel/modules";
        // A neighbouring folder whose name only starts like the build's is
        // not the build.
        QTest::newRow("a folder beside the build") << "/b/release2/bin/tardel"
                                                   << "/b/release"
                                                   << "/b/release2/lib/tardel/modules";
    }
    void folderFollowsTheProgram() {
        QFETCH(QString, program);
        QFETCH(QString, build);
        QFETCH(QString, folder);
        QCOMPARE(moduleFolderFor(program, build), folder);
    }

    // The running test lies in the build, so its modules are the build's.
    void theBuildsModulesAreFound() {
        const QString folder = tardel::modules::moduleFolder();
        QVERIFY2(QFileInfo(folder + QStringLiteral("/tardel-senders.so")).isFile(), qPrintable(folder));
        QVERIFY2(QFileInfo(folder + QStringLiteral("/tardel-workbooks.so")).isFile(), qPrintable(folder));
        QString problem;
        // Both calls share one string, and a failed QVERIFY leaves the test at once, so the
        // emptiness check below runs only after both have succeeded.
        QVERIFY(tardel::notices::transfers(&problem));
        QVERIFY(tardel::workbooks::workbooks(&problem));
        QVERIFY(problem.isEmpty());
    }

    void aMissingModuleIsNamed() {
        const auto found = tardel::modules::moduleEntry(QStringLiteral("tardel-none"), "entry");
        QVERIFY(!found.entry);
        // The message must hold the full path looked for, and the Arabic below tells the user to
        // reinstall the program.
        QVERIFY2(found.problem.contains(tardel::modules::moduleFolder() + QStringLiteral("/tardel-none.so")),
                 qPrintable(found.problem));
        QVERIFY(found.problem.contains(QStringLiteral("أعد تثبيت البرنامج")));
    }

    void aModuleWithoutTheEntryIsRefused() {
        // This module's file exists, as checked above, so the refusal comes from the entry name;
        // its message says the module is not of this program's release.
        const auto found =
            tardel::modules::moduleEntry(QStringLiteral("tardel-senders"), "tardel_transfers_0");
        QVERIFY(!found.entry);
        QVERIFY2(found.problem.contains(QStringLiteral("ليس من إصدار البرنامج هذا")),
                 qPrintable(found.problem));
    }
};

QTEST_GUILESS_MAIN(TestProgramModules)
#include "tst_program_modules.moc"
