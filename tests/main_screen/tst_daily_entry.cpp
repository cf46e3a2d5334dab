// Faster daily entry: the search boxes over the lists, digits in all three
// forms, the arrival time, and the keyboard alone.
#include "dates/arrival.h"
#include "harness.h"
#include "platform/arabic_text.h"
#include "platform/settings.h"

#include <QKeyEvent>

using namespace tardel;
using namespace tardel::test;
using End = main_screen::MainWindow::StartupEnd;

namespace {

// Hidden rows still count in count() and keep their row numbers, so a filtered list has to be
// asked row by row. The names come back in list order, which makes each comparison below check the
// order as well as the choice.
QStringList shown(platform::SortedList* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        if (!list->item(i)->isHidden())
            names << list->item(i)->text();
    }
    return names;
}

} // namespace

// Qt Test runs a private slot once for each row of the slot with the same name and "_data", or
// once if there is none. The tests that need a window build their own Fixture and Harness as
// locals, so no check, search text or stored row passes from one test to the next.
class TestDailyEntry : public QObject {
    Q_OBJECT

private slots:
    void searchIgnoresTheFormsOfLetters_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::newRow("alef hamza above") << QStringLiteral("أحمد علي") << QStringLiteral("احمد") << true;
        QTest::newRow("alef hamza below") << QStringLiteral("إبراهيم") << QStringLiteral("ابراهيم") << true;
        QTest::newRow("alef madda") << QStringLiteral("آل سعود") << QStringLiteral("ال سعود") << true;
        // Here the hamza is in the typed text and the stored name has none, the reverse of the
        // first row. Folding the stored name alone would pass that one and fail this one.
        QTest::newRow("typed with hamza") << QStringLiteral("احمد") << QStringLiteral("أحمد") << true;
        QTest::newRow("taa marbuta") << QStringLiteral("حمزة") << QStringLiteral("حمزه") << true;
        QTest::newRow("alef maqsura") << QStringLiteral("مصطفى") << QStringLiteral("مصطفي") << true;
        QTest::newRow("diacritics") << QStringLiteral("مُحَمَّد") << QStringLiteral("محمد") << true;
        QTest::newRow("tatweel") << QStringLiteral("محـــمد") << QStringLiteral("محمد") << true;
        // The typed letters begin the third word, so a match that looked at the first name alone
        // would fail.
        QTest::newRow("part of a later name")
            << QStringLiteral("خالد محمد فهد") << QStringLiteral("فه") << true;
        QTest::newRow("another name") << QStringLiteral("خالد محمد فهد") << QStringLiteral("سعد") << false;
        // A null QString stands for an empty box, which must hide nobody.
        QTest::newRow("empty shows all") << QStringLiteral("خالد") << QString() << true;
        QTest::newRow("latin in any case") << QStringLiteral("Khalid") << QStringLiteral("kHA") << true;
        // É and é differ in case outside ASCII, so the comparison has to fold case by Unicode
        // rules. The accent itself is typed here, so this row says nothing about leaving it out.
        QTest::newRow("accented latin in any case")
            << QStringLiteral("Élise") << QStringLiteral("éLI") << true;
    }
    void searchIgnoresTheFormsOfLetters() {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        // The number 1000 contains none of the typed texts, so a true result for a row with typed
        // text must come from the name.
        QCOMPARE(platform::matchesSearch(name, QStringLiteral("1000"), typed), matches);
    }

    void searchFindsStudentNumbersInAnyDigits() {
        // "0123" is the tail of 1000123, so a number matches from the middle and not just from its
        // first digit. The next two calls type the same kind of tail in Arabic-Indic and in
        // Persian digits; the last makes sure a number that lacks the digits is turned away.
        QVERIFY(platform::matchesSearch(QStringLiteral("خالد"), QStringLiteral("1000123"),
                                        QStringLiteral("0123")));
        QVERIFY(platform::matchesSearch(QStringLiteral("خالد"), QStringLiteral("1000123"),
                                        QStringLiteral("٠١٢٣")));
        QVERIFY(platform::matchesSearch(QStringLiteral("خالد"), QStringLiteral("1000123"),
                                        QStringLiteral("۱۲۳")));
        QVERIFY(!platform::matchesSearch(QStringLiteral("خالد"), QStringLiteral("1000123"),
                                         QStringLiteral("999")));
    }

    void digitsOfEveryFormAreKeptAsAscii_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("kept");
        QTest::newRow("ascii") << "1447" << int(QValidator::Acceptable) << "1447";
        QTest::newRow("arabic-indic") << QStringLiteral("١٤٤٧") << int(QValidator::Acceptable) << "1447";
        QTest::newRow("persian") << QStringLiteral("۱۴۴۷") << int(QValidator::Acceptable) << "1447";
        QTest::newRow("mixed") << QStringLiteral("1٤۴7") << int(QValidator::Acceptable) << "1447";
        // The digits are rewritten even when the answer is Invalid: five Arabic-Indic digits
        // exceed the limit of four, yet the text comes back as "14470".
        QTest::newRow("too long") << QStringLiteral("١٤٤٧٠") << int(QValidator::Invalid) << "14470";
        QTest::newRow("a letter") << QStringLiteral("14a") << int(QValidator::Invalid) << "14a";
    }
    void digitsOfEveryFormAreKeptAsAscii() {
        QFETCH(QString, typed);
        QFETCH(int, state);
        QFETCH(QString, kept);
        // The 4 is the greatest number of digits taken. validate() gets the text by reference and
        // rewrites it in place, which is why typed is compared again after the call; QFETCH made a
        // local copy, so the table row stays as it was.
        platform::DigitsValidator validator(4, nullptr);
        int pos = 0;
        QCOMPARE(int(validator.validate(typed, pos)), state);
        QCOMPARE(typed, kept);
    }

    void arrivalGivesTheDuration_data() {
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<int>("minutes"); // -1: a message, no duration
        QTest::newRow("25 minutes") << QTime(7, 0) << "7:25" << 25;
        QTest::newRow("arabic digits") << QTime(7, 0) << QStringLiteral("٧:٢٥") << 25;
        // Without a colon the last two digits are the minutes: 0830 is 8:30, 90 minutes after
        // 7:00.
        QTest::newRow("no colon") << QTime(7, 0) << "0830" << 90;
        QTest::newRow("one minute") << QTime(7, 0) << "7:01" << 1;
        // Lateness starts at one minute; an arrival equal to the start gives a message, not a
        // duration of 0.
        QTest::newRow("at the start") << QTime(7, 0) << "7:00" << -1;
        QTest::newRow("before the start") << QTime(7, 0) << "6:50" << -1;
        // The clock passes midnight: 0:30 less 23:00 is -1350 minutes, and adding the 1440 of a
        // day gives 90. The row above must not be carried over in the same way: 6:50 against 7:00
        // would become 1430 minutes, and a message is wanted instead.
        QTest::newRow("after midnight") << QTime(23, 0) << "0:30" << 90;
        QTest::newRow("late start") << QTime(7, 30) << "9:05" << 95;
    }
    void arrivalGivesTheDuration() {
        QFETCH(QTime, start);
        QFETCH(QString, arrival);
        QFETCH(int, minutes);
        const auto time = dates::parseClockTime(arrival);
        // QVERIFY leaves the test when it fails, so the dereference below is not reached without a
        // time.
        QVERIFY(time);
        const auto late = dates::lateMinutes(start, *time);
        if (minutes < 0) {
            // lateMinutes answers with either the minutes or a sentence for the clerk. Which one
            // it holds is checked, but not the wording.
            QVERIFY(std::holds_alternative<QString>(late));
        } else {
            QVERIFY(std::holds_alternative<int>(late));
            QCOMPARE(std::get<int>(late), minutes);
        }
        // These two do not depend on the row: 25 is no hour of the day, and a lone "7" has no
        // minutes.
        QVERIFY(!dates::parseClockTime("25:10"));
        QVERIFY(!dates::parseClockTime("7"));
    }

    void theSearchBoxesFilterWithoutTouchingChecksOrCounters() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QVERIFY(h.showActive());
        h.get<QCheckBox>("Check2")->setChecked(true); // the whole school: four students
        auto* present = h.list("List7");
        // Taken before the check and the search, so the comparison below shows that neither of
        // them moves the counters.
        const QStringList counters = h.counters();
        h.check("List7", h.rowOf("List7", kAhmad)); // checked, then hidden
        auto* search = h.get<QLineEdit>("presentSearch");
        typeText(search, QStringLiteral("فهد"));
        // فهد is the third word of Khalid's name and the first of Fahd's, so both stay; the other
        // two students are hidden.
        QCOMPARE(shown(present), QStringList({kKhalid, kFahd}));
        QCOMPARE(h.counters(), counters);
        QVERIFY(present->isChecked(h.rowOf("List7", kAhmad)));
        // Recording takes the hidden checked entry too: checks are checks.
        h.get<QPushButton>("Command1")->click();
        QCOMPARE(h.items("List5"), QStringList{kAhmad});
        // One of four students is now late: 4 in all, 3 present, 1 late, and 1/4 is 25 percent.
        QCOMPARE(h.counters(), QStringList({"4", "3", "1", "25  %"}));
        // Escape clears the box and shows everyone.
        QTest::keyClick(search, Qt::Key_Escape);
        QCOMPARE(search->text(), QString());
        QCOMPARE(shown(present).size(), 3);
        // By number, in Arabic-Indic digits.
        typeText(search, QStringLiteral("S٣"));
        // A Latin letter and an Arabic-Indic digit in one text: the digit is folded and the number
        // S3 is found.
        QCOMPARE(shown(present), QStringList{kSaad});
        // The late list has its own box.
        typeText(h.get<QLineEdit>("lateSearch"), QStringLiteral("سعد"));
        QCOMPARE(shown(h.list("List5")), QStringList{kAhmad});
    }

    void theWholeMorningByKeyboard() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QVERIFY(h.showActive());
        // Fixes the start that the arrival times below are measured from.
        QVERIFY(platform::writeStartTime(h.offsetDir.filePath("tardel.ini"), QTime(7, 0)));
        // Search, move into the list, check with Space.
        auto* search = h.get<QLineEdit>("presentSearch");
        search->setFocus();
        typeText(search, QStringLiteral("خالد"));
        QTest::keyClick(search, Qt::Key_Tab);
        auto* present = h.list("List7");
        QCOMPARE(QApplication::focusWidget(), present);
        QTest::keyClick(present, Qt::Key_Down);
        QTest::keyClick(present, Qt::Key_Space);
        QVERIFY(present->isChecked(h.rowOf("List7", kKhalid)));
        // The day typed in Arabic-Indic digits, the arrival time, Enter on
        // the record button.
        auto* day = h.get<QLineEdit>("Text1(0)");
        day->setFocus();
        // Selected first so that the typed digits replace the day already there and are not added
        // to it.
        day->selectAll();
        typeText(day, QStringLiteral("١٠"));
        QCOMPARE(day->text(), QStringLiteral("10"));
        auto* arrival = h.get<QLineEdit>("arrivalTime");
        arrival->setFocus();
        typeText(arrival, QStringLiteral("7:25"));
        QTest::keyClick(arrival, Qt::Key_Return);
        // 7:25 less 7:00 is 25 minutes, which leaves 0 for the other duration field.
        QCOMPARE(h.text("Text1(3)"), QStringLiteral("25"));
        QCOMPARE(h.text("Text1(4)"), QStringLiteral("0"));
        // Enter went on to the record button.
        QCOMPARE(QApplication::focusWidget(), h.get<QPushButton>("Command1"));
        present->setFocus();
        h.check("List7", h.rowOf("List7", kKhalid)); // the date change reset the lists
        auto* record = h.get<QPushButton>("Command1");
        record->setFocus();
        QTest::keyClick(record, Qt::Key_Return);
        QCOMPARE(h.items("List5"), QStringList{kKhalid});
        // The duration is stored as a time of day on 1900-01-01, so 25 minutes reads 00:25:00. The
        // day typed as ١٠ is stored as 10.
        QCOMPARE(f.dump("raRUVI.mdb", "select numberh, date1_d, almodah from st_takhir"),
                 QStringLiteral("S2|10|1900-01-01 00:25:00"));

        // An arrival before the start is no lateness: said, and the
        // duration fields keep what they hold.
        h.get<QLineEdit>("Text1(3)")->setText(QStringLiteral("12"));
        arrival->setFocus();
        arrival->selectAll();
        typeText(arrival, QStringLiteral("6:55"));
        QTest::keyClick(arrival, Qt::Key_Return);
        // This is the first message of the whole test, so the count also shows that the recording
        // above raised none.
        QCOMPARE(h.fake.messages.size(), 1);
        QCOMPARE(h.text("Text1(3)"), QStringLiteral("12"));
        QCOMPARE(QApplication::focusWidget(), arrival); // to be typed again
    }

    // The box keeps what was typed while the lists are made anew: another
    // section, or names another program changed, are searched as they are
    // now, never as they were when the box was typed into.
    void theSearchFollowsTheListsMadeAnew_data() {
        // "change" picks the branch the test takes. "before" is what the typed text finds in the
        // first lists; where it is empty, a name in "after" can come only from searching the new
        // lists.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // The strings are compared exactly, so the blank at the end counts. The rename changes
        // name1 alone and leaves the rest of the list's text as it was.
        const QString badr = QStringLiteral("بدر محمد فهد ");
        QTest::newRow("another section")
            << QStringLiteral("الحربي") << "section" << QStringList{} << QStringList{kSaad};
        QTest::newRow("a name another program gave")
            << QStringLiteral("بدر") << "rename" << QStringList{} << QStringList{badr};
        QTest::newRow("a name another program took away")
            << QStringLiteral("خالد") << "rename" << QStringList{kKhalid} << QStringList{};
        QTest::newRow("a student another program added")
            << QStringLiteral("تركي") << "add" << QStringList{}
            << QStringList{QStringLiteral("تركي سعد علي العتيبي")};
    }
    void theSearchFollowsTheListsMadeAnew() {
        QFETCH(QString, typed);
        QFETCH(QString, change);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        auto* present = h.list("List7");
        // Typed before the change and not touched again, so the second comparison rests on the
        // text the box has kept.
        typeText(h.get<QLineEdit>("presentSearch"), typed);
        QCOMPARE(shown(present), before);

        // A second connection to the same database plays the other program; the window is not told
        // of what it writes.
        auto other = f.open(QStringLiteral("raRUVI.mdb"));
        if (change == "section") {
            h.get<QComboBox>("Combo2")->setCurrentIndex(1);
        } else {
            if (change == "rename")
                other->execute({QStringLiteral("update st_student set name1 = ? where numberh = 'S2'"),
                                {QStringLiteral("بدر")}});
            else
                other->execute(
                    {QStringLiteral("insert into st_student (numberh, name1, name2, name3, name4, alsaf, "
                                    "alfasel) values ('S5', ?, ?, ?, ?, 1, 1)"),
                     {QStringLiteral("تركي"), QStringLiteral("سعد"), QStringLiteral("علي"),
                      QStringLiteral("العتيبي")}});
            h.get<QLineEdit>("Text1(0)")->setText(QStringLiteral("11")); // the lists are made anew
        }
        QCOMPARE(shown(present), after);
        QVERIFY(h.fake.messages.isEmpty());
    }

    // A key acts on the entry the clerk sees, never on one the search hid.
    void theKeyboardNeverActsOnAHiddenEntry() {
        Fixture f;
        f.shared({});
        standardSchool(f);
        Harness h(f);
        QCOMPARE(h.start(), End::Complete);
        QVERIFY(h.showActive());
        h.get<QCheckBox>("Check2")->setChecked(true); // the whole school: four students
        auto* search = h.get<QLineEdit>("presentSearch");
        auto* present = h.list("List7");
        // Reads the checks of all rows, hidden ones included, in list order and not in the order
        // they were made.
        auto checkedNames = [&](platform::SortedList* list) {
            QStringList names;
            for (int row : list->checkedRows())
                names << list->item(row)->text();
            return names;
        };
        auto searchFor = [&](const QString& text) {
            search->setFocus();
            // Escape empties the box first, because typing adds to the text that is there.
            QTest::keyClick(search, Qt::Key_Escape);
            typeText(search, text);
        };
        searchFor(QStringLiteral("خالد"));
        QTest::keyClick(search, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), present);
        // No arrow key comes before this Space: the one shown entry must already be current when
        // Tab reaches the list.
        QTest::keyClick(present, Qt::Key_Space);
        QCOMPARE(checkedNames(present), QStringList{kKhalid});

        // Another search: Space checks the one now shown; the hidden check stays.
        searchFor(QStringLiteral("سعد ناصر"));
        QTest::keyClick(search, Qt::Key_Tab);
        QTest::keyClick(present, Qt::Key_Space);
        QCOMPARE(checkedNames(present), QStringList({kKhalid, kSaad}));

        // Nobody shown: no current entry, and no key checks anyone.
        searchFor(QStringLiteral("لا أحد"));
        // A current row left on a hidden entry would let Space change a check the clerk cannot
        // see.
        QCOMPARE(present->currentRow(), -1);
        QTest::keyClick(search, Qt::Key_Tab);
        for (Qt::Key key : {Qt::Key_Home, Qt::Key_End, Qt::Key_Down, Qt::Key_PageUp})
            QTest::keyClick(present, key);
        QTest::keyClick(present, Qt::Key_Space);
        QCOMPARE(checkedNames(present), QStringList({kKhalid, kSaad}));

        // Home, End, the arrows and typed letters stay among the shown entries.
        searchFor(QStringLiteral("فهد"));
        QTest::keyClick(search, Qt::Key_Tab);
        typeText(present, QStringLiteral("س")); // سعد is hidden: not found
        QCOMPARE(present->currentRow(), h.rowOf("List7", kKhalid));
        QTest::keyClick(present, Qt::Key_Home);
        // Typed letters are matched from the start of the text: Khalid's name also holds فهد, but
        // begins with another letter, so the current row moves on to Fahd.
        typeText(present, QStringLiteral("ف"));
        QCOMPARE(present->currentRow(), h.rowOf("List7", kFahd));
        QTest::keyClick(present, Qt::Key_End);
        // End already stands on the last shown entry, so Down has to stay there and not step onto
        // a hidden row.
        QTest::keyClick(present, Qt::Key_Down);
        QTest::keyClick(present, Qt::Key_Space); // on فهد عمر, the last shown
        QTest::keyClick(present, Qt::Key_Home);
        QTest::keyClick(present, Qt::Key_Space); // خالد محمد فهد: unchecked again
        // Khalid and Saad were checked; Space on Fahd adds him and Space on Khalid takes him away,
        // which leaves Saad and Fahd.
        QCOMPARE(checkedNames(present), QStringList({kSaad, kFahd}));

        // Enter with exactly one shown checks it and goes on to the details;
        // with two shown it does nothing.
        searchFor(QStringLiteral("فهد"));
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), search);
        searchFor(QStringLiteral("القحطاني"));
        QTest::keyClick(search, Qt::Key_Return);
        // Ahmad is the one new name, so this also shows that the Enter with two entries shown
        // changed no check.
        QCOMPARE(checkedNames(present), QStringList({kAhmad, kSaad, kFahd}));
        QCOMPARE(QApplication::focusWidget(), h.get<QComboBox>("Combo3(0)"));

        h.get<QPushButton>("Command1")->click();
        // Ahmad alone is shown at this moment, but all three checked students are recorded.
        QCOMPARE(h.items("List5"), QStringList({kAhmad, kSaad, kFahd}));
        // The late list's box: Enter checks the one found and goes to its button.
        auto* lateSearch = h.get<QLineEdit>("lateSearch");
        lateSearch->setFocus();
        typeText(lateSearch, QStringLiteral("الحربي"));
        QTest::keyClick(lateSearch, Qt::Key_Return);
        QCOMPARE(checkedNames(h.list("List5")), QStringList{kSaad});
        QCOMPARE(QApplication::focusWidget(), h.get<QPushButton>("Command2"));
    }

    void theStartTimeIsKeptInTheSettingsFile() {
        QTemporaryDir dir;
        const QString file = dir.filePath("tardel.ini");
        QCOMPARE(platform::readStartTime(file), QTime(7, 0)); // no file: the default
        QVERIFY(platform::writeStartTime(file, QTime(7, 45)));
        QCOMPARE(platform::readStartTime(file), QTime(7, 45));
        QFile bad(file);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // Opening with WriteOnly emptied the file, so the 7:45 is gone and the 7:00 read below is
        // the default, used for a text that is no time.
        bad.write("[day]\nstart=half past seven\n");
        bad.close();
        QCOMPARE(platform::readStartTime(file), QTime(7, 0));
    }

    // How long a server call may hold the window: [connection]
    // timeout_seconds, a whole number of seconds; 30 otherwise; one longer
    // than five minutes is refused (-1 here).
    void theServerTimeLimitIsReadFromTheSettingsFile_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("seconds");
        // Empty contents mean that the test writes no file at all.
        QTest::newRow("no file") << QByteArray() << 30;
        QTest::newRow("set") << QByteArray("[connection]\ntimeout_seconds=5\n") << 5;
        QTest::newRow("not a number") << QByteArray("[connection]\ntimeout_seconds=soon\n") << 30;
        QTest::newRow("zero") << QByteArray("[connection]\ntimeout_seconds=0\n") << 30;
        // The limit itself is allowed: 300 seconds are taken, 301 refused. Zero and words fall
        // back to 30 instead of being refused.
        QTest::newRow("five minutes") << QByteArray("[connection]\ntimeout_seconds=300\n") << 300;
        QTest::newRow("longer") << QByteArray("[connection]\ntimeout_seconds=301\n") << -1;
        QTest::newRow("a day") << QByteArray("[connection]\ntimeout_seconds=86400\n") << -1;
    }
    void theServerTimeLimitIsReadFromTheSettingsFile() {
        QFETCH(QByteArray, ini);
        QFETCH(int, seconds);
        QTemporaryDir dir;
        const QString file = dir.filePath("tardel.ini");
        if (!ini.isEmpty()) {
            // f is local to this block, so it is closed and its contents are flushed at the brace,
            // before the settings are read.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        // The refusal is an empty optional; value_or turns it into the table's -1, which is not a
        // time limit any row expects.
        QCOMPARE(platform::serverTimeLimitFromSettings(file).value_or(-1), seconds);
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_MAIN(TestDailyEntry)
#include "tst_daily_entry.moc"
