/*
 * Checks the rules behind the main screen by calling them directly with plain values; no database
 * or window is opened. Text from the date fields is followed through its stages: range errors, the
 * completeness check before recording, the reading as numbers, and the Gregorian day with its
 * question about unusual days. The panel test joins these into one entry to store, or the message
 * that stops it. The remaining slots cover the counters, the joined names and the order of the
 * sorted list. The slots share no state, and most of the larger ones take their cases from a _data
 * table.
 */
#include "dates/day_offset.h"
#include "dates/duration.h"
#include "dates/hijri_calendar.h"
#include "main_screen/rules.h"
#include "platform/sorted_list.h"

#include <QtTest>

using namespace tardel;
using namespace tardel::main_screen;

class TestRules : public QObject {
    Q_OBJECT

private slots:
    // The text has at most three decimals, without trailing zeros, and two blanks before the sign:
    // 1 of 8 is "12.5  %", not "12.500  %".
    void percentage_data() {
        QTest::addColumn<int>("late");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1 of 3") << 1 << 3 << "33.333  %";
        QTest::newRow("2 of 3") << 2 << 3 << "66.667  %";
        QTest::newRow("1 of 4") << 1 << 4 << "25  %";
        QTest::newRow("1 of 8") << 1 << 8 << "12.5  %";
        // 1/64 is exactly 1.5625 %, a true tie at the third decimal, and goes to the even digit 2.
        // The next row, 4.6875 %, goes up to the even 8. Rounding halves up would give 1.563 here
        // and still pass the next row, so both are needed.
        QTest::newRow("1 of 64 tie to even down") << 1 << 64 << "1.562  %";
        QTest::newRow("3 of 64 tie to even up") << 3 << 64 << "4.688  %";
        QTest::newRow("none late") << 0 << 5 << "0  %";
        QTest::newRow("all late") << 7 << 7 << "100  %";
        // An empty roster must give zero and not a division by zero.
        QTest::newRow("total 0") << 0 << 0 << "0  %";
        QTest::newRow("big school") << 1 << 32767 << "0.003  %";
    }
    void percentage() {
        QFETCH(int, late);
        QFETCH(int, total);
        QFETCH(QString, expected);
        QCOMPARE(percentText(late, total), expected);
    }

    void counters() {
        // The arguments are present and late; the total is their sum, 2 + 1 = 3, and the share is
        // late over total, 1 of 3.
        const CounterTexts t = counterTexts(2, 1);
        QCOMPARE(QStringList({t.total, t.present, t.late, t.percent}),
                 QStringList({"3", "2", "1", "33.333  %"}));
    }

    void fullNames() {
        QCOMPARE(fullName("a", "b", "c", "d"), QStringLiteral("a b c d"));
        // A missing part still keeps its separating blank, so the result ends in a blank here and
        // has two in a row in the next case. Trimming or collapsing blanks would change these
        // texts.
        QCOMPARE(fullName("a", "b", "c", QVariant()), QStringLiteral("a b c "));
        QCOMPARE(fullName("a", QVariant(), "c", "d"), QStringLiteral("a  c d"));
    }

    void dateChecks_data() {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QStringList>("errors");
        // Both ends of each range are allowed: day 1 to 30, month 1 to 12, year 1400 to 1500. This
        // row and the next take the ends, and the later ones step just outside them.
        QTest::newRow("limits pass") << "1"
                                     << "12"
                                     << "1400" << QStringList();
        QTest::newRow("upper limits pass") << "30"
                                           << "1"
                                           << "1500" << QStringList();
        // Empty fields are no range error, so a half-typed date is not complained about;
        // recordingDateError is what demands all three.
        QTest::newRow("empty passes") << ""
                                      << ""
                                      << "" << QStringList();
        QTest::newRow("day 0") << "0"
                               << "5"
                               << "1446" << QStringList{kDayRangeMessage};
        QTest::newRow("day 31") << "31"
                                << "5"
                                << "1446" << QStringList{kDayRangeMessage};
        QTest::newRow("month 13") << "1"
                                  << "13"
                                  << "1446" << QStringList{kMonthRangeMessage};
        QTest::newRow("month 0") << "1"
                                 << "0"
                                 << "1446" << QStringList{kMonthRangeMessage};
        QTest::newRow("year 1399") << "1"
                                   << "1"
                                   << "1399" << QStringList{kYearRangeMessage};
        QTest::newRow("year 1501") << "1"
                                   << "1"
                                   << "1501" << QStringList{kYearRangeMessage};
        // All errors are reported together, in the order day, month, year, and not just the first
        // one found.
        QTest::newRow("all three in order")
            << "99"
            << "99"
            << "14" << QStringList{kDayRangeMessage, kMonthRangeMessage, kYearRangeMessage};
    }
    // Compares the messages with their order, then checks that each error carries the field its
    // message speaks of.
    void dateChecks() {
        QFETCH(QString, day);
        QFETCH(QString, month);
        QFETCH(QString, year);
        QFETCH(QStringList, errors);
        QStringList said;
        QList<int> fields;
        for (const DateFieldError& e : dateRangeErrors(day, month, year)) {
            said << e.message;
            fields << int(e.field);
        }
        QCOMPARE(said, errors);
        // Each message names its own field.
        for (int i = 0; i < said.size(); ++i)
            QCOMPARE(fields[i], said[i] == kDayRangeMessage     ? int(DateField::Day)
                                : said[i] == kMonthRangeMessage ? int(DateField::Month)
                                                                : int(DateField::Year));
    }

    void recordingNeedsACompleteDate() {
        // An empty result means that recording may go on. Otherwise the text names the empty
        // field, and a complete date with the year 14 gives the range message.
        QVERIFY(!recordingDateError("5", "3", "1446"));
        QVERIFY(recordingDateError("", "3", "1446")->contains(QStringLiteral("اليوم")));
        QVERIFY(recordingDateError("5", "", "1446")->contains(QStringLiteral("الشهر")));
        QVERIFY(recordingDateError("5", "3", "")->contains(QStringLiteral("السنة")));
        QVERIFY(recordingDateError("5", "3", "14")->contains(kYearRangeMessage));
    }

    // The date fields as the statements compare them: each field's leading
    // number, and 0 (no stored row) for empty text, text without a number or
    // a number that is not whole.
    void theDateFieldsAsADate_data() {
        QTest::addColumn<QStringList>("fields"); // year, month, day
        QTest::addColumn<QList<int>>("date");
        QTest::newRow("plain") << QStringList{"1446", "3", "10"} << QList<int>{1446, 3, 10};
        QTest::newRow("leading zeros") << QStringList{"1446", "03", "05"} << QList<int>{1446, 3, 5};
        QTest::newRow("Arabic-Indic digits are not read here")
            << QStringList{"1446", "٣", "5"} << QList<int>{1446, 0, 5};
        QTest::newRow("empty") << QStringList{"", "3", ""} << QList<int>{0, 3, 0};
        // Text after the digits is dropped and a blank before them is skipped, but a letter in
        // front leaves no leading number: "1446x" gives 1446, " 7" gives 7 and "x5" gives 0.
        QTest::newRow("text after the number") << QStringList{"1446x", " 7", "x5"} << QList<int>{1446, 7, 0};
        // "3.5" becomes 0 and not 3; cutting it to 3 would find the students of a month nobody
        // entered.
        QTest::newRow("not whole") << QStringList{"1446", "3.5", "10"} << QList<int>{1446, 0, 10};
    }
    void theDateFieldsAsADate() {
        QFETCH(QStringList, fields);
        QFETCH(QList<int>, date);
        const dates::HijriDate day = lateness::dateOfFields(fields[0], fields[1], fields[2]);
        QCOMPARE((QList<int>{day.year, day.month, day.day}), date);
    }

    // The panel's values become the row every checked student gets, or the
    // message that stops the recording.
    void thePanelGivesTheEntry() {
        PanelValues v{"05", "3", "1446", 2, 1, 1, 4, QStringLiteral("زحام"), "1", ""};
        // std::get throws if the result holds the message instead of an entry, so a wrongly
        // refused panel cannot pass unnoticed.
        const auto entry = std::get<lateness::LatenessEntry>(latenessEntryOf(v));
        QVERIFY(entry.date == (dates::HijriDate{1446, 3, 5}));
        QCOMPARE(entry.excuse, 2);
        QCOMPARE(entry.lateType, 1);
        QCOMPARE(entry.term, std::optional<int>(2));
        QCOMPARE(entry.weekNo, std::optional<int>(4));
        QCOMPARE(entry.reason, QStringLiteral("زحام"));
        // One hour with the minutes left empty counts as 60 minutes, so an empty minutes field is
        // read as zero.
        QCOMPARE(entry.duration, dates::durationFieldText(60));
        // Week "-" and no term are stored as none.
        v.weekIndex = 0;
        // -1 is the index of a list with nothing chosen. It must become an empty term and not a
        // number worked out from -1.
        v.termIndex = -1;
        const auto bare = std::get<lateness::LatenessEntry>(latenessEntryOf(v));
        QVERIFY(!bare.weekNo && !bare.term);
        // A day or more, or an incomplete date, stores nothing.
        v.hours = "24";
        QVERIFY(std::get<QString>(latenessEntryOf(v)).contains(QStringLiteral("24")));
        // The hours are made valid again first, so that the next refusal can only come from the
        // missing year.
        v.hours = "0";
        v.year = "";
        QVERIFY(std::get<QString>(latenessEntryOf(v)).contains(QStringLiteral("السنة")));
    }

    // A day after today, a Friday or a Saturday is asked about before
    // recording, naming the weekday and the Gregorian date.
    void unusualRecordingDays_data() {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("question"); // empty: none asked
        // Must be the same day as the one passed to unusualRecordingDayQuestion in the test below;
        // otherwise the rows for "today" and "tomorrow" lose their meaning.
        const QDate today(2024, 9, 12);        // a Thursday
        QTest::newRow("today") << today << QString();
        QTest::newRow("an earlier Wednesday") << QDate(2024, 9, 4) << QString();
        QTest::newRow("an earlier Friday")
            << QDate(2024, 9, 6) << QStringLiteral("التاريخ المدخل يوافق الجمعة 6/9/2024م، وهو يوم عطلة.");
        QTest::newRow("an earlier Saturday")
            << QDate(2024, 9, 7) << QStringLiteral("التاريخ المدخل يوافق السبت 7/9/2024م، وهو يوم عطلة.");
        // Both reasons apply here, and they must be joined in one sentence and not asked as two
        // questions.
        QTest::newRow("tomorrow, a Friday")
            << QDate(2024, 9, 13)
            << QStringLiteral("التاريخ المدخل يوافق الجمعة 13/9/2024م، وهو بعد اليوم ويوم عطلة.");
        QTest::newRow("next Sunday") << QDate(2024, 9, 15)
                                     << QStringLiteral(
                                            "التاريخ المدخل يوافق الأحد 15/9/2024م، وهو بعد اليوم.");
        QTest::newRow("next year") << QDate(2025, 1, 1)
                                   << QStringLiteral(
                                          "التاريخ المدخل يوافق الأربعاء 1/1/2025م، وهو بعد اليوم.");
    }
    void unusualRecordingDays() {
        QFETCH(QDate, day);
        QFETCH(QString, question);
        const auto asked = unusualRecordingDayQuestion(day, QDate(2024, 9, 12));
        // For an ordinary day the result itself must be empty, not an empty text, and there is
        // nothing further to read.
        if (question.isEmpty()) {
            QVERIFY(!asked);
            return;
        }
        QVERIFY(asked);
        // Only the first line is compared in full; the question to the user is looked for anywhere
        // in the text.
        QCOMPARE(asked->section(u'\n', 0, 0), question);
        QVERIFY(asked->contains(QStringLiteral("هل تريد تسجيل التأخر")));
    }

    // The date fields show today shifted by the day offset; the Gregorian
    // day of what they hold takes the shift off again.
    void theCivilDayOfTheEnteredDate() {
        const QDate shown = *dates::HijriCalendar::toDate(1446, 3, 10);
        QCOMPARE(civilDayOf("1446", "3", "10", dates::kNoShiftIndex), std::optional<QDate>(shown));
        // One step above the no-shift index means the fields show a day later than the real one,
        // so the result is one day earlier than the date shown.
        QCOMPARE(civilDayOf("1446", "3", "10", dates::kNoShiftIndex + 1),
                 std::optional<QDate>(shown.addDays(-1)));
        // Index 0 stands for fields showing two days too early, so two days are added. In the next
        // line -1, no choice made, counts as no shift.
        QCOMPARE(civilDayOf("1446", "3", "10", 0), std::optional<QDate>(shown.addDays(2)));
        QCOMPARE(civilDayOf("1446", "3", "10", -1), std::optional<QDate>(shown));
        // No day can be worked out from an incomplete date or, in the next line, from a year
        // outside the allowed range; the result is empty and not a guessed date.
        QCOMPARE(civilDayOf("1446", "3", "", dates::kNoShiftIndex), std::nullopt);
        QCOMPARE(civilDayOf("14", "3", "10", dates::kNoShiftIndex), std::nullopt);
        // Day and month are written without leading zeros, so September is 9 and not 09.
        QCOMPARE(civilDayText(QDate(2024, 9, 13)), QStringLiteral("الجمعة 13/9/2024م"));
        QCOMPARE(civilDayText(QDate(2026, 12, 14)), QStringLiteral("الاثنين 14/12/2026م"));
    }

    void arabicOrder() {
        using tardel::platform::SortedList;
        // Alef forms sort together, before beh; identical texts are equal.
        QVERIFY(SortedList::lessThan(QStringLiteral("أحمد"), QStringLiteral("بدر")));
        QVERIFY(SortedList::lessThan(QStringLiteral("إبراهيم"), QStringLiteral("بدر")));
        QVERIFY(SortedList::lessThan(QStringLiteral("آدم"), QStringLiteral("بدر")));
        // A text must not count as less than itself; sorting needs such a strict order, and the
        // order of equal entries below rests on it.
        QVERIFY(!SortedList::lessThan(QStringLiteral("سعد"), QStringLiteral("سعد")));
        SortedList list(true);
        list.setEntries({{QStringLiteral("بدر"), 0, {}},
                         {QStringLiteral("سعد"), 1, {}},
                         {QStringLiteral("إياد"), 2, {}},
                         {QStringLiteral("سعد"), 3, {}}});
        // An entry equal to ones already listed goes behind them, so key 4 comes after 1 and 3.
        // Keys tell students with the same name apart, which is why their order is checked along
        // with the texts.
        list.insertSorted({QStringLiteral("سعد"), 4, {}});
        QStringList texts;
        QList<int> keys;
        for (int i = 0; i < list.count(); ++i) {
            texts << list.item(i)->text();
            keys << list.keyAt(i);
        }
        QCOMPARE(texts, QStringList({"إياد", "بدر", "سعد", "سعد", "سعد"}));
        QCOMPARE(keys, QList<int>({2, 0, 1, 3, 4})); // equal texts keep their arrival order
    }
};

QTEST_MAIN(TestRules)
#include "tst_rules.moc"
