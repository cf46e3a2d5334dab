#include "harness.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using namespace tardel;
using namespace tardel::test;
using End = main_screen::MainWindow::StartupEnd;

class TestRoster : public QObject {
    Q_OBJECT

private slots:
    void selectionNarrowsTheRoster() {
        Fixture f;
        f.shared({});
        {
            auto w = standardSchool(f);
            w->addLateness({latenessRow("S3", 1, 1446, 3, 10), latenessRow("S4", 1, 1446, 3, 10)});
        }
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QCOMPARE(h.items("List7"), QStringList({kAhmad, kKhalid}));

        // Second section of the first grade.
        h.get<QComboBox>("Combo2")->setCurrentIndex(1);
        QCOMPARE(h.items("List7"), QStringList());
        QCOMPARE(h.items("List5"), QStringList{kSaad});
        QCOMPARE(h.counters(), QStringList({"1", "0", "1", "100  %"}));

        // All sections of the grade: Combo2 is disabled.
        h.get<QCheckBox>("Check1")->setChecked(true);
        QCOMPARE(h.items("List7"), QStringList({kAhmad, kKhalid}));
        QCOMPARE(h.items("List5"), QStringList{kSaad});
        QVERIFY(!h.get<QComboBox>("Combo2")->isEnabled());

        // The whole school: Check1 disabled, its value kept.
        h.get<QCheckBox>("Check2")->setChecked(true);
        QCOMPARE(h.items("List5"), QStringList({kSaad, kFahd}));
        QCOMPARE(h.counters(), QStringList({"4", "2", "2", "50  %"}));
        QVERIFY(!h.get<QCheckBox>("Check1")->isEnabled());
        QVERIFY(h.get<QCheckBox>("Check1")->isChecked());

        // Unchecking the whole school brings the grade back.
        h.get<QCheckBox>("Check2")->setChecked(false);
        QCOMPARE(h.counters(), QStringList({"3", "2", "1", "33.333  %"}));
        QVERIFY(h.get<QCheckBox>("Check1")->isEnabled());

        // Another grade: its sections, its first section.
        h.get<QCheckBox>("Check1")->setChecked(false);
        h.get<QComboBox>("Combo1")->setCurrentIndex(1);
        QCOMPARE(h.get<QComboBox>("Combo2")->count(), 1);
        QCOMPARE(h.w->sectionCodes().current(), QStringLiteral("1"));
        QCOMPARE(h.items("List5"), QStringList{kFahd});
        QVERIFY(h.fake.messages.isEmpty());
    }

    void emptySelectionsShowZeroCounters() {
        Fixture f;
        f.shared({});
        {
            auto w = standardSchool(f);
            w->addGrades({{3, QStringLiteral("الثالث")}}); // a grade without sections
            w->addSections({{2, 2, QStringLiteral("ب")}}); // a section without students
        }
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        h.get<QComboBox>("Combo1")->setCurrentIndex(1);
        h.get<QComboBox>("Combo2")->setCurrentIndex(1);
        QCOMPARE(h.items("List7"), QStringList());
        QCOMPARE(h.counters(), QStringList({"0", "0", "0", "0  %"}));

        h.get<QComboBox>("Combo1")->setCurrentIndex(0);
        QCOMPARE(h.counters(), QStringList({"2", "2", "0", "0  %"}));
        h.get<QComboBox>("Combo1")->setCurrentIndex(2); // no sections
        QCOMPARE(h.items("List7"), QStringList());
        QCOMPARE(h.counters(), QStringList({"0", "0", "0", "0  %"}));
        QCOMPARE(h.get<QComboBox>("Combo2")->count(), 2); // the previous grade's sections stay
    }

    void sharedNamesKeepTheirOwnStudents() {
        Fixture f;
        f.shared({});
        {
            auto w = f.school();
            w->addGrades({{1, QStringLiteral("الأول")}, {2, QStringLiteral("الثاني")}});
            w->addSections({{1, 1, QStringLiteral("أ")}, {2, 1, QStringLiteral("ب")}});
            w->addStudents({student("A", "سعد", "علي", "فهد", "الحربي"),
                            student("B", "سعد", "علي", "فهد", "الحربي"),
                            student("C", "بدر", "علي", "فهد", "الحربي"),
                            student("D", "سعد", "علي", "فهد", "الحربي", 2, 1)});
            w->addLateness(
                {latenessRow("B", 1, 1446, 3, 10), latenessRow("B", 2, 1446, 3, 10)}); // twice on the date
        }
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        const QString shared = QStringLiteral("سعد علي فهد الحربي");
        QCOMPARE(h.items("List7"), QStringList({QStringLiteral("بدر علي فهد الحربي"), shared}));
        QCOMPARE(h.items("List5"), QStringList{shared});
        QCOMPARE(h.counters(), QStringList({"3", "2", "1", "33.333  %"}));
        // The late entry is B's, the present one A's.
        QCOMPARE(h.w->roster().numbers[h.list("List5")->keyAt(0)], QStringLiteral("B"));
        QCOMPARE(h.w->roster().numbers[h.list("List7")->keyAt(1)], QStringLiteral("A"));
        // Each entry says who it is: the full name, number, grade and section.
        QCOMPARE(h.list("List5")->item(0)->toolTip(),
                 QStringLiteral("سعد علي فهد الحربي\nالرقم: B\nالصف: الأول\nالفصل: أ"));
        // In the whole school two students of one name in two grades are
        // told apart.
        h.get<QCheckBox>("Check2")->setChecked(true);
        QStringList tips;
        for (int row = 0; row < h.list("List7")->count(); ++row) {
            if (h.list("List7")->item(row)->text() == shared)
                tips << h.list("List7")->item(row)->toolTip();
        }
        tips.sort();
        QCOMPARE(tips, QStringList({QStringLiteral("سعد علي فهد الحربي\nالرقم: A\nالصف: الأول\nالفصل: أ"),
                                    QStringLiteral("سعد علي فهد الحربي\nالرقم: D\nالصف: الثاني\nالفصل: ب")}));
    }

    // The window keeps the students it read while the file stays as it was;
    // a change by another program is seen at the next split.
    void anotherProgramsChangeIsSeenAtTheNextSplit() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        auto* day = h.get<QLineEdit>("Text1(0)");
        day->setText(QStringLiteral("11"));
        QCOMPARE(h.items("List7"), QStringList({kAhmad, kKhalid}));

        auto other = f.open(QStringLiteral("raRUVI.mdb"));
        other->execute({QStringLiteral("update st_student set name1 = ? where numberh = 'S2'"),
                        {QStringLiteral("بدر")}});
        other->execute({QStringLiteral("update st_fosool set faslname = ? where alsaf = 1 and mosalsalf = 1"),
                        {QStringLiteral("الأزرق")}});
        day->setText(QStringLiteral("10"));
        const QString badr = QStringLiteral("بدر محمد فهد ");
        QCOMPARE(h.items("List7"), QStringList({kAhmad, badr}));
        // A server tells of no change: the names of the tooltips are read
        // once per school there.
        QCOMPARE(h.list("List7")->item(1)->toolTip(),
                 QStringLiteral("بدر محمد فهد\nالرقم: S2\nالصف: الأول\nالفصل: ") +
                     (onServer() ? QStringLiteral("أ") : QStringLiteral("الأزرق")));
        QCOMPARE(h.w->roster().numbers[h.list("List7")->keyAt(1)], QStringLiteral("S2"));

        // A student added by another program.
        other->execute({QStringLiteral("insert into st_student (numberh, name1, name2, name3, name4, alsaf, "
                                       "alfasel) values ('S5', ?, ?, ?, ?, 1, 1)"),
                        {QStringLiteral("تركي"), QStringLiteral("سعد"), QStringLiteral("علي"),
                         QStringLiteral("العتيبي")}});
        day->setText(QStringLiteral("11"));
        const QString turki = QStringLiteral("تركي سعد علي العتيبي");
        QCOMPARE(h.items("List7"), QStringList({kAhmad, badr, turki}));
        QVERIFY(h.fake.messages.isEmpty());
    }

    void engineErrorsAreShownAndTheWindowGoesOn() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QCOMPARE(h.counters(), QStringList({"2", "2", "0", "0  %"}));
        f.open("raRUVI.mdb")->execute({QStringLiteral("DROP TABLE st_takhir"), {}});
        // The action shows its error once, in Arabic first; the lists and
        // the counters agree (the selection put back could not be shown
        // either), and the window is still usable.
        h.get<QComboBox>("Combo2")->setCurrentIndex(1);
        QCOMPARE(h.fake.messages.size(), 1);
        QCOMPARE(h.fake.messages[0].at(0).script(), QChar::Script_Arabic);
        QVERIFY2(h.fake.messages[0].contains("st_takhir"), qPrintable(h.fake.messages[0]));
        QCOMPARE(h.fake.titles[0], QStringLiteral("خطأ"));
        QCOMPARE(h.get<QComboBox>("Combo2")->currentIndex(), 0);
        QCOMPARE(h.list("List7")->count() + h.list("List5")->count(), 0);
        QCOMPARE(h.counters(), QStringList({"0", "0", "0", "0  %"}));
        QCOMPARE(h.fake.quits, 0);
    }

    // A failed choice puts the previous school back: the school list, the
    // file every action uses, the lists and the counters agree.
    void aRefusedOrMissingSchoolPutsThePreviousOneBack_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("said");
        QTest::newRow("unsafe code") << QStringLiteral("a/b") << QStringLiteral("a/b");
        QTest::newRow("missing file") << QStringLiteral("116") << QStringLiteral("m116AREF.mdb");
    }
    void aRefusedOrMissingSchoolPutsThePreviousOneBack() {
        QFETCH(QString, code);
        QFETCH(QString, said);
        if (onServer())
            QSKIP("about school files; a school missing on the server is refused when it is copied there");
        Fixture f;
        f.shared({{QStringLiteral("الأولى"), QStringLiteral("114")}, {QStringLiteral("الثانية"), code}});
        {
            auto w = standardSchool(f, "m114AREF.mdb");
            w->addLateness({latenessRow("S2", 1, 1446, 3, 10)});
        }
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        h.get<QComboBox>("Combo1")->setCurrentIndex(0);
        h.get<QComboBox>("Combo2")->setCurrentIndex(0);
        const QStringList present = h.items("List7");
        const QStringList late = h.items("List5");
        const QStringList counters = h.counters();

        h.get<QComboBox>("Combo4")->setCurrentIndex(1);
        QCOMPARE(h.fake.messages.size(), 1);
        QVERIFY2(h.fake.messages[0].contains(said), qPrintable(h.fake.messages[0]));
        QCOMPARE(h.get<QComboBox>("Combo4")->currentIndex(), 0);
        QCOMPARE(h.w->schoolDbPath(), f.location("m114AREF.mdb"));
        QCOMPARE(h.get<QComboBox>("Combo1")->currentIndex(), 0);
        QCOMPARE(h.get<QComboBox>("Combo2")->currentIndex(), 0);
        QCOMPARE(h.items("List7"), present);
        QCOMPARE(h.items("List5"), late);
        QCOMPARE(h.counters(), counters);
        // And the next action works on school 114.
        h.get<QComboBox>("Combo2")->setCurrentIndex(1);
        QCOMPARE(h.fake.messages.size(), 1);
        QCOMPARE(h.items("List7"), QStringList{kSaad});
    }

    void nullInATextFieldIsNamed() {
        Fixture f;
        f.shared({});
        {
            auto w = standardSchool(f);
            w->exec("UPDATE st_fosool SET faslname = NULL WHERE alsaf = 2");
        }
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        h.get<QComboBox>("Combo1")->setCurrentIndex(1);
        QCOMPARE(h.fake.messages.size(), 1);
        QVERIFY(h.fake.messages[0].contains("faslname"));
    }
};

QTEST_MAIN(TestRoster)
#include "tst_roster.moc"
