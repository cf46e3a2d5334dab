// Who recorded, corrected and deleted a student's rows, as the clerk reads
// it: the texts of the record in a school file the program made (written
// through the program's own writes), the report window's "سجل التعديلات" with
// the deleted rows struck through, and "tardel export changes" as a
// separate process.
#include "change_log/changes_window.h"
#include "data/audit.h"
#include "data/database.h"
#include "data/lateness_writes.h"
#include "data/school_files.h"
#include "fake_platform.h"
#include "fixture.h"
#include "lateness/row_history.h"
#include "report/row_history_dialog.h"
#include "report/student_report.h"
#include "school.h"
#include "school_setup/new_school.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSysInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace tardel;

namespace {

// Builds two school files in a temporary folder, one that keeps a change record and one stripped
// of it, then reads the changes back through the lateness history, the report window, the change
// window and a separate tardel process. initTestCase makes the writes to the recorded school, and
// the other slots just read it, so the counts they expect hold in every order. A new write to that
// school would shift these counts. Two kinds of date meet here: the rows lie on fixed days of
// 1447/3, while the changes carry the real time at which the test ran.
const QString kAhmad = QStringLiteral("11");
const QString kKhalid = QStringLiteral("12");

// The roster goes through the same CSV reader functions as an import, header line included. The
// numbers 11 and 12 must stay equal to kAhmad and kKhalid, since the lateness rows are written and
// looked up by them.
school_setup::NewSchool smallSchool() {
    school_setup::NewSchool school;
    school.name = QStringLiteral("متوسطة السجل");
    school.code = QStringLiteral("302");
    auto rows = school_setup::csvRows(QStringLiteral("رقم الطالب,اسم الطالب,الصف,الفصل\n"
                                                     "11,أحمد علي سعد الغامدي,الأول المتوسط,أ\n"
                                                     "12,خالد فهد,الأول المتوسط,ب\n")
                                          .toUtf8());
    school.roster = school_setup::readRoster(*rows);
    return school;
}

// Reads a row afresh in the form that correcting and deleting take: the rowid first, then the
// remaining columns in table order, split off by mid(1). The match is on student and day of the
// month, not on month or year, so a student may have one row per day number in the fixtures. A row
// must exist, because front() of an empty result is undefined.
data::SeenRow seenRowOn(const QString& path, const QString& number, int day) {
    auto db = data::Database::open(path);
    const auto rows = db->queryRows(
        {QStringLiteral("select rowid, * from st_takhir where numberh = ? and date1_d = %1").arg(day),
         {number}});
    return {rows.front().front().toLongLong(), rows.front().mid(1)};
}

using Run = test::ProgramRun;

// TARDEL_EXE has to be a string literal given by the build, since QStringLiteral takes nothing
// else. The last argument gives these runs a configuration name of their own.
Run runTardel(const QStringList& arguments) {
    return test::runProgram(QStringLiteral(TARDEL_EXE), arguments,
                            QStringLiteral("tardel-row-history-config"));
}

// Today as the command line takes it, in Hijri text. It serves as the period of the exports, which
// goes by the day a change was made and not by the 1447/3 date of the row.
QString today() {
    return dates::HijriCalendar::labelText(dates::HijriCalendar::fromDate(QDate::currentDate()));
}

} // namespace

// Qt Test runs initTestCase before the other slots, and they rely on the two schools it leaves
// behind.
class TestRowHistory : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Each school is held twice: the folder for the command's --data-dir and the window
    // environment, and the database path for the calls made in this process.
    QString m_dataDir, m_school, m_bareDir, m_bare;

private slots:
    // Ahmad's two rows and Khalid's one are recorded by one clerk; another
    // corrects Ahmad's second row and deletes his first, which renumbers
    // the second.
    void initTestCase() {
        m_dataDir = m_dir.filePath(QStringLiteral("varo95"));
        school_setup::makeSchool(m_dataDir, smallSchool());
        m_school = data::schoolDbPath(m_dataDir, QStringLiteral("302"));
        // The name is set for the process and not passed to the writes, so each write is recorded
        // under the name set last before it. Moving a write across one of these calls changes the
        // "who" that the later tests expect.
        data::setClerkName(QStringLiteral("موظف أ"));
        QVERIFY(data::recordLatenessAt(m_school, {kAhmad, kKhalid}, test::unexcusedEntryOn(5)).isEmpty());
        QVERIFY(data::recordLatenessAt(m_school, {kAhmad}, test::unexcusedEntryOn(6)).isEmpty());
        data::setClerkName(QStringLiteral("موظف ب"));
        // The values come back in the story of the row: 00:25 of the duration as "0:25", excuse 1
        // as "نعم" and the reason as its text. The late type adds no part to that story.
        data::LatenessCorrection correction;
        correction.lateType = 1;
        correction.excuse = 1;
        correction.reason = QStringLiteral("زحام");
        correction.duration = QStringLiteral("1900-01-01 00:25:00");
        data::correctLatenessRowAt(m_school, seenRowOn(m_school, kAhmad, 6), correction);
        // The deletion comes last, so the change lists end in a correction followed by a deletion.
        // Each row is read immediately before its own write, because a row read earlier might no
        // longer match the file.
        data::deleteLatenessRowAt(m_school, seenRowOn(m_school, kAhmad, 5));

        // A school whose file keeps no record.
        m_bareDir = m_dir.filePath(QStringLiteral("bare"));
        school_setup::makeSchool(m_bareDir, smallSchool());
        m_bare = data::schoolDbPath(m_bareDir, QStringLiteral("302"));
        // Taken away outside the program, as an administrator would.
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_bare).constData(), &db), SQLITE_OK);
        // The three triggers go as well as the table, since a school that loses the table alone
        // counts as half installed, not as one without a record. There is no IF EXISTS, so a
        // renamed trigger makes rc an error and stops the test here.
        const int rc = sqlite3_exec(db,
                                    "DROP TRIGGER tardel_audit_insert; DROP TRIGGER tardel_audit_update; "
                                    "DROP TRIGGER tardel_audit_delete; DROP TABLE tardel_audit_log",
                                    nullptr, nullptr, nullptr);
        // Closed before rc is checked, because a failing QCOMPARE returns from the function and
        // would leave the file open.
        sqlite3_close(db);
        QCOMPARE(rc, SQLITE_OK);
        // Makes sure that the later tests of a school without a record start from that very state.
        QCOMPARE(data::auditState(m_bare), data::AuditState::None);
    }

    void rowStory_data() {
        // The index into the events of the row, oldest first: 0 is the recording, 1 the
        // correction.
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("what");
        QTest::newRow("recorded") << 0 << "موظف أ"
                                  << "تسجيل";
        // Each changed field reads as old value, arrow, new value. The dash stands for a field
        // that held nothing to show before the correction.
        QTest::newRow("corrected") << 1 << "موظف ب"
                                   << "المدة: 0:10 → 0:25؛ العذر مقبول: — → نعم؛ السبب: — → زحام";
    }
    // The living row's story: the renumbering that followed the deletion
    // is no event of it.
    void rowStory() {
        QFETCH(int, event);
        QFETCH(QString, who);
        QFETCH(QString, what);
        const lateness::StudentHistory history = lateness::studentHistoryAt(m_school, kAhmad);
        QVERIFY(history.keeping.kept());
        QVERIFY(history.keeping.sentence.isEmpty());
        // Two recordings, one correction and one deletion make four. Khalid's recording is not
        // among them, and the renumbering after the deletion would show up here as a fifth.
        QCOMPARE(history.events.size(), size_t(4));
        const lateness::RowStory* story = history.rowOn(QStringLiteral("1447/3/6"));
        QVERIFY(story);
        QCOMPARE(story->events.size(), size_t(2));
        // The size check above keeps this index in range, as a failing QCOMPARE leaves the
        // function.
        const lateness::HistoryEvent& e = story->events[size_t(event)];
        QCOMPARE(e.who, who);
        QCOMPARE(e.whatText(), what);
        QCOMPARE(e.where, QSysInfo::machineHostName());
        // The date of the lateness row, whereas "at" and "time" tell when the change was made.
        QCOMPARE(e.date, QStringLiteral("1447/3/6"));
        // The expected text is built from the event's own moment turned to local time, so the
        // check of the Hijri day and the HH:mm form holds at whatever hour the test runs.
        const QDateTime local = e.at.toLocalTime();
        QCOMPARE(e.time, dates::HijriCalendar::labelText(dates::HijriCalendar::fromDate(local.date())) +
                             u' ' + local.time().toString(QStringLiteral("HH:mm")));
    }

    // The deleted row leaves the lookup by date and appears among the deleted ones with its whole
    // story: the first event names who recorded it, the last who deleted it. Its contents can
    // still be read through lastRow().
    void deletedRows() {
        const lateness::StudentHistory history = lateness::studentHistoryAt(m_school, kAhmad);
        QVERIFY(!history.rowOn(QStringLiteral("1447/3/5")));
        const auto deleted = history.deletedRows();
        QCOMPARE(deleted.size(), size_t(1));
        QCOMPARE(deleted.front()->date, QStringLiteral("1447/3/5"));
        QCOMPARE(deleted.front()->events.front().who, QStringLiteral("موظف أ"));
        QCOMPARE(deleted.front()->events.back().who, QStringLiteral("موظف ب"));
        QCOMPARE(deleted.front()->lastRow().type, lateness::kTypeMorningExercises);
    }

    // A missing record is told apart from a student without changes by its state and sentence, as
    // the event list is empty in both cases.
    void withoutRecord() {
        const lateness::StudentHistory history = lateness::studentHistoryAt(m_bare, kAhmad);
        QVERIFY(!history.keeping.kept());
        QCOMPARE(history.keeping.sentence, lateness::kNoRecordSentence);
        QVERIFY(history.events.empty());
    }

    // A record whose table was dropped: what is missing, and nothing listed.
    void halfInstalledRecord() {
        // A school of its own, because the damage would spoil the shared ones for the tests that
        // follow.
        const QString folder = m_dir.filePath(QStringLiteral("half"));
        school_setup::makeSchool(folder, smallSchool());
        const QString path = data::schoolDbPath(folder, QStringLiteral("302"));
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        // The triggers stay behind without the table they belong with, which is what makes the
        // state HalfInstalled rather than None.
        const int rc = sqlite3_exec(db, "DROP TABLE tardel_audit_log", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QCOMPARE(rc, SQLITE_OK);
        const lateness::StudentHistory history = lateness::studentHistoryAt(path, kAhmad);
        QCOMPARE(history.keeping.state, lateness::RecordKeeping::State::HalfInstalled);
        // The history must pass on the sentence of the data layer word for word, so that both
        // describe the damage alike.
        QCOMPARE(history.keeping.sentence, data::auditSentence(data::auditCheckAt(path)));
        QVERIFY(!history.keeping.sentence.isEmpty());
        QVERIFY(history.events.empty());
        const dates::HijriDate day = dates::HijriCalendar::fromDate(QDate::currentDate());
        QVERIFY(lateness::changesAt(path, day, day).lines.empty());
    }

    void changesOfAPeriod_data() {
        QTest::addColumn<QString>("clerk");
        QTest::addColumn<QStringList>("whats");
        // In the order of the writes: Ahmad and Khalid on day 5, Ahmad on day 6, then the
        // correction and the deletion.
        QTest::newRow("everyone") << "" << QStringList{"تسجيل", "تسجيل", "تسجيل", "تعديل", "حذف"};
        QTest::newRow("one clerk") << "موظف ب" << QStringList{"تعديل", "حذف"};
        QTest::newRow("nobody such") << "موظف ج" << QStringList{};
    }
    void changesOfAPeriod() {
        QFETCH(QString, clerk);
        QFETCH(QStringList, whats);
        // The same day serves as start and end and still finds the changes, so both ends belong to
        // the period.
        const dates::HijriDate day = dates::HijriCalendar::fromDate(QDate::currentDate());
        const auto report = lateness::changesAt(m_school, day, day, clerk);
        QStringList kinds;
        for (const lateness::ChangeLine& line : report.lines) {
            kinds << line.event.kindText();
            // The record is matched with the roster: each line must carry a student's name, the
            // line of the deleted row too.
            QCOMPARE(line.studentName.isEmpty(), false);
        }
        QCOMPARE(kinds, whats);
        // Yesterday holds none of it.
        const QDate yesterday = QDate::currentDate().addDays(-1);
        const dates::HijriDate before = dates::HijriCalendar::fromDate(yesterday);
        QVERIFY(lateness::changesAt(m_school, before, before, clerk).lines.empty());
    }

    // The report window on Ahmad: his one row left, its history by the key,
    // and the deleted row struck through on request.
    void reportWindowShowsTheRowsHistory() {
        test::FakePlatform fake;
        platform::Environment env;
        env.dataDir = m_dataDir;
        env.platform = &fake;
        report::StudentReportDialog form({QStringLiteral("أحمد علي سعد الغامدي")}, {kAhmad}, m_school, env);
        form.load();
        // Ahmad had two rows, and the deleted one must not appear in the grid.
        QCOMPARE(form.gridRows(), 1);
        // The history opens for the selected row, so the selection has to come before the action.
        form.selectRow(0);
        auto* action = form.findChild<QAction*>(QStringLiteral("rowHistoryAction"));
        QVERIFY(action);
        QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
        // The action is triggered directly because the form is never shown here and a key press
        // would depend on focus. The shortcut is therefore checked by itself above.
        action->trigger();
        auto* dialog = form.findChild<report::RowHistoryDialog*>(QStringLiteral("rowHistory"));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // The dialog has to fit a screen of 1024 by 600.
        QVERIFY(dialog->width() <= 1024 && dialog->height() <= 600);
        QCOMPARE(dialog->layoutDirection(), Qt::RightToLeft);
        const QStringList lines = dialog->shownLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QStringLiteral("سجّله موظف أ في ")), qPrintable(lines[0]));
        QVERIFY(lines[0].contains(QStringLiteral("من جهاز ") + QSysInfo::machineHostName()));
        QVERIFY2(lines[1].contains(QStringLiteral("المدة: 0:10 → 0:25")), qPrintable(lines[1]));
        // One flag per shown line, in the same order. Both lines belong to the living row, so
        // neither is struck through.
        QCOMPARE(dialog->struckThrough(), QList<bool>({false, false}));

        auto* deleted = dialog->findChild<QCheckBox*>(QStringLiteral("showDeletedRows"));
        QVERIFY(deleted);
        deleted->setFocus();
        // Ticking the box adds the deleted row after the two lines already there, so the third
        // flag is the one that turns true.
        QTest::keyClick(deleted, Qt::Key_Space);
        QCOMPARE(dialog->shownLines().size(), 3);
        QVERIFY(dialog->shownLines()[2].startsWith(QStringLiteral("سطر 1447/3/5")));
        QVERIFY(dialog->shownLines()[2].contains(QStringLiteral("حذفه موظف ب")));
        QCOMPARE(dialog->struckThrough(), QList<bool>({false, false, true}));
        // The pointer is used again after Escape, so closing may hide the dialog but must not
        // destroy it at once.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
    }

    void reportWindowSaysWhenNoRecordIsKept() {
        test::FakePlatform fake;
        platform::Environment env;
        env.dataDir = m_dataDir;
        env.platform = &fake;
        data::setClerkName(QStringLiteral("موظف أ"));
        // The stripped school still accepts lateness rows. This one gives the grid a row to
        // select, and no change is recorded for it.
        QVERIFY(data::recordLatenessAt(m_bare, {kAhmad}, test::unexcusedEntryOn(5)).isEmpty());
        report::StudentReportDialog form({QStringLiteral("أحمد")}, {kAhmad}, m_bare, env);
        form.load();
        form.selectRow(0);
        report::RowHistoryDialog* dialog = form.showRowHistory();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("historyState"))->text(),
                 lateness::kNoRecordSentence);
        QVERIFY(dialog->shownLines().isEmpty());
        // Without a record no deleted row can be known, so the box offers nothing and is disabled.
        QVERIFY(!dialog->findChild<QCheckBox*>(QStringLiteral("showDeletedRows"))->isEnabled());
    }

    // The main window's change report: today's writes of one clerk, typed
    // as the clerk types them.
    void changesWindow() {
        test::FakePlatform fake;
        platform::Environment env;
        env.dataDir = m_dataDir;
        env.platform = &fake;
        change_log::ChangesWindow window(env, m_school, QStringLiteral("متوسطة السجل"));
        window.show();
        QVERIFY(window.width() <= 1024 && window.height() <= 600);
        auto* clerk = window.findChild<QLineEdit*>(QStringLiteral("changesClerk"));
        clerk->insert(QStringLiteral("موظف ب")); // QTest types only ASCII
        // Return in the clerk's field must refill the table by itself, as refresh() is not called
        // before the count.
        QTest::keyClick(clerk, Qt::Key_Return);
        auto* table = window.findChild<QTableWidget*>(QStringLiteral("changesTable"));
        // The second clerk made two changes, the correction in row 0 and the deletion in row 1.
        // The column numbers below are fixed positions: 3 the student's number, 4 the name, 6 the
        // kind of change.
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 3)->text(), kAhmad);
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("أحمد علي سعد الغامدي"));
        QCOMPARE(table->item(1, 6)->text(), QStringLiteral("حذف"));
        auto* from = window.findChild<QLineEdit*>(QStringLiteral("changesFrom"));
        // Four parts do not make a date. The refresh must return false and tell the clerk through
        // the platform, whose fake keeps the message in a list where the test can find it.
        from->setText(QStringLiteral("1447/2/30/1"));
        QVERIFY(!window.refresh());
        QVERIFY(!fake.messages.isEmpty());
    }

    // The command writes what the window shows.
    void exportCsv() {
        const QString out = m_dir.filePath(QStringLiteral("changes.csv"));
        // The other process opens the school file by itself, so the clerk name set in this one
        // plays no part. The --clerk option is a filter on who made the change.
        const Run run =
            runTardel({"--data-dir", m_dataDir, "export", "changes", "--from", today(), "--to", today(),
                       "--clerk", "موظف ب", "--school", "302", "--format", "csv", "--out", out});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QFile file(out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral("سجل التعديلات")));
        QVERIFY(text.contains(QStringLiteral("أحمد علي سعد الغامدي")));
        QVERIFY2(text.contains(QStringLiteral("السبب: — → زحام")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("حذف")));
        // The first clerk's recordings fall on the same day, so his absence shows that the filter
        // worked and not the period.
        QVERIFY(!text.contains(QStringLiteral("موظف أ")));
    }

    void exportPdf() {
        // The text of the PDF is read back with an outside tool, so the test is skipped where that
        // is not installed.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed");
        const QString out = m_dir.filePath(QStringLiteral("changes.pdf"));
        const Run run = runTardel({"--data-dir", m_dataDir, "export", "changes", "--from", today(), "--to",
                                   today(), "--school", "302", "--format", "pdf", "--out", out});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        const QString read = test::pdfText(out);
        // The reason comes from the correction and the date below from the row it changed, so both
        // show that the row's details reach the page.
        QVERIFY2(read.contains(QStringLiteral("زحام")), qPrintable(read));
        QVERIFY(read.contains(QStringLiteral("1447/3/6")));
    }

    // Status 2 marks a request that cannot be carried out as written, status 1 a sound request to
    // a school that keeps no record. The third column is a piece of the error output, such as the
    // name of the option at fault.
    void exportRefusals_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("no period") << QStringList{"--format", "csv"} << 2 << "اذكر الفترة";
        // The start lacks its day, while the end is a full date, so the message has to point to
        // --from.
        QTest::newRow("not a date") << QStringList{"--from", "1447/3", "--to", "1447/3/9", "--format", "csv"}
                                    << 2 << "--from";
        QTest::newRow("end before start")
            << QStringList{"--from", "1447/3/9", "--to", "1447/3/1", "--format", "csv"} << 2 << "";
        QTest::newRow("no format") << QStringList{"--from", "1447/3/1", "--to", "1447/3/9"} << 2
                                   << "--format";
        QTest::newRow("blank clerk") << QStringList{"--from",  "1447/3/1", "--to",     "1447/3/9",
                                                    "--clerk", " ",        "--format", "csv"}
                                     << 2 << "--clerk";
        // "--bare" is a mark for the test itself and no option of the program.
        QTest::newRow("no record kept")
            << QStringList{"--from", "1447/3/1", "--to", "1447/3/9", "--format", "csv", "--bare"} << 1
            << "لا يُحفظ سجل التعديلات";
    }
    void exportRefusals() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        const QString out = m_dir.filePath(QStringLiteral("refused.csv"));
        QString dataDir = m_dataDir;
        // removeAll returns how many it took out, so a single call both strips the mark and picks
        // the school without a record.
        if (arguments.removeAll(QStringLiteral("--bare")) > 0)
            dataDir = m_bareDir;
        const Run run = runTardel(
            QStringList{"--data-dir", dataDir, "export", "changes", "--school", "302", "--out", out} +
            arguments);
        QCOMPARE(run.status, status);
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        // A refusal must leave no output behind. The rows share one file name, so a file left by
        // one of them would fail those after it too.
        QVERIFY(!QFile::exists(out));
    }
};

// This main makes a QApplication, which the windows need. The moc file is included below because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestRowHistory)
#include "tst_row_history.moc"
