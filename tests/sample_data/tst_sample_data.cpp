// The demo school the generator writes by default looks like a real one:
// most students never or seldom late, a few often, more on Sundays and on
// the first day after a holiday, some rows stored by the gate; and a large
// school for the benchmarks gets exactly the rows asked for.
#include "dates/hijri_calendar.h"
#include "fixture.h"
#include "lateness/levels.h"
#include "sample_data.h"
#include "school.h"

#include <QHash>
#include <QtTest>
#include <map>

using namespace tardel;
using namespace tardel::test;

namespace {

const QString kFile = QStringLiteral("raRUVI.mdb");

// The rows before today, as "numberh|year|month|day|is_accept|late_reson|alsabab".
QStringList historyRows(Fixture& f) {
    const dates::HijriDate today = dates::HijriCalendar::fromDate(testToday());
    const QString before = QStringLiteral("(date1_y * 10000 + date1_m * 100 + date1_d) < %1")
                               .arg(today.year * 10000 + today.month * 100 + today.day);
    return f
        .dump(kFile, QStringLiteral("select numberh, date1_y, date1_m, date1_d, is_accept, late_reson, "
                                    "coalesce(alsabab, '<null>') from st_takhir where ") +
                         before)
        .split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestSampleData : public QObject {
    Q_OBJECT

private slots:
    void theDefaultSchoolLooksReal_data() {
        QTest::addColumn<uint>("seed");
        QTest::newRow("seed 1") << 1u;
        QTest::newRow("seed 7") << 7u;
        QTest::newRow("seed 11") << 11u;
    }
    void theDefaultSchoolLooksReal() {
        QFETCH(uint, seed);
        Fixture f;
        sample::Options options;
        options.outDir = f.dir();
        options.seed = seed;
        options.today = testToday();
        sample::generate(options);
        const int students = f.dump(kFile, QStringLiteral("select count(*) from st_student")).toInt();
        QCOMPARE(students, options.studentsPerSchool);

        QHash<QString, int> perStudent, unexcused;
        QSet<QString> studentDays;
        std::map<int, int> perWeekday; // Qt's day of the week: rows
        std::map<int, QSet<QDate>> daysOfWeekday;
        int gateRows = 0, dayTwice = 0;
        const QStringList rows = historyRows(f);
        for (const QString& line : rows) {
            const QStringList v = line.split(u'|');
            QCOMPARE(v.size(), 7);
            ++perStudent[v[0]];
            if (v[4] == QLatin1String("2"))
                ++unexcused[v[0]];
            const auto date = dates::HijriCalendar::toDate(v[1].toInt(), v[2].toInt(), v[3].toInt());
            QVERIFY(date);
            ++perWeekday[date->dayOfWeek()];
            daysOfWeekday[date->dayOfWeek()].insert(*date);
            if (v[4] == QLatin1String("0") && v[5] == QLatin1String("1") && v[6].isEmpty())
                ++gateRows;
            const QString key = v[0] + u'|' + date->toString(Qt::ISODate);
            if (studentDays.contains(key))
                ++dayTwice;
            studentDays.insert(key);
        }
        // Most never or seldom late, a few often.
        int seldom = 0, often = 0;
        const int neverLate = students - int(perStudent.size());
        for (const int count : std::as_const(perStudent)) {
            if (count <= 1)
                ++seldom;
            if (count >= 8)
                ++often;
        }
        QVERIFY2(neverLate + seldom >= students * 6 / 10,
                 qPrintable(QStringLiteral("%1 never, %2 once").arg(neverLate).arg(seldom)));
        QVERIFY2(often >= 3 && often <= students / 10, qPrintable(QString::number(often)));
        // Letters for some, not for most: the first level is three without
        // an accepted excuse.
        const lateness::LevelSettings levels;
        int atALevel = 0;
        for (const int count : std::as_const(unexcused))
            atALevel += lateness::levelOf(count, levels) > 0;
        QVERIFY2(atALevel >= 3 && atALevel <= students * 15 / 100, qPrintable(QString::number(atALevel)));
        // A Sunday has more latecomers than a Monday to Wednesday.
        const auto perDay = [&](int weekday) {
            return double(perWeekday[weekday]) / std::max<qsizetype>(1, daysOfWeekday[weekday].size());
        };
        const double midweek = (perDay(Qt::Monday) + perDay(Qt::Tuesday) + perDay(Qt::Wednesday)) / 3;
        QVERIFY2(perDay(Qt::Sunday) > 1.3 * midweek,
                 qPrintable(QStringLiteral("%1 against %2").arg(perDay(Qt::Sunday)).arg(midweek)));
        // A Sunday after a long weekend (no school on the Thursday before)
        // is busier still than the other Sundays.
        QHash<QDate, int> perDate;
        for (const QString& key : std::as_const(studentDays))
            ++perDate[QDate::fromString(key.section(u'|', 1), Qt::ISODate)];
        const QDate first = *std::min_element(perDate.keyBegin(), perDate.keyEnd());
        double afterHoliday = 0, otherSundays = 0;
        int afterHolidays = 0, others = 0;
        for (auto it = perDate.cbegin(); it != perDate.cend(); ++it) {
            if (it.key().dayOfWeek() != Qt::Sunday || it.key() == first)
                continue;
            if (perDate.contains(it.key().addDays(-3)))
                otherSundays += it.value(), ++others;
            else
                afterHoliday += it.value(), ++afterHolidays;
        }
        QVERIFY(afterHolidays > 0 && others > 0);
        QVERIFY2(afterHoliday / afterHolidays > otherSundays / others,
                 qPrintable(QStringLiteral("%1 against %2")
                                .arg(afterHoliday / afterHolidays)
                                .arg(otherSundays / others)));
        // Some rows stored by the gate, most by the clerk; one row a student
        // a day.
        QVERIFY2(gateRows > 0 && gateRows < rows.size() / 3, qPrintable(QString::number(gateRows)));
        QCOMPARE(dayTwice, 0);
    }

    // The benchmarks' schools: exactly the rows asked for, however many
    // for so few students, and the same files from the same seed.
    void aLargeSchoolHasTheRowsAskedFor_data() {
        QTest::addColumn<int>("students");
        QTest::addColumn<int>("rows");
        QTest::newRow("no rows") << 50 << 0;
        QTest::newRow("fewer rows than students") << 200 << 37;
        QTest::newRow("more rows than school days for each student") << 40 << 12000;
    }
    void aLargeSchoolHasTheRowsAskedFor() {
        QFETCH(int, students);
        QFETCH(int, rows);
        Fixture f, again;
        for (Fixture* fixture : {&f, &again}) {
            sample::Options options;
            options.outDir = fixture->dir();
            options.studentsPerSchool = students;
            options.latenessRows = rows;
            options.lateTodayPercent = 0;
            options.seed = 5;
            options.today = testToday();
            sample::generate(options);
        }
        QCOMPARE(f.dump(kFile, QStringLiteral("select count(*) from st_takhir")).toInt(), rows);
        QCOMPARE(f.dump(kFile, QStringLiteral("select count(*) from st_student")).toInt(), students);
        const QString all =
            QStringLiteral("select numberh, mosalsal, date1_y, date1_m, date1_d, almodah from "
                           "st_takhir order by rowid");
        QCOMPARE(f.dump(kFile, all), again.dump(kFile, all));
    }
};

QTEST_GUILESS_MAIN(TestSampleData)
#include "tst_sample_data.moc"
