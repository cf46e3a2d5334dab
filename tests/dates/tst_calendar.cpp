/*
 * Checks the Hijri calendar conversions and the helpers for hours and minutes against fixed
 * expected values. Known dates are converted in both directions, so fromDate and toDate must each
 * agree with the table and not only with each other. Texts typed as year, month and day go through
 * fromTexts, and an accepted date is read back with fromDate. The slots share no state, so each
 * builds what it needs.
 */
#include "dates/duration.h"
#include "dates/hijri_calendar.h"

#include <QtTest>

using namespace tardel::dates;

// Qt Test runs the private slots as tests. A slot whose name ends in _data only fills the table
// for its namesake, which then runs once per row.
class TestCalendar : public QObject {
    Q_OBJECT

private slots:
    // Published Umm al-Qura month starts.
    void publishedDates_data() {
        // Column names and types must match the QFETCH lines of the test, and each row streams its
        // values in column order.
        QTest::addColumn<QDate>("gregorian");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("m");
        QTest::addColumn<int>("d");
        QTest::newRow("1 Shawwal 1444") << QDate(2023, 4, 21) << 1444 << 10 << 1;
        QTest::newRow("1 Ramadan 1445") << QDate(2024, 3, 11) << 1445 << 9 << 1;
        QTest::newRow("1 Muharram 1446") << QDate(2024, 7, 7) << 1446 << 1 << 1;
        QTest::newRow("1 Muharram 1447") << QDate(2025, 6, 26) << 1447 << 1 << 1;
        QTest::newRow("1 Ramadan 1447") << QDate(2026, 2, 18) << 1447 << 9 << 1;
    }
    void publishedDates() {
        QFETCH(QDate, gregorian);
        QFETCH(int, y);
        QFETCH(int, m);
        QFETCH(int, d);
        QCOMPARE(HijriCalendar::fromDate(gregorian), (HijriDate{y, m, d}));
        // toDate returns an optional, and QCOMPARE needs the same type on both sides, so the
        // expected date is wrapped.
        QCOMPARE(HijriCalendar::toDate(y, m, d), std::optional<QDate>(gregorian));
        // The day before is the last day of the previous month.
        const HijriDate before = HijriCalendar::fromDate(gregorian.addDays(-1));
        // Month 1 steps back to month 12 of the year before: 1/1/1446 must give month 12 of 1445,
        // while 1/10/1444 gives month 9 of 1444.
        QCOMPARE(before.month, m == 1 ? 12 : m - 1);
        QCOMPARE(before.year, m == 1 ? y - 1 : y);
        QVERIFY(before.day == 29 || before.day == 30);
    }

    void shiftsCrossMonthAndYearEnds() {
        // The last day of month 12 of 1445, plus one day, is 1 Muharram 1446.
        const QDate lastOf1445 = QDate(2024, 7, 7).addDays(-1);
        QCOMPARE(HijriCalendar::fromDate(lastOf1445.addDays(1)), (HijriDate{1446, 1, 1}));
        QCOMPARE(HijriCalendar::fromDate(QDate(2024, 7, 7).addDays(-2)).year, 1445);
        // Month and day are not padded: month 4 stays "4", not "04".
        QCOMPARE(HijriCalendar::labelText({1430, 4, 20}), QStringLiteral("1430/4/20"));
    }

    void componentsCarry() {
        // Day 35 and month 13 carry into the next month and year.
        const auto month8Day35 = HijriCalendar::toDate(1445, 8, 35);
        // A failed QVERIFY leaves the slot, so the empty optional is not dereferenced below.
        QVERIFY(month8Day35);
        const HijriDate h = HijriCalendar::fromDate(*month8Day35);
        QCOMPARE(h.month, 9);
        // 35 - 30 leaves day 5 and 35 - 29 leaves day 6.
        QVERIFY(h.day == 5 || h.day == 6); // month 8 has 29 or 30 days
        QCOMPARE(HijriCalendar::toDate(1445, 13, 1), HijriCalendar::toDate(1446, 1, 1));
    }

    void boundsAndTexts_data() {
        QTest::addColumn<QString>("y");
        QTest::addColumn<QString>("m");
        QTest::addColumn<QString>("d");
        QTest::addColumn<bool>("isDate");
        QTest::newRow("1400/1/1") << "1400"
                                  << "1"
                                  << "1" << true;
        QTest::newRow("1500/12/29") << "1500"
                                    << "12"
                                    << "29" << true;
        QTest::newRow("below range") << "1299"
                                     << "1"
                                     << "1" << false;
        QTest::newRow("above range") << "1601"
                                     << "1"
                                     << "1" << false;
        // A year typed halfway is refused, neither taken as year 14 nor completed to a year in the
        // 1400s.
        QTest::newRow("partial year") << "14"
                                      << "1"
                                      << "1" << false;
        QTest::newRow("year zero") << "0"
                                   << "1"
                                   << "1" << false;
        QTest::newRow("empty day") << "1446"
                                   << "1"
                                   << "" << false;
        QTest::newRow("non-numeric") << "1446"
                                     << "x"
                                     << "1" << false;
        // "01" and "05" become 1 and 5 through toInt, so the date must read back as 1446/1/5.
        QTest::newRow("leading zeros") << "1446"
                                       << "01"
                                       << "05" << true;
    }
    void boundsAndTexts() {
        QFETCH(QString, y);
        QFETCH(QString, m);
        QFETCH(QString, d);
        QFETCH(bool, isDate);
        const auto date = HijriCalendar::fromTexts(y, m, d);
        QCOMPARE(date.has_value(), isDate);
        // The round trip also shows that no component was carried into the next month or year.
        // Refused rows have no date to read.
        if (date) // a built date reads back as the same components
            QCOMPARE(HijriCalendar::fromDate(*date), (HijriDate{y.toInt(), m.toInt(), d.toInt()}));
    }

    // Every total of hours and minutes, on screen, on paper and in files,
    // comes from this one text: minutes always have two digits.
    void hoursMinutesTexts_data() {
        // Qt Test checks the type of each streamed value against its column, so the rows need the
        // qint64 casts; a plain int would abort the test.
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << QStringLiteral("0:00");
        QTest::newRow("minutes only") << qint64(5) << QStringLiteral("0:05");
        // 67 * 60 + 4 is 4024 minutes. Hours run on past 24 and do not wrap into days.
        QTest::newRow("67 h 04 min") << qint64(67 * 60 + 4) << QStringLiteral("67:04");
        QTest::newRow("33 h 02 min") << qint64(33 * 60 + 2) << QStringLiteral("33:02");
        QTest::newRow("two-digit minutes") << qint64(70) << QStringLiteral("1:10");
        QTest::newRow("whole hours") << qint64(600) << QStringLiteral("10:00");
        // The sign stands once, before the hours: -65 is one hour and five minutes below zero.
        QTest::newRow("below zero") << qint64(-65) << QStringLiteral("-1:05");
    }
    void hoursMinutesTexts() {
        QFETCH(qint64, minutes);
        QFETCH(QString, text);
        QCOMPARE(hoursMinutesText(minutes), text);
    }

    void durations() {
        QCOMPARE(durationMinutes(1, 30), std::optional<int>(90));
        // Minutes above 59 are accepted while the total stays under a day.
        QCOMPARE(durationMinutes(0, 75), std::optional<int>(75));
        QCOMPARE(durationMinutes(23, 59), std::optional<int>(1439));
        // The limit is on the total: 23:59 gives 1439 and passes, while 24:00 and 23:60 both make
        // 1440 and are refused.
        QCOMPARE(durationMinutes(24, 0), std::nullopt);
        QCOMPARE(durationMinutes(23, 60), std::nullopt);
        QCOMPARE(durationMinutes(99, 99), std::nullopt);
        // The date follows the seconds with no blank between them, and the comparison is exact.
        QCOMPARE(durationFieldText(90), QStringLiteral("1:30:001900-01-01"));
        QCOMPARE(durationFieldText(0), QStringLiteral("0:00:001900-01-01"));
        // Seconds are dropped, not rounded: 1 * 60 + 5 is 65 despite the 59 seconds.
        QCOMPARE(storedDurationMinutes(QDateTime(QDate(1900, 1, 1), QTime(1, 5, 59))),
                 std::optional<int>(65));
        QCOMPARE(storedDurationMinutes(QStringLiteral("1900-01-01 00:20:00")), std::optional<int>(20));
        QCOMPARE(storedDurationMinutes(QStringLiteral("not a time")), std::nullopt);
        // A missing value gives no duration, which callers can tell apart from a stored duration
        // of 0 minutes.
        QCOMPARE(storedDurationMinutes(QVariant()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestCalendar)
#include "tst_calendar.moc"
