// The first start: what a data folder holds, the demo school made beside
// nothing, and the start window and new-school wizard driven through their
// controls, each leaving the choice in the settings or nothing at all.
#include "fake_platform.h"
#include "platform/settings.h"
#include "school_setup/first_run.h"
#include "school_setup/new_school.h"
#include "start_window/new_school_wizard.h"
#include "start_window/start_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace tardel;
using namespace tardel::school_setup;
using start_window::NewSchoolWizard;
using start_window::StartChoice;
using start_window::StartWindow;

namespace {

QStringList entries(const QString& dir) {
    QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A query's first value on a SQLite file.
QVariant firstValue(const QString& file, const QString& sql) {
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                value = q.value(0);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return value;
}

const char kRoster[] = "رقم الطالب,اسم الطالب,الصف,الفصل\n"
                       "501,عبدالله سعد فهد العمري,الأول المتوسط,أ\n"
                       "502,تركي ماجد علي الحربي,الأول المتوسط,ب\n"
                       "503,,الثاني المتوسط,أ\n";

} // namespace

class TestStartWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    test::FakePlatform m_platform;

    platform::Environment environment(const QString& dataDir) {
        platform::Environment env;
        env.dataDir = dataDir;
        env.offsetDir = m_dir.path();
        env.settingsFile = m_dir.filePath(QStringLiteral("tardel.ini"));
        env.today = [] { return QDate(2026, 12, 17); };
        env.platform = &m_platform;
        return env;
    }

    // Clicks a button of the start window once the event loop runs the
    // window (the wizard and the window are modal).
    static QPushButton* button(const QWidget* window, const char* name) {
        return window->findChild<QPushButton*>(QLatin1String(name));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QStandardPaths::setTestModeEnabled(true);
    }

    void init() {
        m_platform = test::FakePlatform();
        QFile::remove(m_dir.filePath(QStringLiteral("tardel.ini")));
    }

    void whatAFolderHolds_data() {
        QTest::addColumn<QStringList>("files"); // name=content, "dir" alone for a folder
        QTest::addColumn<int>("expected");
        const QByteArray sqlite("SQLite format 3\0", 16);
        QTest::newRow("no folder") << QStringList{} << int(FolderContents::NothingYet);
        QTest::newRow("empty folder")
            << QStringList{QStringLiteral("dir")} << int(FolderContents::NothingYet);
        QTest::newRow("other files only") << QStringList{QStringLiteral("dir"), QStringLiteral("notes.txt=x")}
                                          << int(FolderContents::NothingYet);
        QTest::newRow("stand-in shared file")
            << QStringList{QStringLiteral("dir"), QStringLiteral("ZIZ3.mdb=") + QString::fromLatin1(sqlite)}
            << int(FolderContents::StandInSchool);
        QTest::newRow("genuine shared file")
            << QStringList{QStringLiteral("dir"), QStringLiteral("ZIZ3.mdb=genuine")}
            << int(FolderContents::GenuineSchool);
        QTest::newRow("school file without shared file")
            << QStringList{QStringLiteral("dir"), QStringLiteral("m114AREF.mdb=x")}
            << int(FolderContents::Broken);
        QTest::newRow("shared file of noise")
            << QStringList{QStringLiteral("dir"), QStringLiteral("ZIZ3.mdb=noise noise noise")}
            << int(FolderContents::Broken);
        QTest::newRow("empty shared file")
            << QStringList{QStringLiteral("dir"), QStringLiteral("ZIZ3.mdb=")} << int(FolderContents::Broken);
    }
    void whatAFolderHolds() {
        QFETCH(QStringList, files);
        QFETCH(int, expected);
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("data"));
        for (const QString& f : files) {
            if (f == u"dir") {
                QVERIFY(QDir().mkdir(folder));
                continue;
            }
            QByteArray content = f.section(u'=', 1).toLatin1();
            if (content == "genuine") {
                // A Jet 4 header: the version byte at 0x14 is 1.
                content = QByteArray(2048, '\0');
                content.replace(4, 15, "Standard Jet DB");
                content[0x14] = 1;
            }
            writeFile(QDir(folder).filePath(f.section(u'=', 0, 0)), content);
        }
        QCOMPARE(int(folderContents(folder)), expected);
    }

    // The demo school is made once in a folder of its own, and never over
    // anything else.
    void theDemoSchoolIsMadeOnlyWhereNothingIs() {
        QTemporaryDir parent;
        const QString demo = parent.filePath(QStringLiteral("demo"));
        makeDemoSchool(demo, QDate(2026, 12, 17));
        QCOMPARE(folderContents(demo), FolderContents::StandInSchool);
        QVERIFY(firstValue(QDir(demo).filePath(QStringLiteral("m114AREF.mdb")),
                           QStringLiteral("select count(*) from st_student"))
                    .toInt() > 0);
        const QDateTime made = QFileInfo(QDir(demo).filePath(QStringLiteral("ZIZ3.mdb"))).lastModified();
        makeDemoSchool(demo, QDate(2026, 12, 18)); // there already: left as it is
        QCOMPARE(QFileInfo(QDir(demo).filePath(QStringLiteral("ZIZ3.mdb"))).lastModified(), made);

        const QString taken = parent.filePath(QStringLiteral("taken"));
        QVERIFY(QDir().mkdir(taken));
        writeFile(QDir(taken).filePath(QStringLiteral("letter.txt")), "keep");
        QVERIFY_THROWS_EXCEPTION(SetupError, makeDemoSchool(taken, QDate(2026, 12, 17)));
        QCOMPARE(entries(taken), QStringList{QStringLiteral("letter.txt")});
        // Nothing half-made beside them.
        QCOMPARE(entries(parent.path()), (QStringList{QStringLiteral("demo"), QStringLiteral("taken")}));
    }

    // A new school through the wizard's four pages: a refused row stops the
    // preview until the clerk ticks going on without it; the school is
    // written only at the end, and the start window keeps the folder.
    void theWizardMakesTheSchoolAndTheChoiceIsKept() {
        QTemporaryDir parent;
        const QString data = parent.filePath(QStringLiteral("varo95"));
        const QString roster = parent.filePath(QStringLiteral("roster.csv"));
        writeFile(roster, kRoster);
        StartWindow start(environment(data));
        bool wizardSeen = false;
        QTimer::singleShot(0, this, [&] {
            auto* wizard = start.findChild<NewSchoolWizard*>();
            QVERIFY(wizard);
            // A failed check returns early: the wizard must still end.
            const auto close = qScopeGuard([wizard] {
                if (wizard->isVisible())
                    wizard->reject();
            });
            wizardSeen = true;
            wizard->findChild<QLineEdit*>(QStringLiteral("schoolName"))
                ->setText(QStringLiteral("متوسطة النور"));
            wizard->findChild<QLineEdit*>(QStringLiteral("schoolCode"))->setText(QStringLiteral("٣٠٢"));
            QCOMPARE(wizard->findChild<QLineEdit*>(QStringLiteral("schoolFolder"))->text(), data);
            wizard->next();
            QCOMPARE(wizard->currentId(), int(NewSchoolWizard::RosterStep));
            wizard->findChild<QLineEdit*>(QStringLiteral("rosterFile"))->setText(roster);
            wizard->next();
            QCOMPARE(wizard->currentId(), int(NewSchoolWizard::PreviewStep));
            auto* going = wizard->findChild<QCheckBox*>(QStringLiteral("withoutRefused"));
            QVERIFY(going->isVisibleTo(wizard));
            wizard->next(); // refused row, not ticked: stays
            QCOMPARE(wizard->currentId(), int(NewSchoolWizard::PreviewStep));
            QVERIFY(!QFileInfo::exists(data));
            going->setChecked(true);
            wizard->next();
            QCOMPARE(wizard->currentId(), int(NewSchoolWizard::CalendarStep));
            wizard->findChild<QLineEdit*>(QStringLiteral("term1Start"))->setText(QStringLiteral("1448/3/1"));
            wizard->findChild<QLineEdit*>(QStringLiteral("term2Start"))->setText(QStringLiteral("1448/4/1"));
            QVERIFY(!wizard->validateCurrentPage()); // the second term starts inside the first
            QVERIFY(!QFileInfo::exists(data));
            wizard->findChild<QLineEdit*>(QStringLiteral("term2Start"))->setText(QStringLiteral("1448/7/15"));
            wizard->accept();
        });
        button(&start, "newSchool")->click();
        QVERIFY(wizardSeen);
        QVERIFY(start.choice());
        QCOMPARE(start.choice()->kind, StartChoice::Kind::DataFolder);
        QCOMPARE(start.choice()->location, data);
        QCOMPARE(platform::chosenDataDir(environment(data).settingsFile), data);
        QCOMPARE(folderContents(data), FolderContents::StandInSchool);
        const QString schoolFile = QDir(data).filePath(QStringLiteral("m302AREF.mdb"));
        QCOMPARE(firstValue(schoolFile, QStringLiteral("select count(*) from st_student")).toInt(), 2);
        QCOMPARE(firstValue(schoolFile, QStringLiteral("select count(*) from week_code")).toInt(), 36);
        QCOMPARE(firstValue(QDir(data).filePath(QStringLiteral("ZIZ3.mdb")),
                            QStringLiteral("select mar1 from MAR1"))
                     .toString(),
                 QStringLiteral("متوسطة النور"));
        QVERIFY(m_platform.messages.isEmpty());
    }

    // The wizard given up on the way writes nothing and chooses nothing.
    void aWizardGivenUpLeavesNothing() {
        QTemporaryDir parent;
        const QString data = parent.filePath(QStringLiteral("varo95"));
        StartWindow start(environment(data));
        QTimer::singleShot(0, this, [&] {
            auto* wizard = start.findChild<NewSchoolWizard*>();
            QVERIFY(wizard);
            const auto close = qScopeGuard([wizard] {
                if (wizard->isVisible())
                    wizard->reject();
            });
            wizard->findChild<QLineEdit*>(QStringLiteral("schoolName"))->setText(QStringLiteral("x"));
            wizard->findChild<QLineEdit*>(QStringLiteral("schoolCode"))->setText(QStringLiteral("../1"));
            wizard->next(); // a code that could name a path: refused on its page
            QCOMPARE(wizard->currentId(), int(NewSchoolWizard::SchoolStep));
            QVERIFY(
                !wizard->currentPage()->findChild<QLabel*>(QStringLiteral("pageError"))->text().isEmpty());
        });
        button(&start, "newSchool")->click();
        QVERIFY(!start.choice());
        QVERIFY(!QFileInfo::exists(data));
        QVERIFY(platform::chosenDataDir(environment(data).settingsFile).isEmpty());
    }

    // Another folder: one holding a school is chosen; one holding nothing,
    // and the administration system's genuine file that cannot be copied,
    // are refused in Arabic, with nothing made and nothing chosen.
    void anotherFolderIsOpenedOrRefused_data() {
        QTest::addColumn<QString>("shared"); // what ZIZ3.mdb is: "", "stand-in", a sample's name
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("said");
        QTest::newRow("a school") << QStringLiteral("stand-in") << true << QString();
        QTest::newRow("nothing") << QString() << false << QStringLiteral("لا يوجد في المجلد");
        QTest::newRow("genuine without the school's tables")
            << QStringLiteral("nwind.mdb") << false << QStringLiteral("MAR1");
    }
    void anotherFolderIsOpenedOrRefused() {
        QFETCH(QString, shared);
        QFETCH(bool, chosen);
        QFETCH(QString, said);
        QTemporaryDir parent;
        const QString other = parent.filePath(QStringLiteral("office"));
        QVERIFY(QDir().mkdir(other));
        if (shared == u"stand-in") {
            makeDemoSchool(other + QStringLiteral("-made"), QDate(2026, 12, 17));
            QVERIFY(QDir().rmdir(other));
            QVERIFY(QDir().rename(other + QStringLiteral("-made"), other));
        } else if (!shared.isEmpty()) {
            const QString sample = QStringLiteral(JET_SAMPLES_DIR "/") + shared;
            if (!QFileInfo::exists(sample))
                QFAIL(qPrintable(QStringLiteral("the genuine sample files are missing: ") + sample));
            QVERIFY(QFile::copy(sample, QDir(other).filePath(QStringLiteral("ZIZ3.mdb"))));
        }
        const QStringList before = entries(other);
        StartWindow start(environment(parent.filePath(QStringLiteral("varo95"))));
        start.setFolderPicker([&](QWidget*, const QString&, const QString&) { return other; });
        const QStringList ownBefore = entries(ownFoldersPlace());
        start.openAnotherFolder();
        QCOMPARE(bool(start.choice()), chosen);
        if (chosen) {
            QCOMPARE(start.choice()->location, other);
            QCOMPARE(platform::chosenDataDir(environment(other).settingsFile), other);
            QVERIFY(m_platform.messages.isEmpty());
        } else {
            QCOMPARE(m_platform.messages.size(), 1);
            QVERIFY2(m_platform.messages.first().contains(said), qPrintable(m_platform.messages.first()));
            QVERIFY(platform::chosenDataDir(environment(other).settingsFile).isEmpty());
        }
        QCOMPARE(entries(other), before);
        QCOMPARE(entries(ownFoldersPlace()), ownBefore); // no copy left behind
    }

    // The server's address goes through the address rules before anything
    // is tried; a refused address chooses nothing.
    void aServerAddressIsCheckedFirst() {
        StartWindow start(environment(m_dir.filePath(QStringLiteral("varo95"))));
        auto* field = start.findChild<QLineEdit*>(QStringLiteral("serverAddress"));
        field->setText(QStringLiteral("postgresql://clerk:secret@localhost/school"));
        button(&start, "connectServer")->click();
        QVERIFY(!start.choice());
        QCOMPARE(m_platform.messages.size(), 1);
        QVERIFY(!m_platform.messages.first().contains(QStringLiteral("secret")));
        QVERIFY(platform::serverFromSettings(environment(QString()).settingsFile).isEmpty());
        field->clear();
        button(&start, "connectServer")->click();
        QCOMPARE(m_platform.messages.size(), 2);
        QVERIFY(!start.choice());
    }
};

QTEST_MAIN(TestStartWindow)
#include "tst_start_window.moc"
