/*
 * Checks the week names, the search for the week and term of a date, and the reading of week rows
 * from a database. The lookup test uses rows built in memory, while the last test stores rows
 * through the fixture, reads them back and hands them to the same lookupWeek. Row order matters in
 * both, because the later of two overlapping rows wins.
 */
#include "data/database.h"
#include "dates/hijri_calendar.h"
#include "dates/weeks.h"
#include "fixture.h"
#include "lateness/students.h"

#include <QtTest>

using namespace tardel;
using dates::HijriCalendar;
using dates::WeekRow;

namespace {
// Takes id and term first, though WeekRow holds them last. The start year is a QVariant so that a
// row can lack it.
WeekRow week(int id, const QVariant& term, QVariant sy, int sm, int sd, int ey, int em, int ed) {
    return {sy, sm, sd, ey, em, ed, id, term};
}
// Dereferences without a check, so the arguments must form a valid date.
QDate hijri(int y, int m, int d) {
    return *HijriCalendar::toDate(y, m, d);
}
} // namespace

class TestWeeks : public QObject {
    Q_OBJECT

private slots:
    void names() {
        // Entry 0 is a dash, so weeks 1 to 20 index the list directly.
        QCOMPARE(dates::weekNames().size(), 21);
        QCOMPARE(dates::weekNames().at(0), QStringLiteral("-"));
        QCOMPARE(dates::weekNames().at(17), QStringLiteral("السابع  عشر"));
        QCOMPARE(dates::weekNames().at(20), QStringLiteral("العشرون"));
    }

    void lookup_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("week"); // -99: no match
        QTest::addColumn<int>("term");
        QTest::newRow("first day") << hijri(1446, 3, 1) << 1 << 1;
        QTest::newRow("last day") << hijri(1446, 3, 7) << 1 << 1;
        QTest::newRow("between weeks") << hijri(1446, 3, 8) << -99 << 0;
        // Day 16 lies in both week 2 (14 to 20) and week 3 (15 to 21).
        QTest::newRow("overlap: later row wins") << hijri(1446, 3, 16) << 3 << 2;
        // Day 34 of month 3 is day 4 or 5 of month 4, so day 2 is inside either way.
        QTest::newRow("across a month end") << hijri(1446, 4, 2) << 4 << 2;
        QTest::newRow("bad row never matches") << hijri(1446, 5, 1) << -99 << 0;
    }
    void lookup() {
        QFETCH(QDate, date);
        QFETCH(int, week);
        QFETCH(int, term);
        // The rows call ::week because the fetched local named week hides the helper.
        const std::vector<WeekRow> rows = {
            ::week(1, 1, 1446, 3, 1, 1446, 3, 7),
            ::week(2, 1, 1446, 3, 14, 1446, 3, 20),
            ::week(3, QStringLiteral("2"), 1446, 3, 15, 1446, 3, 21),
            ::week(4, 2, 1446, 3, 28, 1446, 3, 34), // day 34 carries into month 4
            ::week(5, 2, QVariant(), 5, 1, 1446, 5, 7),
        };
        const auto match = dates::lookupWeek(rows, date);
        if (week == -99) {
            QVERIFY(!match);
        } else {
            QVERIFY(match);
            QCOMPARE(match->weekId, std::optional<int>(week));
            QCOMPARE(match->termId, std::optional<int>(term));
        }
    }

    void readsTheTableInOrder() {
        test::Fixture f;
        {
            // The writer's block ends before the database is opened for reading.
            auto w = f.school();
            w->addWeeks({{2, 1, 1446, 3, 1, 1446, 3, 7}, {1, 2, 1446, 2, 1, 1446, 2, 7}});
        }
        auto db = data::Database::open(f.path(QStringLiteral("raRUVI.mdb")));
        const auto rows = lateness::readWeekRows(*db);
        QCOMPARE(rows.size(), size_t(2));
        // Id 2 was added first and must stay first; sorting by id or date would swap the rows.
        QCOMPARE(rows[0].id.toInt(), 2);
        QCOMPARE(dates::lookupWeek(rows, hijri(1446, 2, 3))->termId, std::optional<int>(2));
    }
};

QTEST_GUILESS_MAIN(TestWeeks)
#include "tst_weeks.moc"
