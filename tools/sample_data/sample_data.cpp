/*
 * Builds a folder of invented school data from one seeded random generator. The list of schools is
 * written first, then each school file in turn: grades and sections, students, weeks, and last the
 * lateness rows, which refer to the students and weeks made before them. History is drawn from
 * weighted school days and weighted students, and today's rows are added after it. The generator
 * is passed by reference through all of this, so adding, removing or reordering a random draw
 * changes everything drawn later, in the following schools too.
 */
#include "sample_data.h"

#include "dates/hijri_calendar.h"
#include "schema.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>

namespace tardel::sample {

namespace {

using dates::HijriCalendar;

const QStringList kFirstNames = {
    QStringLiteral("محمد"),    QStringLiteral("أحمد"),  QStringLiteral("عبدالله"),   QStringLiteral("خالد"),
    QStringLiteral("فهد"),     QStringLiteral("سعد"),   QStringLiteral("عمر"),       QStringLiteral("علي"),
    QStringLiteral("إبراهيم"), QStringLiteral("يوسف"),  QStringLiteral("عبدالرحمن"), QStringLiteral("سلطان"),
    QStringLiteral("ناصر"),    QStringLiteral("تركي"),  QStringLiteral("ماجد"),      QStringLiteral("إياد"),
    QStringLiteral("آدم"),     QStringLiteral("أنس"),   QStringLiteral("بندر"),      QStringLiteral("حمد"),
    QStringLiteral("زياد"),    QStringLiteral("صالح"),  QStringLiteral("طلال"),      QStringLiteral("فيصل"),
    QStringLiteral("مشعل"),    QStringLiteral("نايف"),  QStringLiteral("هشام"),      QStringLiteral("وليد"),
    QStringLiteral("ياسر"),    QStringLiteral("راكان"), QStringLiteral("إسماعيل"),   QStringLiteral("عثمان"),
};
const QStringList kFamilyNames = {
    QStringLiteral("القحطاني"), QStringLiteral("العتيبي"), QStringLiteral("الشمري"),
    QStringLiteral("الدوسري"),  QStringLiteral("الغامدي"), QStringLiteral("الزهراني"),
    QStringLiteral("الحربي"),   QStringLiteral("المطيري"), QStringLiteral("العنزي"),
    QStringLiteral("السبيعي"),  QStringLiteral("الأحمدي"), QStringLiteral("آل سعود"),
    QStringLiteral("إبراهيم"),  QStringLiteral("البقمي"),  QStringLiteral("الرشيدي"),
    QStringLiteral("الشهري"),
};
// The position in this list plus one is the grade code stored in the file. The length of the list
// also sets the number of grades and, through it, the sections per grade.
const QStringList kGradeNames = {
    QStringLiteral("الأول المتوسط"), QStringLiteral("الثاني المتوسط"), QStringLiteral("الثالث المتوسط"),
    QStringLiteral("الأول الثانوي"), QStringLiteral("الثاني الثانوي"), QStringLiteral("الثالث الثانوي"),
};
const QStringList kSectionNames = {QStringLiteral("أ"), QStringLiteral("ب"),  QStringLiteral("ج"),
                                   QStringLiteral("د"), QStringLiteral("هـ"), QStringLiteral("و"),
                                   QStringLiteral("ز"), QStringLiteral("ح")};
const QStringList kReasons = {
    QStringLiteral("ازدحام الطريق"), QStringLiteral("موعد طبي"),
    QStringLiteral("تأخر الحافلة"),  QStringLiteral("ظرف عائلي"),
    QStringLiteral("استيقظ متأخراً"), QStringLiteral("مراجعة المستشفى مع والده"),
};
const QStringList kSchoolNames = {
    QStringLiteral("متوسطة وثانوية الملك فهد"), QStringLiteral("ثانوية الأمير سلطان"),
    QStringLiteral("متوسطة ابن سينا"),          QStringLiteral("ثانوية الفارابي"),
    QStringLiteral("متوسطة الخليل بن أحمد"),
};

// The two vectors run in parallel: weekStarts[k] is the Gregorian Sunday of weeks[k], whose own
// dates are Hijri. Day arithmetic uses the Gregorian side and the file receives the Hijri one.
struct SchoolYear {
    std::vector<schema::Week> weeks;
    std::vector<QDate> weekStarts;
};

// Two terms of 18 weeks, Sunday to Saturday; the first week of the first
// term starts twelve weeks before the week that holds today, so today always
// lies inside a week.
SchoolYear schoolYear(const QDate& today) {
    SchoolYear year;
    // Qt numbers Monday 1 to Sunday 7, so the remainder by 7 is the number of days since Sunday. A
    // Wednesday (3) goes back three days, and a Sunday (7) stays where it is.
    const QDate thisSunday = today.addDays(-(today.dayOfWeek() % 7));
    QDate start = thisSunday.addDays(-7 * 12);
    for (int term = 1; term <= 2; ++term) {
        // Week ids start again at 1 in the second term, so an id names a week only together with
        // its term. Today's week is at index 12, which is week 13 of term 1.
        for (int id = 1; id <= 18; ++id) {
            const auto s = HijriCalendar::fromDate(start);
            // The end is converted from its own Gregorian date, six days on, because a week can
            // run over the end of a Hijri month or year.
            const auto e = HijriCalendar::fromDate(start.addDays(6));
            year.weeks.push_back({id, term, s.year, s.month, s.day, e.year, e.month, e.day});
            year.weekStarts.push_back(start);
            start = start.addDays(7);
        }
    }
    return year;
}

// Writes one school file from nothing. The old file is removed first, since creating the tables
// again in an existing one would fail. schoolIndex keeps the student numbers of different schools
// apart.
void writeSchool(const QString& path, const Options& o, std::mt19937& rng, int schoolIndex) {
    QFile::remove(path);
    schema::Writer w(path);
    w.createSchoolTables();

    const int grades = kGradeNames.size();
    const int perSection = 30;
    // Rounds up, so that sections hold about 30 students. With 6 grades one round of sections
    // takes 180: 300 students give (300 + 179) / 180 = 2 sections per grade. No students would
    // give 0, which max raises to 1.
    const int sectionsPerGrade =
        std::max(1, (o.studentsPerSchool + grades * perSection - 1) / (grades * perSection));

    std::vector<schema::Grade> gradeRows;
    std::vector<schema::Section> sectionRows;
    for (int g = 0; g < grades; ++g) {
        gradeRows.push_back({g + 1, kGradeNames[g]});
        // Past the eighth section the letters repeat with the index added, so two sections of a
        // grade never share a name.
        for (int s = 0; s < sectionsPerGrade; ++s)
            sectionRows.push_back({g + 1, s + 1,
                                   kSectionNames[s % kSectionNames.size()] +
                                       (s >= kSectionNames.size() ? QString::number(s) : QString())});
    }
    w.addGrades(gradeRows);
    w.addSections(sectionRows);

    std::uniform_int_distribution<int> first(0, kFirstNames.size() - 1);
    std::uniform_int_distribution<int> family(0, kFamilyNames.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<schema::Student> students;
    QHash<QString, int> seen;
    for (int i = 0; i < o.studentsPerSchool; ++i) {
        schema::Student s;
        // The first student of school 0 gets 1000000003, the next 1000000010, and school 1 starts
        // at 1001000003. Each school has a range of a million, enough for 142857 students before
        // it would run into the next school's.
        s.studentNumber = QString::number(1000000000LL + schoolIndex * 1000000LL + i * 7 + 3);
        // Every fiftieth student shares the full name of the one before.
        if (i % 50 == 49 && !students.empty()) {
            // The pair also lands in the same grade and section, as students 48 and 49 do, so only
            // the student number tells them apart. The names are copied out before push_back can
            // move the vector and invalidate prev.
            const auto& prev = students.back();
            s.name1 = prev.name1;
            s.name2 = prev.name2;
            s.name3 = prev.name3;
            s.name4 = prev.name4;
        } else {
            s.name1 = kFirstNames[first(rng)];
            s.name2 = kFirstNames[first(rng)];
            s.name3 = kFirstNames[first(rng)];
            // About 8 in 100 students get no family name, stored as NULL.
            s.name4 = percent(rng) < 8 ? QVariant() : QVariant(kFamilyNames[family(rng)]);
        }
        // Students fill a section in blocks of 30, going through the grades before opening the
        // next section. Student 200 is in block 6, which wraps to grade 1, and 200 / 180 = 1 makes
        // it section 2.
        s.grade = 1 + (i / perSection) % grades;
        s.section = 1 + (i / (perSection * grades)) % sectionsPerGrade;
        students.push_back(s);
    }
    w.addStudents(students);

    const SchoolYear year = schoolYear(o.today);
    w.addWeeks(year.weeks);

    // School days (Sunday to Thursday) from the first week to yesterday,
    // without two long weekends (the Thursdays of the 4th and 9th weeks).
    // More students come late on a Sunday, and most on the first day after
    // a holiday (the first day of the year too).
    struct SchoolDay {
        QDate date;
        // Points into year.weeks, so year must outlive the days and its vector must not change
        // once they are built.
        const schema::Week* week;
        double weight;
    };
    std::vector<SchoolDay> days;
    bool afterHoliday = true;
    for (size_t k = 0; k < year.weeks.size(); ++k) {
        for (int d = 0; d < 5; ++d) {
            const QDate day = year.weekStarts[k].addDays(d);
            // Leaves only the inner loop; later weeks stop at their first day in the same way.
            // Today is excluded because its rows are drawn separately below.
            if (day >= o.today)
                break;
            // Skipping the Thursday sets the flag again, so the following Sunday weighs 3.0
            // instead of the usual 1.8.
            if (d == 4 && (k == 3 || k == 8)) {
                afterHoliday = true;
                continue;
            }
            const double weight = afterHoliday ? 3.0 : (d == 0 ? 1.8 : (d == 4 ? 0.9 : 1.0));
            days.push_back({day, &year.weeks[k], weight});
            afterHoliday = false;
        }
    }
    const schema::Week* todayWeek = nullptr;
    for (size_t k = 0; k < year.weeks.size(); ++k) {
        if (year.weekStarts[k] <= o.today && o.today < year.weekStarts[k].addDays(7))
            todayWeek = &year.weeks[k];
    }

    // How often each student comes late: most never or seldom, some now and
    // then, a few often.
    std::vector<double> habit(students.size());
    for (double& h : habit) {
        const int p = percent(rng);
        // Of 100 students about 45 get weight 0, 35 get 1, 15 get 4 and 5 get 16, a mean near
        // 1.75.
        h = p < 45 ? 0.0 : (p < 80 ? 1.0 : (p < 95 ? 4.0 : 16.0));
    }
    // A small school can draw nothing but zeros. Equal weights then replace them, because the
    // student draw needs a positive sum and today's chance divides by the mean.
    if (std::all_of(habit.begin(), habit.end(), [](double h) { return h == 0.0; }))
        std::fill(habit.begin(), habit.end(), 1.0);
    const double meanHabit =
        habit.empty() ? 1.0 : std::accumulate(habit.begin(), habit.end(), 0.0) / double(habit.size());

    std::vector<schema::Lateness> rows;
    // The last serial number given to each student. History and today's rows share it, so today's
    // row continues the student's count. Within the history the numbers follow the order of
    // drawing, not of dates.
    std::vector<int> counts(students.size(), 0);
    std::uniform_int_distribution<int> pickReason(0, kReasons.size() - 1);
    std::uniform_int_distribution<int> shortDelay(1, 15), middleDelay(16, 40), longDelay(41, 119);
    // gateShare: the percent of rows the morning gate stored (type 1, no
    // reason, no excuse yet); the others the clerk typed in.
    auto addRow = [&](int student, const QDate& day, const schema::Week* week, int gateShare) {
        const auto h = HijriCalendar::fromDate(day);
        schema::Lateness r;
        r.studentNumber = students[student].studentNumber;
        r.mosalsal = double(++counts[student]);
        r.day = h.day;
        r.month = h.month;
        r.year = h.year;
        r.term = week ? QVariant(double(week->term)) : QVariant();
        r.weekNo = week ? QVariant(week->id) : QVariant();
        const int p = percent(rng);
        const int minutes = p < 70 ? shortDelay(rng) : (p < 95 ? middleDelay(rng) : longDelay(rng));
        // The delay is split into hours and minutes: 75 becomes 1:15, and the longest, 119,
        // becomes 1:59.
        r.duration = schema::storedDuration(minutes / 60, minutes % 60);
        if (percent(rng) < gateShare) {
            r.excuse = 0;
            r.lateType = 1;
            r.reason = QStringLiteral("");
        } else {
            const int e = percent(rng);
            r.excuse = e < 45 ? 1 : (e < 90 ? 2 : 0);
            r.lateType = percent(rng) < 60 ? 1 : 2;
            r.reason = percent(rng) < 25 ? QVariant() : QVariant(kReasons[pickReason(rng)]);
        }
        rows.push_back(r);
    };
    // Both draws below need something to pick from, so a school without students gets no history.
    // For the default count, a Wednesday has 61 school days behind it (12 weeks of 5, less 2
    // holidays, plus 3), and 300 students give 300 * 61 / 40 = 457 rows.
    if (!days.empty() && !students.empty()) {
        // As many rows as asked (the benchmarks count on it); by default
        // what a real school has: about one student in forty late a day.
        const qint64 wanted =
            o.latenessRows >= 0 ? o.latenessRows : qint64(students.size()) * qint64(days.size()) / 40;
        std::vector<double> dayWeights;
        for (const SchoolDay& d : days)
            dayWeights.push_back(d.weight);
        std::discrete_distribution<int> pickDay(dayWeights.begin(), dayWeights.end());
        std::discrete_distribution<int> pickStudent(habit.begin(), habit.end());
        // A student has one row a day; after a few tries a crowded school
        // (a benchmark's) takes a second one rather than fewer rows.
        QSet<qint64> taken;
        rows.reserve(size_t(wanted));
        for (qint64 i = 0; i < wanted; ++i) {
            const int student = pickStudent(rng);
            int day = pickDay(rng);
            // The key joins student and day index: student 3 on day 41 is 300041. Day indexes stay
            // far below 100000, so keys can't collide. Only the day is drawn again, which leaves
            // the students' shares as their habits set them.
            for (int tries = 0; tries < 8 && taken.contains(qint64(student) * 100000 + day); ++tries)
                day = pickDay(rng);
            taken.insert(qint64(student) * 100000 + day);
            addRow(student, days[day].date, days[day].week, 15);
        }
    }
    // Today's rows so far, the usual latecomers first; the gate stores most
    // of them.
    for (size_t i = 0; i < students.size(); ++i) {
        // Dividing by the mean keeps the school's average near the percentage asked. With 5
        // percent and a mean of 1.75, habit 16 gives a limit of 45.7, habit 1 gives 2.9 and habit
        // 0 never passes. A limit of 100 or more always does.
        if (percent(rng) < o.lateTodayPercent * habit[i] / meanHabit)
            addRow(static_cast<int>(i), o.today, todayWeek, 60);
    }
    // The index comes after the rows, so it is built once rather than kept up through every
    // insert.
    w.addLateness(rows);
    if (o.indexStudentNumber)
        w.indexLatenessByStudent();
}

} // namespace

// One generator serves the schools in order, so a school's data does not depend on how many follow
// it. Only the files about to be written are removed; others in the folder stay.
void generate(const Options& o) {
    if (!QDir().mkpath(o.outDir))
        throw std::runtime_error("cannot create " + o.outDir.toStdString());
    const QDir dir(o.outDir);
    std::mt19937 rng(o.seed);

    const QString shared = dir.filePath(QStringLiteral("ZIZ3.mdb"));
    QFile::remove(shared);
    std::vector<schema::School> schools;
    // After five schools the names repeat with a number: the sixth gets the first name with 6
    // after it and code 119. The code also goes into the school's file name.
    for (int i = 0; i < o.schools; ++i)
        schools.push_back({kSchoolNames[i % kSchoolNames.size()] +
                               (i >= kSchoolNames.size() ? QStringLiteral(" %1").arg(i + 1) : QString()),
                           QString::number(114 + i)});
    {
        schema::Writer w(shared);
        w.createSharedTables();
        w.addSchools(schools);
    }
    if (schools.empty()) {
        writeSchool(dir.filePath(QStringLiteral("raRUVI.mdb")), o, rng, 0);
    } else {
        for (int i = 0; i < static_cast<int>(schools.size()); ++i)
            writeSchool(dir.filePath(QStringLiteral("m%1AREF.mdb").arg(schools[i].code)), o, rng, i);
    }
}

} // namespace tardel::sample
