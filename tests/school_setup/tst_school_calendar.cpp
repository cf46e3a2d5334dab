// The school's weeks after the school is made: the checks of a changed
// list, and the one-transaction write on a file (and on the server, when
// ctest runs this program beside one).
#include "data/database.h"
#include "dates/weeks.h"
#include "fixture.h"
#include "lateness/students.h"
#include "school_setup/school_calendar.h"
#include "school_setup/setup_error.h"

#include <QtTest>

using namespace tardel;
using school_setup::SchoolWeek;

// QMetaType has to know this vector for checks_data() to store it in a column and QFETCH to take
// it out again. The macro specializes a Qt template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(std::vector<SchoolWeek>)

namespace {

// Splits "1447/3/15" into 1447, 3 and 15 without asking the calendar, so impossible days such as
// 1447/2/35 or 0/0/0 reach the code under test. The text must have three parts, since the indexes
// are not checked.
dates::HijriDate day(const char* text) {
    const QStringList parts = QString::fromLatin1(text).split(u'/');
    return {parts[0].toInt(), parts[1].toInt(), parts[2].toInt()};
}

SchoolWeek week(int term, int number, const char* first, const char* last) {
    return {term, number, day(first), day(last)};
}

// Three five-day weeks of the first term and one of the second.
std::vector<SchoolWeek> year() {
    // Days 6, 7, 13 and 14 of month 3 lie in no week, and the days from 1447/3/20 up to the second
    // term are free. The cases below count on these gaps and on the order: indexes 0 to 2 are the
    // first term, 3 is the second.
    return {week(1, 1, "1447/3/1", "1447/3/5"), week(1, 2, "1447/3/8", "1447/3/12"),
            week(1, 3, "1447/3/15", "1447/3/19"), week(2, 1, "1447/7/15", "1447/7/19")};
}

// The number goes before the term here, the reverse of week() and SchoolWeek.
std::vector<schema::Week> rowsOf(const std::vector<SchoolWeek>& weeks) {
    std::vector<schema::Week> rows;
    for (const SchoolWeek& w : weeks)
        rows.push_back({w.number, w.term, w.first.year, w.first.month, w.first.day, w.last.year, w.last.month,
                        w.last.day});
    return rows;
}

// A school file holding year(), each row with a note another program keeps.
void schoolWithYear(test::Fixture& f) {
    f.shared({});
    auto w = f.school();
    w->addWeeks(rowsOf(year()));
    // The note spells the row's own key, "n1-3" for week 3 of term 1, so a later dump shows which
    // rows were kept and which were newly made.
    w->exec(QStringLiteral("update week_code set notes = 'n' || term_id || '-' || id"));
}

// Sorts a copy, so that two lists compare equal whatever order their weeks came in and the
// caller's list stays as it was.
std::vector<SchoolWeek> sorted(std::vector<SchoolWeek> weeks) {
    school_setup::sortWeeks(weeks);
    return weeks;
}

} // namespace

class TestSchoolCalendar : public QObject {
    Q_OBJECT

private slots:
    void checks_data() {
        QTest::addColumn<std::vector<SchoolWeek>>("weeks");
        QTest::addColumn<QString>("refusal"); // a part of the sentence; empty: accepted

        auto with = [](std::initializer_list<SchoolWeek> more) {
            std::vector<SchoolWeek> weeks = year();
            weeks.insert(weeks.end(), more);
            return weeks;
        };
        // The index counts from 0 in year(): changed(2, ...) replaces week 3 of the first term.
        auto changed = [](int index, SchoolWeek w) {
            std::vector<SchoolWeek> weeks = year();
            weeks[index] = w;
            return weeks;
        };
        QTest::newRow("a year") << year() << QString();
        QTest::newRow("no weeks at all") << std::vector<SchoolWeek>{} << QString();
        // Neither the numbers nor the days have to follow on without a gap.
        QTest::newRow("a holiday week left out")
            << std::vector<SchoolWeek>{year()[0], year()[2]} << QString();
        // Week 3 is in the first term already; a number has to be unique only within its term.
        QTest::newRow("the same number in both terms")
            << with({week(2, 3, "1447/7/22", "1447/7/26")}) << QString();
        QTest::newRow("a one-day week") << with({week(1, 4, "1447/3/22", "1447/3/22")}) << QString();
        QTest::newRow("last day before the first")
            << changed(1, week(1, 2, "1447/3/12", "1447/3/8"))
            << QStringLiteral(
                   "الأسبوع الثاني من الفصل الدراسي الأول: آخر يوم فيه (1447/3/8) قبل أول يوم فيه");
        QTest::newRow("week 21") << with({week(1, 21, "1447/3/22", "1447/3/26")})
                                 << QStringLiteral("رقم الأسبوع يكون من 1 إلى 20");
        QTest::newRow("week 0") << with({week(1, 0, "1447/3/22", "1447/3/26")})
                                << QStringLiteral("الأسبوع 0 من الفصل الدراسي الأول");
        QTest::newRow("a third term")
            << with({week(3, 1, "1447/11/1", "1447/11/5")}) << QStringLiteral("الأول أو الثاني");
        // Carried over, day 35 of a month of 29 or 30 days would be 3/6 or 3/5, still before 3/19,
        // so comparing the two ends alone would not refuse it.
        QTest::newRow("day 35 carried into the next month")
            << changed(2, week(1, 3, "1447/2/35", "1447/3/19"))
            << QStringLiteral("الأسبوع الثالث من الفصل الدراسي الأول: أول يوم فيه (1447/2/35) ليس يوماً");
        QTest::newRow("month 13") << changed(3, week(2, 1, "1447/7/15", "1447/13/1"))
                                  << QStringLiteral("آخر يوم فيه (1447/13/1) ليس يوماً");
        QTest::newRow("a year the calendar lacks")
            << changed(0, week(1, 1, "1299/3/1", "1299/3/5")) << QStringLiteral("(1299/3/1) ليس يوماً");
        QTest::newRow("a day never written")
            << changed(0, week(1, 1, "0/0/0", "1447/3/5")) << QStringLiteral("(0/0/0) ليس يوماً");
        // The days 3/22 to 3/26 are free, so only the repeated number can be refused.
        QTest::newRow("the same number twice in a term")
            << with({week(1, 2, "1447/3/22", "1447/3/26")})
            << QStringLiteral("الأسبوع الثاني من الفصل الدراسي الأول مذكور مرتين");
        // One shared day is enough: week 3 ends on 3/19 and week 4 starts on it, and both ends
        // belong to their week.
        QTest::newRow("overlapping weeks of a term")
            << with({week(1, 4, "1447/3/19", "1447/3/23")})
            << QStringLiteral("الأسبوع الثالث من الفصل الدراسي الأول (1447/3/15–1447/3/19) يتداخل مع "
                              "الأسبوع الرابع من الفصل الدراسي الأول");
        QTest::newRow("one week inside another")
            << with({week(1, 4, "1447/3/9", "1447/3/10")}) << QStringLiteral("يتداخل مع الأسبوع الرابع");
        // Term and number are both unused, so this shows that days are compared across the terms
        // too.
        QTest::newRow("a week of each term on the same days")
            << with({week(2, 2, "1447/3/1", "1447/3/1")})
            << QStringLiteral("الأسبوع الأول من الفصل الدراسي الأول (1447/3/1–1447/3/5) يتداخل مع "
                              "الأسبوع الثاني من الفصل الدراسي الثاني");
    }
    void checks() {
        QFETCH(std::vector<SchoolWeek>, weeks);
        QFETCH(QString, refusal);
        const auto problem = school_setup::weeksProblem(weeks);
        if (refusal.isEmpty()) {
            QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
            return;
        }
        QVERIFY(problem);
        QVERIFY2(problem->contains(refusal), qPrintable(*problem));
        // The caller gets a single line, not a list of problems.
        QVERIFY2(!problem->contains(u'\n'), "one sentence");
    }

    void settingsAsTyped_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        QTest::newRow("plain") << "1:3=1447/3/15-1447/3/19" << true;
        QTest::newRow("arabic-indic digits") << QStringLiteral("٢:١٠=١٤٤٧/٩/١-١٤٤٧/٩/٥") << true;
        QTest::newRow("no days") << "1:3" << false;
        QTest::newRow("one day") << "1:3=1447/3/15" << false;
        QTest::newRow("term 3") << "3:1=1447/3/15-1447/3/19" << false;
        QTest::newRow("week 21") << "1:21=1447/3/15-1447/3/19" << false;
        // A valid setting followed by anything else is refused as a whole, not read up to the
        // blank.
        QTest::newRow("words") << "1:3=1447/3/15-1447/3/19 or 1=1" << false;
        QTest::newRow("a minus sign") << "1:3=1447/3/-15-1447/3/19" << false;
    }
    void settingsAsTyped() {
        QFETCH(QString, text);
        QFETCH(bool, read);
        // The result holds either the week or a message, and the message repeats the text as
        // typed.
        const auto setting = school_setup::parseWeekSetting(text);
        QCOMPARE(std::holds_alternative<SchoolWeek>(setting), read);
        if (!read)
            QVERIFY(std::get<QString>(setting).contains(text));
    }

    // A day changed, a week added and a holiday week taken out, written in
    // one go: the file holds exactly the new list, the kept rows keep the
    // columns of other programs, and the week lookup finds the new days.
    void writesTheWholeListBack() {
        test::Fixture f;
        schoolWithYear(f);
        const QString school = f.location(QStringLiteral("raRUVI.mdb"));
        const std::vector<SchoolWeek> seen = school_setup::readSchoolWeeks(school);
        QCOMPARE(sorted(seen), sorted(year()));

        std::vector<SchoolWeek> weeks = seen;
        // Term and number together pick the week: 1:3 exists and gets its new first day, while 1:4
        // below does not and is added.
        school_setup::setWeek(weeks, week(1, 3, "1447/3/16", "1447/3/19"));
        school_setup::setWeek(weeks, week(1, 4, "1447/3/22", "1447/3/26"));
        QVERIFY(school_setup::removeWeek(weeks, 1, 2));
        school_setup::saveSchoolWeeks(school, seen, weeks);

        QCOMPARE(sorted(school_setup::readSchoolWeeks(school)), sorted(weeks));
        // Weeks 1 and 3 keep their notes although week 3 starts on day 16 now, week 2 is gone, and
        // the new week 4 has NULL in the columns this program does not fill. Deleting and
        // inserting every row would lose the notes.
        QCOMPARE(f.dump(QStringLiteral("raRUVI.mdb"),
                        QStringLiteral("select term_id, id, start_d, notes, week_import from week_code "
                                       "order by term_id, id")),
                 QStringLiteral("1|1|1|n1-1|1\n1|3|16|n1-3|1\n1|4|22|NULL|NULL\n2|1|15|n2-1|1"));

        auto db = f.open(QStringLiteral("raRUVI.mdb"));
        const auto rows = lateness::readWeekRows(*db);
        const auto match = dates::lookupWeek(rows, *dates::HijriCalendar::toDate(1447, 3, 23));
        QVERIFY(match);
        QCOMPARE(match->weekId, std::optional(4));
        // 3/10 lay in the removed week 2, and 3/15 was the first day of week 3 before it moved to
        // 3/16.
        QVERIFY(!dates::lookupWeek(rows, *dates::HijriCalendar::toDate(1447, 3, 10)));
        QVERIFY(!dates::lookupWeek(rows, *dates::HijriCalendar::toDate(1447, 3, 15)));
    }

    // A refused list, or a table another clerk changed since it was read,
    // leaves the file as it was.
    void refusalsWriteNothing_data() {
        QTest::addColumn<bool>("changedMeanwhile");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("overlap") << false << QStringLiteral("يتداخل");
        QTest::newRow("saved by another clerk meanwhile") << true << QStringLiteral("منذ قُرئت");
    }
    void refusalsWriteNothing() {
        QFETCH(bool, changedMeanwhile);
        QFETCH(QString, refusal);
        test::Fixture f;
        schoolWithYear(f);
        const QString school = f.location(QStringLiteral("raRUVI.mdb"));
        std::vector<SchoolWeek> seen = school_setup::readSchoolWeeks(school);
        std::vector<SchoolWeek> weeks = seen;
        if (changedMeanwhile) {
            std::vector<SchoolWeek> theirs = seen;
            school_setup::setWeek(theirs, week(1, 1, "1447/3/2", "1447/3/5"));
            // This save succeeds and makes "seen" out of date. The list saved later has no fault
            // of its own, as 3/22 to 3/26 are free, so only the changed table can cause the
            // refusal.
            school_setup::saveSchoolWeeks(school, seen, theirs);
            school_setup::setWeek(weeks, week(1, 4, "1447/3/22", "1447/3/26"));
        } else {
            // Shares 3/12 with week 2 and covers week 3, while "seen" still matches the file.
            school_setup::setWeek(weeks, week(1, 4, "1447/3/12", "1447/3/26"));
        }
        // Taken after the other clerk's save, which changes the file itself.
        const QByteArray before = f.snapshot(QStringLiteral("raRUVI.mdb"));
        try {
            school_setup::saveSchoolWeeks(school, seen, weeks);
            QFAIL("written");
        } catch (const school_setup::SetupError& e) {
            QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
            QVERIFY(e.message().contains(QStringLiteral("لم يُحفظ شيء")));
        }
        QCOMPARE(f.snapshot(QStringLiteral("raRUVI.mdb")), before);
    }
};

QTEST_GUILESS_MAIN(TestSchoolCalendar)
#include "tst_school_calendar.moc"
