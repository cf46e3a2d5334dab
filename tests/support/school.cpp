/*
 * Builds the data that tests start from: a small hand-written school, a generated one, and single
 * lateness rows and entries. The school builders write into the caller's Fixture, while the row
 * and entry builders only fill a struct that the test must store itself. Most dates centre on
 * month 3 of 1446, the month of testToday().
 */
#include "school.h"

#include "dates/hijri_calendar.h"
#include "sample_data.h"

namespace tardel::test {

QDate testToday() {
    return *dates::HijriCalendar::toDate(1446, 3, 10);
}

void generateSchool(const Fixture& f, int students, int latenessRows, std::uint32_t seed) {
    sample::Options options;
    options.outDir = f.dir();
    options.studentsPerSchool = students;
    options.latenessRows = latenessRows;
    options.seed = seed;
    options.today = testToday();
    sample::generate(options);
}

std::unique_ptr<schema::Writer> standardSchool(Fixture& f, const QString& fileName) {
    auto w = f.school(fileName);
    w->addGrades({{1, QStringLiteral("الأول")}, {2, QStringLiteral("الثاني")}});
    w->addSections({{1, 1, QStringLiteral("أ")}, {1, 2, QStringLiteral("ب")}, {2, 1, QStringLiteral("أ")}});
    w->addStudents({
        student(QStringLiteral("S1"), QStringLiteral("أحمد"), QStringLiteral("علي"), QStringLiteral("سعد"),
                QStringLiteral("القحطاني"), 1, 1),
        student(QStringLiteral("S2"), QStringLiteral("خالد"), QStringLiteral("محمد"), QStringLiteral("فهد"),
                QVariant(), 1, 1),
        student(QStringLiteral("S3"), QStringLiteral("سعد"), QStringLiteral("ناصر"), QStringLiteral("عمر"),
                QStringLiteral("الحربي"), 1, 2),
        student(QStringLiteral("S4"), QStringLiteral("فهد"), QStringLiteral("عمر"), QStringLiteral("علي"),
                QStringLiteral("الشمري"), 2, 1),
    });
    // Each week runs seven days and starts the day after the last one ends, so day 10 falls in
    // week 2 (8 to 14) and day 22 in none.
    w->addWeeks(
        {{1, 1, 1446, 3, 1, 1446, 3, 7}, {2, 1, 1446, 3, 8, 1446, 3, 14}, {3, 1, 1446, 3, 15, 1446, 3, 21}});
    return w;
}

schema::Lateness latenessRow(const QString& studentNumber, int mosalsal, int y, int m, int d, int minutes,
                             int excuse, int lateType, QVariant term, const QString& reason) {
    schema::Lateness r;
    r.studentNumber = studentNumber;
    r.mosalsal = double(mosalsal);
    r.year = y;
    r.month = m;
    r.day = d;
    r.excuse = excuse;
    r.lateType = lateType;
    r.term = term;
    r.reason = reason;
    // Fixed whatever the date: it agrees with standardSchool's weeks only for days 8 to 14 of
    // month 3, 1446.
    r.weekNo = 2;
    // Splits into hours and minutes: 75 becomes 1 and 15.
    r.duration = schema::storedDuration(minutes / 60, minutes % 60);
    return r;
}

data::LatenessEntry entryOn(int day) {
    data::LatenessEntry e;
    e.date = dates::HijriDate{1446, 3, day};
    e.excuse = 1;
    e.lateType = 1;
    e.term = 1;
    e.duration = QStringLiteral("0:10:001900-01-01");
    return e;
}

data::LatenessEntry unexcusedEntryOn(int day) {
    data::LatenessEntry e;
    // The year is 1447, so none of standardSchool's weeks contains this date.
    e.date = dates::HijriDate{1447, 3, day};
    e.excuse = 0;
    e.lateType = 1;
    e.duration = QStringLiteral("1900-01-01 00:10:00");
    return e;
}

} // namespace tardel::test
