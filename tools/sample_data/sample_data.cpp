#include "sample_data.h"

#include "dates/hijri_calendar.h"
#include "schema.h"

#include <QDir>
#include <QFile>
#include <QHash>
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
const QStringList kGradeNames = {
    QStringLiteral("الأول المتوسط"), QStringLiteral("الثاني المتوسط"), QStringLiteral("الثالث المتوسط"),
    QStringLiteral("الأول الثانوي"), QStringLiteral("الثاني الثانوي"), QStringLiteral("الثالث الثانوي"),
};
const QStringList kSectionNames = {QStringLiteral("أ"), QStringLiteral("ب"),  QStringLiteral("ج"),
                                   QStringLiteral("د"), QStringLiteral("هـ"), QStringLiteral("و"),
                                   QStringLiteral("ز"), QStringLiteral("ح")};
const QStringList kReasons = {
    QString(),
    QStringLiteral("ازدحام الطريق"),
    QStringLiteral("موعد طبي"),
    QStringLiteral("تأخر الحافلة"),
    QStringLiteral("ظرف عائلي"),
    QStringLiteral("استيقظ متأخراً"),
    QStringLiteral("مراجعة المستشفى مع والده"),
};
const QStringList kSchoolNames = {
    QStringLiteral("متوسطة وثانوية الملك فهد"), QStringLiteral("ثانوية الأمير سلطان"),
    QStringLiteral("متوسطة ابن سينا"),          QStringLiteral("ثانوية الفارابي"),
    QStringLiteral("متوسطة الخليل بن أحمد"),
};

struct SchoolYear {
    std::vector<schema::Week> weeks;
    std::vector<QDate> weekStarts;
};

// Two terms of 18 weeks, Sunday to Saturday; the first week of the first
// term starts twelve weeks before the week that holds today, so today always
// lies inside a week.
SchoolYear schoolYear(const QDate& today) {
    SchoolYear year;
    const QDate thisSunday = today.addDays(-(today.dayOfWeek() % 7));
    QDate start = thisSunday.addDays(-7 * 12);
    for (int term = 1; term <= 2; ++term) {
        for (int id = 1; id <= 18; ++id) {
            const auto s = HijriCalendar::fromDate(start);
            const auto e = HijriCalendar::fromDate(start.addDays(6));
            year.weeks.push_back({id, term, s.year, s.month, s.day, e.year, e.month, e.day});
            year.weekStarts.push_back(start);
            start = start.addDays(7);
        }
    }
    return year;
}

void writeSchool(const QString& path, const Options& o, std::mt19937& rng, int schoolIndex) {
    QFile::remove(path);
    schema::Writer w(path);
    w.createSchoolTables();

    const int grades = kGradeNames.size();
    const int perSection = 30;
    const int sectionsPerGrade =
        std::max(1, (o.studentsPerSchool + grades * perSection - 1) / (grades * perSection));

    std::vector<schema::Grade> gradeRows;
    std::vector<schema::Section> sectionRows;
    for (int g = 0; g < grades; ++g) {
        gradeRows.push_back({g + 1, kGradeNames[g]});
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
        s.studentNumber = QString::number(1000000000LL + schoolIndex * 1000000LL + i * 7 + 3);
        // Every fiftieth student shares the full name of the one before.
        if (i % 50 == 49 && !students.empty()) {
            const auto& prev = students.back();
            s.name1 = prev.name1;
            s.name2 = prev.name2;
            s.name3 = prev.name3;
            s.name4 = prev.name4;
        } else {
            s.name1 = kFirstNames[first(rng)];
            s.name2 = kFirstNames[first(rng)];
            s.name3 = kFirstNames[first(rng)];
            s.name4 = percent(rng) < 8 ? QVariant() : QVariant(kFamilyNames[family(rng)]);
        }
        s.grade = 1 + (i / perSection) % grades;
        s.section = 1 + (i / (perSection * grades)) % sectionsPerGrade;
        students.push_back(s);
    }
    w.addStudents(students);

    const SchoolYear year = schoolYear(o.today);
    w.addWeeks(year.weeks);

    // School days (Sunday to Thursday) from the first week to yesterday.
    std::vector<std::pair<QDate, const schema::Week*>> days;
    for (size_t k = 0; k < year.weeks.size(); ++k) {
        for (int d = 0; d < 5; ++d) {
            const QDate day = year.weekStarts[k].addDays(d);
            if (day < o.today)
                days.push_back({day, &year.weeks[k]});
        }
    }
    const schema::Week* todayWeek = nullptr;
    for (size_t k = 0; k < year.weeks.size(); ++k) {
        if (year.weekStarts[k] <= o.today && o.today < year.weekStarts[k].addDays(7))
            todayWeek = &year.weeks[k];
    }

    std::vector<schema::Lateness> rows;
    std::vector<int> counts(students.size(), 0);
    std::uniform_int_distribution<int> pickStudent(0, static_cast<int>(students.size()) - 1);
    std::uniform_int_distribution<int> pickReason(0, kReasons.size() - 1);
    std::uniform_int_distribution<int> pickMinutes(1, 59);
    auto addRow = [&](int student, const QDate& day, const schema::Week* week) {
        const auto h = HijriCalendar::fromDate(day);
        schema::Lateness r;
        r.studentNumber = students[student].studentNumber;
        r.mosalsal = double(++counts[student]);
        r.day = h.day;
        r.month = h.month;
        r.year = h.year;
        const int p = percent(rng);
        r.excuse = p < 45 ? 1 : (p < 90 ? 2 : 0);
        r.lateType = percent(rng) < 60 ? 1 : 2;
        r.term = week ? QVariant(double(week->term)) : QVariant();
        r.weekNo = week ? QVariant(week->id) : QVariant();
        r.reason = kReasons[pickReason(rng)];
        const int minutes = percent(rng) < 5 ? 60 + pickMinutes(rng) : pickMinutes(rng);
        r.duration = schema::storedDuration(minutes / 60, minutes % 60);
        rows.push_back(r);
    };
    if (!days.empty() && !students.empty()) {
        std::uniform_int_distribution<int> pickDay(0, static_cast<int>(days.size()) - 1);
        rows.reserve(o.latenessRows);
        for (int i = 0; i < o.latenessRows; ++i) {
            const auto& [day, week] = days[pickDay(rng)];
            addRow(pickStudent(rng), day, week);
        }
    }
    for (size_t i = 0; i < students.size(); ++i) {
        if (percent(rng) < o.lateTodayPercent)
            addRow(static_cast<int>(i), o.today, todayWeek);
    }
    w.addLateness(rows);
    if (o.indexStudentNumber)
        w.indexLatenessByStudent();
}

} // namespace

void generate(const Options& o) {
    if (!QDir().mkpath(o.outDir))
        throw std::runtime_error("cannot create " + o.outDir.toStdString());
    const QDir dir(o.outDir);
    std::mt19937 rng(o.seed);

    const QString shared = dir.filePath(QStringLiteral("ZIZ3.mdb"));
    QFile::remove(shared);
    std::vector<schema::School> schools;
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
