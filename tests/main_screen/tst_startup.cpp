#include "data/database.h"
#include "data/date_index.h"
#include "dates/hijri_calendar.h"
#include "harness.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>

using namespace tardel;
using namespace tardel::test;
using End = main_screen::MainWindow::StartupEnd;

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void withoutTheSharedFileTheProgramEnds() {
        Fixture f;
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Ended);
        QCOMPARE(h.fake.messages, QStringList{QStringLiteral("هذا الملف غير موجود ") + QChar(0x2066) +
                                              QDir::toNativeSeparators(f.path("ZIZ3.mdb")) + QChar(0x2069)});
        QCOMPARE(h.fake.titles, QStringList{QStringLiteral("خطأ")});
        QCOMPARE(h.fake.quits, 1);
        QVERIFY(!QFile::exists(f.path("ZIZ3.mdb")));
        QCOMPARE(h.list("List7")->count(), 0);
    }

    // A large lateness table is read beside the window: load() ends with
    // the lists waiting and the counters saying so; the lists follow, split
    // as they would have been at once. A date typed meanwhile waits for the
    // reading and shows its own day.
    void aLargeTablesListsFollowTheWindow() {
        Fixture f;
        f.shared({});
        {
            auto w = standardSchool(f);
            std::vector<schema::Lateness> rows;
            for (int k = 0; k < 25000; ++k)
                rows.push_back(latenessRow("S2", k + 1, 1440 - k / 300, 1 + (k / 30) % 10, 1 + k % 29));
            rows.push_back(latenessRow("S1", 1, 1446, 3, 10));
            rows.push_back(latenessRow("S2", 25001, 1446, 3, 9));
            w->addLateness(rows);
        }
        for (const bool typeMeanwhile : {false, true}) {
            data::clearLatenessIndexes();
            Harness h(f);
            QCOMPARE(h.start(), End::Complete);
            if (onServer()) {
                // The server answers each date itself: nothing waits.
                QVERIFY(!h.w->rosterPending());
                QCOMPARE(h.items("List5"), QStringList{kAhmad});
                return;
            }
            QVERIFY(h.w->rosterPending());
            QCOMPARE(h.items("List7"), QStringList());
            QCOMPARE(h.counters(), QStringList({"…", "…", "…", "…"}));
            if (typeMeanwhile) {
                h.get<QLineEdit>("Text1(0)")->setText(QStringLiteral("9"));
                QVERIFY(!h.w->rosterPending());
                QCOMPARE(h.items("List5"), QStringList{kKhalid});
                QCOMPARE(h.items("List7"), QStringList{kAhmad});
                continue;
            }
            QSignalSpy shown(h.w.get(), &main_screen::MainWindow::rosterShown);
            QVERIFY(shown.wait(10000));
            QVERIFY(!h.w->rosterPending());
            QCOMPARE(h.items("List5"), QStringList{kAhmad});
            QCOMPARE(h.items("List7"), QStringList{kKhalid});
            QCOMPARE(h.counters(), QStringList({"2", "1", "1", "50  %"}));
            QVERIFY(h.fake.messages.isEmpty());
        }
    }

    void noSchoolsMeansTheDefaultSchoolFile() {
        Fixture f;
        f.shared({});
        {
            auto w = standardSchool(f);
            w->addLateness({latenessRow("S2", 1, 1446, 3, 10)});
        }
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QVERIFY(h.fake.messages.isEmpty());
        QVERIFY(h.get<QComboBox>("Combo4")->isHidden());
        QVERIFY(h.get<QLabel>("Label1(14)")->isHidden());
        QCOMPARE(h.w->schoolDbPath(), f.path("raRUVI.mdb"));

        // Today unshifted everywhere, and date.txt written with index 2.
        QCOMPARE(h.text("Label1(18)"), QStringLiteral("1446/3/10"));
        QCOMPARE(h.text("Text1(0)"), QStringLiteral("10"));
        QCOMPARE(h.text("Text1(1)"), QStringLiteral("3"));
        QCOMPARE(h.text("Text1(2)"), QStringLiteral("1446"));
        QFile offset(QDir(h.offsetDir.path()).filePath("date.txt"));
        QVERIFY(offset.open(QIODevice::ReadOnly));
        QCOMPARE(offset.readAll(), QByteArray(" 2 \r\n"));

        // The week list is filled, and the week and term of today are
        // chosen in it, so a recording made at once carries them.
        QCOMPARE(h.get<QComboBox>("Combo3(1)")->count(), 21);
        QCOMPARE(h.get<QComboBox>("Combo3(1)")->currentIndex(), 2);
        QCOMPARE(h.get<QComboBox>("Combo3(2)")->currentIndex(), 0);

        // First grade, first section: S1 present, S2 late.
        QCOMPARE(h.get<QComboBox>("Combo1")->currentText(), QStringLiteral("الأول"));
        QCOMPARE(h.get<QComboBox>("Combo2")->currentText(), QStringLiteral("أ"));
        QCOMPARE(h.items("List7"), QStringList{kAhmad});
        QCOMPARE(h.items("List5"), QStringList{kKhalid});
        QCOMPARE(h.counters(), QStringList({"2", "1", "1", "50  %"}));
    }

    void schoolsAreListedAndTheFirstIsChosenInStartupOrder() {
        Fixture f;
        f.shared({{QStringLiteral("الأولى"), QStringLiteral("114")},
                  {QStringLiteral("الثانية"), QStringLiteral("115")}});
        standardSchool(f, "m114AREF.mdb");
        // The level signs are counted on a thread of their own, after the
        // window is shown: their statements are kept apart.
        QMutex mutex;
        QStringList trace, counted;
        data::setStatementObserver([&](const QString& path, const QString& sql) {
            const QString line = QFileInfo(path).fileName() + u':' + sql.simplified();
            const QMutexLocker lock(&mutex);
            if (QThread::currentThread() == qApp->thread())
                trace << line;
            else if (!line.contains("PRAGMA"))
                counted << line;
        });
        Harness h(f);
        const End end = h.start();
        h.settle();
        data::setStatementObserver({});
        QCOMPARE(end, End::Complete);
        QCOMPARE(h.get<QComboBox>("Combo4")->count(), 2);
        QCOMPARE(h.get<QComboBox>("Combo4")->currentText(), QStringLiteral("الأولى"));
        QCOMPARE(h.w->schoolDbPath(), f.path("m114AREF.mdb"));

        // The statements in the order startup sends them (schema reads and
        // the week table left out).
        QStringList order;
        for (const QString& s : trace) {
            if (!s.contains("PRAGMA") && !s.contains("week_code") && !s.contains("count(*)"))
                order << s;
        }
        const QString roster = QStringLiteral(
            "m114AREF.mdb:select rowid AS tardel_rowid__, * from st_student where alsaf=1 and alfasel=1 ;");
        const QString levels = QStringLiteral(
            "m114AREF.mdb:select numberh,\"date1_d\",\"date1_m\",\"date1_y\",\"is_accept\",\"almodah\" from "
            "st_takhir");
        QCOMPARE(order, QStringList({
                            "ZIZ3.mdb:SELECT rowid AS tardel_rowid__, * FROM \"MAR1\"",
                            // the school handler, before any grade is known: grade code 0
                            "m114AREF.mdb:select rowid AS tardel_rowid__, * from st_fosool WHERE alsaf = 0;",
                            "m114AREF.mdb:select rowid AS tardel_rowid__, * from st_sofoof",
                            "m114AREF.mdb:select rowid AS tardel_rowid__, * from st_fosool WHERE alsaf = 1;",
                            // the grade and section names for the lists' tooltips and the
                            // first section's roster, read once while the file stays as it
                            // is (each date field set runs the roster split, and once more
                            // at the end), and the lateness dates read once, at once (the
                            // table is small), under the read lock the table's root page's
                            // query holds while the file's pages are read beside them
                            "m114AREF.mdb:select rowid AS tardel_rowid__, * from st_sofoof",
                            "m114AREF.mdb:select rowid AS tardel_rowid__, * from st_fosool",
                            roster,
                            "m114AREF.mdb:select max(rowid) from st_takhir",
                            "m114AREF.mdb:select rootpage from sqlite_master where type = 'table' and name = "
                            "'st_takhir' collate nocase",
                            "m114AREF.mdb:select rowid, numberh, date1_d, date1_m, date1_y from st_takhir",
                        }));
        // The levels were counted beside the window, once, for the term the
        // week lookup chose (both terms were asked for before it).
        QCOMPARE(counted, QStringList{levels + QStringLiteral(" where term=1 ;")});
    }

    void withoutGradesStartupStops() {
        Fixture f;
        f.shared({});
        f.school();
        Harness h(f);
        QCOMPARE(h.start(), End::NoGrades);
        QVERIFY(h.fake.messages.isEmpty());
        QCOMPARE(h.text("Text1(0)"), QStringLiteral("Text1"));
        QCOMPARE(h.text("Text1(2)"), QStringLiteral("Text1"));
        QCOMPARE(h.counters(), QStringList({"0", "0", "0", "0"}));
        QCOMPARE(h.get<QComboBox>("Combo5")->currentIndex(), -1);
        QCOMPARE(h.get<QComboBox>("Combo3(1)")->count(), 0);
        QVERIFY(!QFile::exists(QDir(h.offsetDir.path()).filePath("date.txt")));
    }

    void aSavedOffsetShiftsTodayAndAChoiceOnlyTheLabel() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QFile offset(QDir(h.offsetDir.path()).filePath("date.txt"));
        QVERIFY(offset.open(QIODevice::WriteOnly));
        offset.write(" 4 \r\n");
        offset.close();
        QCOMPARE(h.start(), End::Complete);
        QCOMPARE(h.text("Label1(18)"), QStringLiteral("1446/3/12"));
        QCOMPARE(h.text("Text1(0)"), QStringLiteral("12"));

        h.get<QComboBox>("Combo5")->setCurrentIndex(1); // -1 day
        QCOMPARE(h.text("Label1(18)"), QStringLiteral("1446/3/9"));
        QCOMPARE(h.text("Text1(0)"), QStringLiteral("12")); // the fields keep their date
        QVERIFY(offset.open(QIODevice::ReadOnly));
        QCOMPARE(offset.readAll(), QByteArray(" 1 \r\n"));
    }

    void todayIsReadWhenUsedNotOnceAtStartup() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QCOMPARE(h.text("Label1(18)"), QStringLiteral("1446/3/10"));
        h.setToday(testToday().addDays(1));             // the window stays open past midnight
        h.get<QComboBox>("Combo5")->setCurrentIndex(3); // +1 day
        QCOMPARE(h.text("Label1(18)"), QStringLiteral("1446/3/12"));
    }

    void aMissingSchoolFileIsReportedAndTheProgramGoesOn() {
        Fixture f;
        f.shared({{QStringLiteral("الأولى"), QStringLiteral("114")}});
        Harness h(f);
        QCOMPARE(h.start(), End::Failed);
        QCOMPARE(h.fake.messages.size(), 1); // one box for one failed action
        QVERIFY(h.fake.messages[0].contains(QStringLiteral("m114AREF.mdb")));
        QCOMPARE(h.fake.quits, 0);
        QVERIFY(!QFile::exists(f.path("m114AREF.mdb")));
    }

    void anUnsafeSchoolCodeIsRefused() {
        Fixture f;
        f.shared({{QStringLiteral("خارج المجلد"), QStringLiteral("../../x")}});
        Harness h(f);
        QCOMPARE(h.start(), End::Failed);
        QCOMPARE(h.fake.messages.size(), 1);
        QVERIFY(h.fake.messages[0].contains(QStringLiteral("../../x")));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
