// The start of term's roster update from the main window: the file asked
// for, the changes read in the preview, "تطبيق" writing them in one go (or
// Escape writing nothing), and the window's lists read again.
#include "harness.h"

#include <QDialog>
#include <QListWidget>

using namespace tardel;
using namespace tardel::test;
using End = main_screen::MainWindow::StartupEnd;

namespace {

// S2 moves to section ب, S5 joins, S6 joins a grade the school does not
// have, S4 has left.
const QString kTermRoster = QStringLiteral("رقم الطالب,اسم الطالب,الصف,الفصل\n"
                                           "S1,أحمد علي سعد القحطاني,الأول,أ\n"
                                           "S2,خالد محمد فهد,الأول,ب\n"
                                           "S3,سعد ناصر عمر الحربي,الأول,ب\n"
                                           "S5,ماجد سلمان فيصل العتيبي,الأول,أ\n"
                                           "S6,نايف سعد عمر الدوسري,الثالث,أ\n"
                                           ",بلا رقم,الأول,أ\n");
// Must stay the same as the name on the S5 line of kTermRoster, since it is compared with List7
// after the update.
const QString kMajid = QStringLiteral("ماجد سلمان فيصل العتيبي");

// What the preview showed, copied out while it was open: the checks run after the dialog has
// closed, when its widgets can no longer be relied on.
struct Preview {
    QString counts;
    QStringList changes, refused;
    // Starts as true, the opposite of what is expected, so the test fails if the dialog was never
    // read.
    bool removeChecked = true;
};

} // namespace

class TestRosterUpdateWindow : public QObject {
    Q_OBJECT

private slots:
    void previewThenApply_data() {
        QTest::addColumn<QString>("ending"); // apply, apply-removing, escape
        QTest::newRow("applied, the student who left kept") << "apply";
        QTest::newRow("applied, the student who left removed") << "apply-removing";
        QTest::newRow("closed with Escape: nothing written") << "escape";
    }
    // All three endings share the same file and the same preview checks; they differ only in how
    // the dialog is left and in what the database and lists must hold afterwards.
    void previewThenApply() {
        QFETCH(QString, ending);
        Fixture f;
        f.shared({{QStringLiteral("الأولى"), QStringLiteral("114")}});
        {
            auto w = standardSchool(f, QStringLiteral("m114AREF.mdb"));
            // S4 is the student missing from the term file. This row lets the end of the test
            // check that lateness history stays even when the student is removed.
            w->addLateness({latenessRow("S4", 1, 1446, 3, 10)});
        }
        const QString school = QStringLiteral("m114AREF.mdb");
        const QString term = f.path(QStringLiteral("term.csv"));
        {
            // The file object lives only in this block, so it is closed and its text written out
            // before the window reads it.
            QFile file(term);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kTermRoster.toUtf8());
        }
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QCOMPARE(h.items("List7"), QStringList({kAhmad, kKhalid}));
        h.fake.openPath = term;

        Preview seen;
        bool fits = false;
        // Queued before the click, because click() does not return until the modal preview is
        // closed; the timer fires inside the dialog's own event loop. The locals captured by
        // reference are still alive then. If no dialog is active the callback leaves at once, and
        // fits stays false and fails the test.
        QTimer::singleShot(0, h.w.get(), [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            fits = dialog->width() <= 1024 && dialog->height() <= 600 &&
                   dialog->layoutDirection() == Qt::RightToLeft;
            seen.counts = dialog->findChild<QLabel*>("rosterCounts")->text();
            for (const char* name : {"rosterChanges", "rosterRefused"}) {
                auto* list = dialog->findChild<QListWidget*>(name);
                for (int i = 0; i < list->count(); ++i)
                    (name == QByteArray("rosterChanges") ? seen.changes : seen.refused)
                        << list->item(i)->text();
            }
            auto* remove = dialog->findChild<QCheckBox*>("removeMissing");
            // Read before any key is sent, so it is the state the user first sees.
            seen.removeChecked = remove->isChecked();
            if (ending == u"escape") {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            if (ending == u"apply-removing") {
                // The box starts unchecked, so one press of Space checks it. This also shows that
                // it can be worked from the keyboard.
                remove->setFocus(Qt::TabFocusReason);
                QTest::keyClick(remove, Qt::Key_Space);
            }
            QTest::mouseClick(dialog->findChild<QPushButton*>("applyRosterUpdate"), Qt::LeftButton);
        });
        h.get<QPushButton>("rosterUpdate")->click();

        QCOMPARE(h.fake.openDialogs, 1);
        QVERIFY2(h.fake.messages.isEmpty(), qPrintable(h.fake.messages.join(u'\n')));
        QVERIFY(fits);
        // New are S5 and S6, moved is S2, and missing is S4; the line without a number is in none
        // of these counts. Only the start is compared, so the text may go on after it.
        QVERIFY2(seen.counts.startsWith(
                     QStringLiteral("طلاب جدد: 2، نُقلوا: 1، صُحّحت أسماؤهم: 0، ليسوا في الملف: 1")),
                 qPrintable(seen.counts));
        QCOMPARE(seen.changes.size(), 6); // a grade, its section, two joined, one moved, one missing
        QVERIFY(seen.changes.contains(QStringLiteral("صف جديد: الثالث (الرمز 3)")));
        QCOMPARE(seen.refused, QStringList{QStringLiteral("السطر 7: لا رقم للطالب — بلا رقم")});
        QVERIFY(!seen.removeChecked);

        // Read from the database file and not from the window, so a list that was refreshed
        // without a write would be noticed.
        const QString students =
            f.dump(school, QStringLiteral("select numberh from st_student order by numberh"));
        if (ending == u"escape") {
            QCOMPARE(students, QStringLiteral("S1\nS2\nS3\nS4"));
            QCOMPARE(h.items("List7"), QStringList({kAhmad, kKhalid}));
        } else {
            QCOMPARE(students, ending == u"apply" ? QStringLiteral("S1\nS2\nS3\nS4\nS5\nS6")
                                                  : QStringLiteral("S1\nS2\nS3\nS5\nS6"));
            // The lists and choices are read again: S2 has gone to section
            // ب, S5 has come, and the new grade can be chosen.
            QCOMPARE(h.items("List7"), QStringList({kAhmad, kMajid}));
            auto* grades = h.get<QComboBox>("Combo1");
            QCOMPARE(grades->count(), 3);
            QCOMPARE(grades->itemText(2), QStringLiteral("الثالث"));
        }
        // Holds for all three endings: neither applying the update nor removing S4 may delete the
        // recorded lateness.
        QCOMPARE(f.dump(school, QStringLiteral("select count(*) from st_takhir where numberh='S4'")),
                 QStringLiteral("1"));
    }

    // A file that is no roster: the error box, and no preview.
    void aFileThatIsNoRosterIsShownInTheErrorBox() {
        Fixture f;
        f.shared({{QStringLiteral("الأولى"), QStringLiteral("114")}});
        standardSchool(f, QStringLiteral("m114AREF.mdb"));
        const QString term = f.path(QStringLiteral("term.csv"));
        {
            QFile file(term);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Neither heading is one the roster needs, so the message must name the missing
            // student number column.
            file.write("name,grade\nx,y\n");
        }
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        h.fake.openPath = term;
        // No timer is set to close a dialog, so a preview opened by mistake would keep this click
        // from returning.
        h.get<QPushButton>("rosterUpdate")->click();
        QCOMPARE(h.fake.messages.size(), 1);
        QVERIFY(h.fake.messages.first().contains(QStringLiteral("رقم الطالب")));
    }
};

QTEST_MAIN(TestRosterUpdateWindow)
#include "tst_roster_update_window.moc"
