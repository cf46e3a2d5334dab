// A principal's login, which may read the lateness rows but not write them,
// against a clerk's. On the server the logins are real roles; on a file,
// which root may always write, the answer is given to the window.
#include "harness.h"

#include "data/database.h"
#include "data/server_address.h"
#include "lateness/write_access.h"
#include "report/student_report.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QSettings>
#include <QTimer>
#include <unistd.h>

using namespace tardel;
using namespace tardel::test;
using End = main_screen::MainWindow::StartupEnd;

namespace {

const QString kFile = QStringLiteral("raRUVI.mdb");
const QString kRows = QStringLiteral("select numberh, mosalsal, date1_d from st_takhir order by numberh");

// The fixture's server as its administrator.
void asAdmin(Fixture& f, const QString& sql) {
    data::Database::open(data::inSchema(f.location(), QStringLiteral("public")))->execute({sql, {}});
}

// The fixture's school as another login: on the server a role that reads
// every table and, for a clerk, writes st_takhir; on a file the folder itself
// with the window told the answer.
void signInAs(Fixture& f, Harness& h, bool clerk) {
    if (!onServer()) {
        if (!clerk)
            h.mayWriteLateness = [](const QString&) { return false; };
        return;
    }
    const QString role = clerk ? QStringLiteral("ro_clerk") : QStringLiteral("ro_principal");
    asAdmin(f, QStringLiteral("do $$ begin create role %1 login; exception when duplicate_object then null; "
                              "end $$")
                   .arg(role));
    asAdmin(f, QStringLiteral("grant usage on schema public to %1").arg(role));
    asAdmin(f, QStringLiteral("grant select on all tables in schema public to %1").arg(role));
    if (clerk)
        asAdmin(f, QStringLiteral("grant insert, update, delete on public.st_takhir to %1").arg(role));
    QUrl url(f.location());
    url.setUserName(role);
    h.location = url.toString();
}

void schoolWithOneLateStudent(Fixture& f) {
    f.shared({});
    auto w = standardSchool(f);
    w->addLateness({latenessRow(QStringLiteral("S2"), 1, 1446, 3, 10)});
}

} // namespace

class TestReadOnly : public QObject {
    Q_OBJECT

private slots:
    void theWindowFollowsTheLogin_data() {
        QTest::addColumn<bool>("clerk");
        QTest::newRow("principal, reading only") << false;
        QTest::newRow("clerk") << true;
    }
    // The principal's window has no recording, clearing, gate or roster
    // update, and says why in one line; a press does nothing and shows no
    // error. The clerk's window is as it always was.
    void theWindowFollowsTheLogin() {
        QFETCH(bool, clerk);
        Fixture f;
        schoolWithOneLateStudent(f);
        Harness h(f);
        signInAs(f, h, clerk);
        QCOMPARE(h.start(), End::Complete);
        QCOMPARE(h.w->readOnly(), !clerk);
        QCOMPARE(h.items("List5"), QStringList{kKhalid});
        h.check("List7", 0);
        h.check("List5", 0);
        QCOMPARE(h.get<QPushButton>("Command1")->isEnabled(), clerk);
        QCOMPARE(h.get<QPushButton>("Command2")->isEnabled(), clerk);
        QCOMPARE(h.get<QPushButton>("rosterUpdate")->isEnabled(), clerk);
        QCOMPARE(h.w->findChild<QAction*>("gateAction")->isEnabled(), clerk);
        QVERIFY(h.w->findChild<QAction*>("summaryAction")->isEnabled());
        QCOMPARE(!h.get<QLabel>("readOnlyNote")->isHidden(), !clerk);
        QCOMPARE(h.w->windowTitle().contains(lateness::kReadOnlyNote), !clerk);
        QCOMPARE(h.get<QLabel>("readOnlyNote")->text(), lateness::kReadOnlyNote);

        // The buttons pressed, and the Enter of the arrival field, which
        // goes on to recording.
        const QByteArray before = f.snapshot(kFile);
        h.get<QPushButton>("Command1")->click();
        if (!clerk) {
            QVERIFY(h.fake.messages.isEmpty());
            QCOMPARE(f.snapshot(kFile), before);
            QCOMPARE(h.items("List5"), QStringList{kKhalid});
        } else {
            QVERIFY2(h.fake.messages.isEmpty(), qPrintable(h.fake.messages.join(u'\n')));
            QCOMPARE(h.items("List5").size(), 2);
        }
    }

    void theReportFollowsTheLogin_data() {
        QTest::addColumn<bool>("clerk");
        QTest::newRow("principal, reading only") << false;
        QTest::newRow("clerk") << true;
    }
    // The report opened from the window reads the rows either way; only the
    // clerk may correct or delete one.
    void theReportFollowsTheLogin() {
        QFETCH(bool, clerk);
        Fixture f;
        schoolWithOneLateStudent(f);
        Harness h(f);
        signInAs(f, h, clerk);
        QCOMPARE(h.start(), End::Complete);
        h.list("List5")->setCurrentRow(0);
        bool editable = !clerk, deletable = !clerk, readOnly = clerk;
        QString firstDate;
        QTimer::singleShot(0, h.w.get(), [&] {
            auto* form = qobject_cast<report::StudentReportDialog*>(QApplication::activeModalWidget());
            if (!form)
                return;
            firstDate = form->cellText(report::StudentReportDialog::Date, 0);
            readOnly = form->readOnly();
            editable = form->findChild<QAction*>("editRow")->isEnabled();
            deletable = form->findChild<QAction*>("deleteRow")->isEnabled();
            form->selectRow(0);
            form->deleteSelectedRow(); // the clerk answers yes
            form->reject();
        });
        h.get<QPushButton>("Command5")->click();
        QCOMPARE(firstDate, QStringLiteral("1446/3/10"));
        QCOMPARE(readOnly, !clerk);
        QCOMPARE(editable, clerk);
        QCOMPARE(deletable, clerk);
        QCOMPARE(f.dump(kFile, QStringLiteral("select count(*) from st_takhir")),
                 clerk ? QStringLiteral("0") : QStringLiteral("1"));
        QVERIFY2(h.fake.messages.isEmpty(), qPrintable(h.fake.messages.join(u'\n')));
    }

    // Privileges taken away while the window is open: the recording is
    // refused in one Arabic sentence, and nothing of it is stored.
    void aWriteRefusedByTheServerSaysSoOnce() {
        if (!onServer())
            QSKIP("privileges are the server's");
        Fixture f;
        schoolWithOneLateStudent(f);
        Harness h(f);
        signInAs(f, h, true);
        QCOMPARE(h.start(), End::Complete);
        asAdmin(f, QStringLiteral("revoke insert, update, delete on public.st_takhir from ro_clerk"));
        const QByteArray before = f.snapshot(kFile);
        h.check("List7", 0);
        h.get<QPushButton>("Command1")->click();
        QCOMPARE(h.fake.messages.size(), 1);
        QVERIFY2(h.fake.messages.front().contains(QStringLiteral("فلم يُحفظ شيء")),
                 qPrintable(h.fake.messages.front()));
        QCOMPARE(f.snapshot(kFile), before);
    }

    // A file the user may not write, in a folder he may not write: asked of
    // the file itself. Root may write any file, so the check is seen only
    // as another user.
    void aFileThatCannotBeWrittenIsForReadingOnly() {
        if (onServer())
            QSKIP("a file's permissions");
        Fixture f;
        schoolWithOneLateStudent(f);
        QVERIFY(lateness::mayWriteLatenessAt(f.location(kFile)));
        if (::geteuid() == 0)
            QSKIP("root may write every file");
        QFile::setPermissions(f.location(kFile), QFile::ReadOwner | QFile::ReadGroup);
        QFile::setPermissions(f.dir(), QFile::ReadOwner | QFile::ExeOwner);
        const bool mayWrite = lateness::mayWriteLatenessAt(f.location(kFile));
        QFile::setPermissions(f.dir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!mayWrite);
    }

    void theClerksNameIsCheckedAndKept_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");    // in the settings; empty: nothing kept
        QTest::addColumn<QString>("refusal"); // a part of the box's sentence
        QTest::newRow("a name") << QStringLiteral("  سارة\tالعتيبي ") << QStringLiteral("سارة العتيبي")
                                << QString();
        QTest::newRow("blanks only") << QStringLiteral("   ") << QString() << QStringLiteral("فارغ");
        QTest::newRow("too long") << QString(101, u'س') << QString() << QStringLiteral("أطول من 100");
    }
    // "اسم الموظف…": a name the checks refuse is said in the error box and
    // not kept; a good one is kept in the settings and sent from now on.
    void theClerksNameIsCheckedAndKept() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, refusal);
        Fixture f;
        schoolWithOneLateStudent(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        const QString before = lateness::clerkName();
        QTimer::singleShot(0, h.w.get(), [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->findChild<QLineEdit*>("clerkName")->setText(typed);
            dialog->accept();
        });
        h.w->findChild<QAction*>("clerkNameAction")->trigger();
        const QSettings settings(h.offsetDir.filePath("tardel.ini"), QSettings::IniFormat);
        if (refusal.isEmpty()) {
            QVERIFY2(h.fake.messages.isEmpty(), qPrintable(h.fake.messages.join(u'\n')));
            QCOMPARE(settings.value(QStringLiteral("clerk/name")).toString(), kept);
            QCOMPARE(lateness::clerkName(), kept);
        } else {
            QCOMPARE(h.fake.messages.size(), 1);
            QVERIFY2(h.fake.messages.front().contains(refusal), qPrintable(h.fake.messages.front()));
            QVERIFY(!settings.contains(QStringLiteral("clerk/name")));
            QCOMPARE(lateness::clerkName(), before);
        }
    }
};

QTEST_MAIN(TestReadOnly)
#include "tst_read_only.moc"
