// The day's late list and a student's record as lists to print or save:
// what they hold for a selection, and the window commands that make them.
#include "data/database.h"
#include "documents/late_list_sheet.h"
#include "documents/student_record_sheet.h"
#include "harness.h"
#include "lateness/report_rules.h"
#include "lateness/school_session.h"
#include "output/atomic_file.h"
#include "report/student_report.h"

#include <QAction>
#include <QPdfWriter>
#include <sys/stat.h>

using namespace tardel;
using namespace tardel::test;
using End = main_screen::MainWindow::StartupEnd;

namespace {

// One school for all slots: three students late on the 10th, and S1 late on the 9th as well, which
// the day's list must leave out and the student's record must include. The writer w is gone when
// the function returns, before a slot opens the file.
void lateSchool(Fixture& f) {
    f.shared({{QStringLiteral("متوسطة الملك فهد"), QStringLiteral("114")}});
    auto w = standardSchool(f, "m114AREF.mdb");
    // S2 is added before S1 so that the sorted result differs from the order of entry. The comma
    // and the quotes in the reason are there for the CSV slot, which has to see them escaped.
    w->addLateness({latenessRow("S2", 1, 1446, 3, 10, 25, 2, 2, 1.0, QStringLiteral("موعد, \"طبي\"")),
                    latenessRow("S1", 1, 1446, 3, 10, 70, 1, 1), latenessRow("S1", 2, 1446, 3, 9),
                    latenessRow("S4", 1, 1446, 3, 10, 5, 0, 1)});
}

// Collects one column as text in row order. It does not check c, so each row must have more than c
// cells; a sheet without rows gives an empty list.
QStringList column(const output::Sheet& s, int c) {
    QStringList values;
    for (const auto& row : s.rows)
        values << row[c].toString();
    return values;
}

} // namespace

class TestPrintExport : public QObject {
    Q_OBJECT

private slots:
    void theLateListOfASelection() {
        Fixture f;
        lateSchool(f);
        // The sheet is built straight from the database here, with no window involved, so a
        // failure points to the sheet's own rules.
        auto db = f.open("m114AREF.mdb");
        documents::LateListRequest r;
        r.schoolName = QStringLiteral("متوسطة الملك فهد");
        r.day = "10";
        r.month = "3";
        r.year = "1446";

        r.scope = data::RosterScope::OneSection;
        r.gradeCode = "1";
        r.sectionCode = "1";
        output::Sheet s = documents::lateListSheet(lateness::SchoolSession(db), r);
        // As the late list sorts them, with each one's details of that day.
        QCOMPARE(column(s, 0), QStringList({"S1", "S2"}));
        // The name constant carries blanks at its edge that the sheet does not print, hence the
        // trimmed().
        QCOMPARE(column(s, 1), QStringList({kAhmad, kKhalid.trimmed()}));
        QCOMPARE(column(s, 2), QStringList({QStringLiteral("الأول"), QStringLiteral("الأول")}));
        QCOMPARE(column(s, 3), QStringList({QStringLiteral("أ"), QStringLiteral("أ")}));
        QCOMPARE(column(s, 4), QStringList({QStringLiteral("تأخر عن التمارين الصباحية"),
                                            QStringLiteral("تأخر عن الحصة الدراسية")}));
        // The sheet gives the duration in plain minutes, 70 and not 1:10; S1 comes first with the
        // longer one.
        QCOMPARE(column(s, 5), QStringList({"70", "25"}));
        QCOMPARE(column(s, 6), QStringList({QStringLiteral("نعم"), QStringLiteral("لا")}));
        // The reason stands unescaped in the sheet; quoting belongs to the CSV output.
        QCOMPARE(column(s, 7).at(1), QStringLiteral("موعد, \"طبي\""));
        QVERIFY(s.headerLines.contains(QStringLiteral("الصف: الأول — الفصل: أ")));
        QVERIFY(s.headerLines.contains(QStringLiteral("التاريخ: 1446/3/10 هـ")));
        QVERIFY(s.headerLines.contains(QStringLiteral("الأسبوع: الثاني — الفصل الدراسي: الأول")));
        QStringList foot;
        for (const auto& item : s.footer)
            foot << output::footerText(item);
        // The section has two students and both are late: 2 - 2 = 0 present, and 2 of 2 is 100 %.
        QCOMPARE(foot,
                 QStringList({QStringLiteral("عدد الطلاب: 2"), QStringLiteral("عدد الحضور: 0"),
                              QStringLiteral("عدد المتأخرين: 2"), QStringLiteral("نسبة التأخر: 100 %")}));

        // The grade and section codes stay set in r, and S4 appears all the same: for the whole
        // school they do not narrow the list.
        r.scope = data::RosterScope::WholeSchool;
        s = documents::lateListSheet(lateness::SchoolSession(db), r);
        QCOMPARE(column(s, 0), QStringList({"S1", "S2", "S4"}));
        QCOMPARE(output::footerText(s.footer[0]), QStringLiteral("عدد الطلاب: 4"));

        // A day without lateness: no rows, and the list says so.
        r.day = "11";
        s = documents::lateListSheet(lateness::SchoolSession(db), r);
        QVERIFY(s.rows.empty());
        QVERIFY(!s.emptyText.isEmpty());
    }

    // The printed record holds what the report window shows, totals too
    // (on paper in date order).
    void aStudentsRecordAgreesWithTheReportWindow() {
        Fixture f;
        lateSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        // The report takes its names, numbers and file from the started window, so both sides of
        // the comparison read the same school.
        report::StudentReportDialog form(h.w->roster().names, h.w->roster().numbers, h.w->schoolDbPath(),
                                         platform::Environment{});
        form.load();
        form.findChild<QPushButton*>("Command1")->click();
        auto db = f.open("m114AREF.mdb");
        const output::Sheet s =
            documents::studentRecordSheet(lateness::SchoolSession(db), QString(), kAhmad, "S1", 0);
        // The equal row counts come first for two reasons: the loop indexes s.rows by the form's
        // rows, and the sets below would hide a date that is missing once but present twice.
        QCOMPARE(int(s.rows.size()), form.gridRows());
        QStringList printed;
        QStringList shown;
        for (int r = 0; r < form.gridRows(); ++r) {
            printed << s.rows[r][0].toString();
            shown << form.cellText(report::StudentReportDialog::Date, r);
        }
        // Compared as sets because the window and the paper order the rows differently.
        QCOMPARE(QSet<QString>(printed.begin(), printed.end()), QSet<QString>(shown.begin(), shown.end()));
        QCOMPARE(output::footerText(s.footer[0]),
                 QStringLiteral("مجموع أيام التأخير: ") + form.findChild<QLabel*>("Label8(0)")->text());
        // 70 minutes on the 10th and 10 on the 9th are 80 minutes, shown as 1:20.
        QCOMPARE(output::footerText(s.footer[3]), QStringLiteral("مجموع ساعات التأخير: 1:20"));
        QCOMPARE(form.findChild<QLabel*>("Label8(5)")->text(), QStringLiteral("1:20"));
    }

    void theWindowSavesWhatTheClerkChose() {
        Fixture f;
        lateSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QTemporaryDir out;
        h.fake.documents = out.path();
        // The ending of the chosen name decides the format: the dialog proposes a .pdf below, but
        // this path makes the window write CSV.
        h.fake.savePath = out.filePath("list.csv");
        auto* save = h.w->findChild<QAction*>("saveAction");
        QVERIFY(save);
        QCOMPARE(save->shortcut(), QKeySequence(QKeySequence::Save));
        save->trigger();
        QVERIFY(h.fake.messages.isEmpty());
        // The dialog proposed the list's own name in the documents folder.
        QCOMPARE(h.fake.proposedPaths.size(), 1);
        QVERIFY(h.fake.proposedPaths[0].startsWith(out.path()));
        QVERIFY(h.fake.proposedPaths[0].contains(QStringLiteral("متوسطة الملك فهد")));
        // The month is padded to two digits in the file name, unlike the 1446/3/10 of the sheet's
        // header.
        QVERIFY(h.fake.proposedPaths[0].endsWith(QStringLiteral("1446-03-10.pdf")));
        QFile csv(h.fake.savePath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(csv.readAll());
        QVERIFY(text.contains(kAhmad));
        // A CSV field with a comma or a quote is put in quotes and each inner quote is doubled, so
        // the reason reads back as one field.
        QVERIFY(text.contains(QStringLiteral("\"موعد, \"\"طبي\"\"\"")));

        // Cancelled: nothing written. Printed: the preview gets the pages.
        h.fake.savePath.clear();
        save->trigger();
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"list.csv"});
        // Created after the folder was listed, so printed.pdf cannot disturb the check that the
        // cancelled save wrote nothing.
        QPdfWriter pdf(out.filePath("printed.pdf"));
        h.fake.printTo = &pdf;
        auto* print = h.w->findChild<QAction*>("printAction");
        QCOMPARE(print->shortcut(), QKeySequence(QKeySequence::Print));
        print->trigger();
        QCOMPARE(h.fake.previews, 1);

        // A folder that cannot be written: the error box, in Arabic.
        h.fake.savePath = out.filePath("no/such/folder/list.pdf");
        save->trigger();
        QCOMPARE(h.fake.messages.size(), 1);
        QVERIFY(h.fake.messages[0].startsWith(QStringLiteral("تعذر حفظ الملف")));
    }

    // A disk that fills up while the window saves: the error box says the
    // disk is full, and the earlier file stays whole.
    void aFullDiskIsSaidAndKeepsTheEarlierFile_data() {
        // Run for both formats, since each must keep the earlier file when its writing breaks off.
        QTest::addColumn<QString>("name");
        QTest::newRow("pdf") << "list.pdf";
        QTest::newRow("csv") << "list.csv";
    }
    void aFullDiskIsSaidAndKeepsTheEarlierFile() {
        QFETCH(QString, name);
        Fixture f;
        lateSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QTemporaryDir out;
        h.fake.savePath = out.filePath(name);
        auto* save = h.w->findChild<QAction*>("saveAction");
        // The first save succeeds and makes the file that the failing one must not damage.
        save->trigger();
        QVERIFY(h.fake.messages.isEmpty());
        QFile file(h.fake.savePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray earlier = file.readAll();
        file.close();
        output::failWritesAfterForTesting(100);
        save->trigger();
        // Lifted before anything is compared: a failing comparison leaves the slot at once, and
        // the limit would then still hold for the next data row.
        output::failWritesAfterForTesting(std::nullopt);
        QCOMPARE(h.fake.messages.size(), 1);
        QVERIFY2(h.fake.messages[0].contains(QStringLiteral("القرص ممتلئ")), qPrintable(h.fake.messages[0]));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == earlier);
        // Hidden files are listed too, so a half-written temporary file left beside the target
        // would be noticed.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    // The save dialog's choice obeys the command line's rules: never over
    // the school's own file, a read-only file or a FIFO. The error
    // box says why, and the name is left as it was.
    void theSaveDialogWritesOnlyOverRegularFiles_data() {
        // The column said holds a part of the expected message, which ties the refusal to its
        // reason and not just to a failure.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("read-only file") << "read-only" << QStringLiteral("للقراءة فقط");
        QTest::newRow("fifo") << "fifo" << QStringLiteral("أنبوب");
    }
    void theSaveDialogWritesOnlyOverRegularFiles() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        Fixture f;
        lateSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QTemporaryDir out;
        QString target = out.filePath("list.csv");
        if (kind == u"read-only") {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier");
            file.close();
            // No write bit is left, not even for the owner. The folder stays writable, so
            // replacing the file by a rename would still be possible and the mode has to be looked
            // at beforehand.
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ReadOther));
        } else {
            // Opening a FIFO for writing normally blocks until a reader comes, so a save that
            // simply opened the target would hang here.
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
        }
        struct stat before {};
        // stat() describes the target without opening it, which works for the FIFO as well as for
        // the file.
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &before), 0);
        h.fake.savePath = target;
        h.w->findChild<QAction*>("saveAction")->trigger();
        QCOMPARE(h.fake.messages.size(), 1);
        QVERIFY2(h.fake.messages[0].contains(said), qPrintable(h.fake.messages[0]));
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &after), 0);
        // A file replaced by a rename has the same name but another inode, so the inode shows that
        // the target itself is still there; mode and size show that it was neither changed nor
        // written to.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_size, before.st_size);
    }
};

// Creates the QApplication before the slots run, which their windows and dialogs need.
QTEST_MAIN(TestPrintExport)
#include "tst_print_export.moc"
