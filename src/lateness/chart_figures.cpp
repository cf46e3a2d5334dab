/*
 * Counts lateness rows into series for charts and shapes them for display. ChartTally::add takes
 * one row at a time and raises its week, weekday and minute counters; figures reads those counters
 * without changing them and draws grades, sections and top students from the summaries alone. Both
 * must describe the same selection, as nothing here compares them. The free functions supply the
 * labels, bands and shortened names.
 */
#include "chart_figures.h"

#include "dates/hijri_calendar.h"
#include "dates/weeks.h"
#include "summary.h"

#include <algorithm>
#include <cmath>

namespace tardel::lateness {

void ExcuseSplit::add(Excuse excuse) {
    if (excuse == Excuse::Accepted)
        ++accepted;
    else if (excuse == Excuse::NotAccepted)
        ++notAccepted;
    else
        ++other;
}

// Index 0 is Sunday, the numbering weekdayOf gives, so these names line up with the weekday
// counters.
const std::array<QString, kSchoolDays>& schoolDayNames() {
    static const std::array<QString, kSchoolDays> names = {
        QStringLiteral("الأحد"), QStringLiteral("الاثنين"), QStringLiteral("الثلاثاء"),
        QStringLiteral("الأربعاء"), QStringLiteral("الخميس")};
    return names;
}

const std::array<QString, kMinuteBands>& minuteBandNames() {
    static const std::array<QString, kMinuteBands> names = {
        QStringLiteral("1–5 دقائق"),   QStringLiteral("6–10 دقائق"),  QStringLiteral("11–15 دقيقة"),
        QStringLiteral("16–30 دقيقة"), QStringLiteral("31–60 دقيقة"), QStringLiteral("أكثر من 60 دقيقة")};
    return names;
}

// Upper limits belong to their band: 5 gives 0, 6 gives 1, 60 gives 4 and 61 gives 5. The result
// indexes minuteBandNames and the band counters alike.
std::optional<int> minuteBandOf(std::optional<int> minutes) {
    if (!minutes || *minutes <= 0)
        return std::nullopt;
    const int m = *minutes;
    return m <= 5 ? 0 : m <= 10 ? 1 : m <= 15 ? 2 : m <= 30 ? 3 : m <= 60 ? 4 : 5;
}

// 3.0 gives 3, while 3.5 and 0 give nothing. NaN is refused because it never equals itself, and
// the upper limit keeps the cast within int.
std::optional<int> weekNumberOf(std::optional<double> stored) {
    if (!stored || std::trunc(*stored) != *stored || *stored < 1 || *stored > 1e6)
        return std::nullopt;
    return static_cast<int>(*stored);
}

QString weekLabel(std::optional<int> week) {
    if (!week)
        return QStringLiteral("بلا أسبوع");
    const QStringList& names = dates::weekNames();
    if (*week < names.size())
        return names[*week].simplified();
    return QString::number(*week);
}

namespace {
// Weeks below this number index a vector directly; larger ones go to a hash, so a single row with
// week 900000 does not stretch the vector to that length.
constexpr int kNearWeeks = 256;
// Each month gets 30 slots whatever its length, which keeps the index plain arithmetic.
constexpr int kDaysInTable = (dates::HijriCalendar::kMaxYear - dates::HijriCalendar::kMinYear + 1) * 12 * 30;
} // namespace

// The range test has to come before the table is indexed, since it alone keeps the index inside
// it.
int ChartTally::weekdayOf(const HijriDay& date) {
    if (date.year < dates::HijriCalendar::kMinYear || date.year > dates::HijriCalendar::kMaxYear ||
        date.month < 1 || date.month > 12 || date.day < 1 || date.day > 30)
        return -1;
    if (m_weekdayOf.empty())
        m_weekdayOf.assign(kDaysInTable, -2);
    // Month 3, day 5 of the second year is slot (1 * 12 + 2) * 30 + 4 = 424. Held by reference, so
    // that the answer found below stays in the table for later rows.
    signed char& known =
        m_weekdayOf[((date.year - dates::HijriCalendar::kMinYear) * 12 + date.month - 1) * 30 + date.day - 1];
    if (known == -2) {
        // Only a day the month has: toDate would carry day 30 of a month
        // of 29 days on into the next month.
        const auto day = dates::HijriCalendar::toDate(date.year, date.month, date.day);
        // Sunday's 7 becomes 0 and the other days keep 1 to 6. A day 30 carried into the next
        // month comes back as another day number and is stored as -1.
        known = day && dates::HijriCalendar::fromDate(*day).day == date.day
                    ? static_cast<signed char>(day->dayOfWeek() % 7) // Qt: Monday 1 … Sunday 7
                    : -1;
    }
    return known;
}

// Each row raises one week counter, one weekday counter and one band counter, or the counter for
// rows lacking that value, so each group adds up to m_rows.
void ChartTally::add(const std::optional<HijriDay>& date, std::optional<int> week,
                     const RowFigures& figures) {
    ++m_rows;
    if (!week)
        m_withoutWeek.add(figures.excuse);
    else if (*week < kNearWeeks) {
        if (static_cast<int>(m_weeks.size()) <= *week)
            m_weeks.resize(*week + 1);
        m_weeks[*week].add(figures.excuse);
    } else
        m_farWeeks[*week].add(figures.excuse);

    const int weekday = date ? weekdayOf(*date) : -1;
    // -1 is no usable date, 0 to 4 are school days, and 5 and 6 are Friday and Saturday.
    if (weekday < 0)
        ++m_undated;
    else if (weekday < kSchoolDays)
        ++m_weekdays[weekday];
    else
        ++m_weekend;

    if (const auto band = minuteBandOf(figures.minutes))
        ++m_bands[*band];
    else
        ++m_withoutMinutes;
}

ChartFigures ChartTally::figures(const std::vector<StudentSummary>& summaries) const {
    ChartFigures out;
    out.rows = m_rows;
    // A copy, as figures is const. The vector's weeks are all below kNearWeeks and the hash's are
    // not, so the inserts replace nothing. Vector entries without rows are left out, or they would
    // pull the first week down to 0.
    QHash<int, ExcuseSplit> weeks = m_farWeeks;
    for (int w = 0; w < static_cast<int>(m_weeks.size()); ++w)
        if (m_weeks[w].total() > 0)
            weeks.insert(w, m_weeks[w]);
    if (!weeks.isEmpty()) {
        const auto [first, last] = std::minmax_element(weeks.keyBegin(), weeks.keyEnd());
        // A quiet week in the middle of the period shows as a gap, not as
        // nothing: the weeks between are there with no rows. A stray week
        // number far off does not fill hundreds of empty weeks.
        if (*last - *first <= 60) {
            // Weeks 1 and 61 differ by 60 and give 61 bars; weeks 1 and 62 give just two. value()
            // returns an empty split for a week without rows.
            for (int w = *first; w <= *last; ++w)
                out.weeks.push_back({w, weekLabel(w), weeks.value(w)});
        } else {
            QList<int> numbers = weeks.keys();
            std::sort(numbers.begin(), numbers.end());
            for (int w : numbers)
                out.weeks.push_back({w, weekLabel(w), weeks.value(w)});
        }
    }
    if (m_withoutWeek.total() > 0)
        out.weeks.push_back({std::nullopt, weekLabel(std::nullopt), m_withoutWeek});
    out.weekdays = m_weekdays;
    out.weekendRows = m_weekend;
    out.undatedRows = m_undated;
    out.minuteBands = m_bands;
    out.rowsWithoutMinutes = m_withoutMinutes;

    // These hold positions in out.grades and out.sections, not pointers, because push_back may
    // move the elements.
    QHash<QString, int> gradeAt, sectionAt;
    for (const StudentSummary& s : summaries) {
        const int rows = s.totals.dayCount;
        auto grade = gradeAt.constFind(s.student.grade);
        if (grade == gradeAt.constEnd()) {
            grade = gradeAt.insert(s.student.grade, static_cast<int>(out.grades.size()));
            out.grades.push_back({s.student.grade, {}, 0, 0});
        }
        ++out.grades[*grade].students;
        out.grades[*grade].rows += rows;
        // Grade and section names joined by a character neither holds.
        const QString key = s.student.grade + QChar(0x1F) + s.student.section;
        auto section = sectionAt.constFind(key);
        if (section == sectionAt.constEnd()) {
            section = sectionAt.insert(key, static_cast<int>(out.sections.size()));
            out.sections.push_back({s.student.grade, s.student.section, 0, 0});
        }
        ++out.sections[*section].students;
        out.sections[*section].rows += rows;
    }
    // Grade by grade: a roster listed section by section would otherwise
    // run the first section of every grade before any second one.
    std::stable_sort(out.sections.begin(), out.sections.end(),
                     [&gradeAt](const GroupBar& a, const GroupBar& b) {
                         // The loop above entered each section's grade in gradeAt, so the lookup
                         // finds it. The stable sort keeps sections of one grade in order of first
                         // appearance.
                         return gradeAt.value(a.grade) < gradeAt.value(b.grade);
                     });

    std::vector<const StudentSummary*> late;
    for (const StudentSummary& s : summaries)
        if (s.totals.dayCountUnexcused > 0)
            late.push_back(&s);
    // Most without an excuse first, then the longest; the roster's order
    // between equals.
    const size_t kept = std::min<size_t>(kTopStudents, late.size());
    // Only the first kept entries are put in order; the rest are not used.
    std::partial_sort(late.begin(), late.begin() + kept, late.end(),
                      [](const StudentSummary* a, const StudentSummary* b) {
                          if (a->totals.dayCountUnexcused != b->totals.dayCountUnexcused)
                              return a->totals.dayCountUnexcused > b->totals.dayCountUnexcused;
                          if (a->totals.minutesUnexcused != b->totals.minutesUnexcused)
                              return a->totals.minutesUnexcused > b->totals.minutesUnexcused;
                          // The pointers point into one vector, so the lower address is the
                          // earlier student. partial_sort is not stable and needs this to settle
                          // ties.
                          return a < b; // roster order: the summaries are in it
                      });
    for (size_t i = 0; i < kept; ++i) {
        const StudentSummary& s = *late[i];
        out.top.push_back({s.student.number, s.student.name.simplified(), s.student.grade, s.student.section,
                           s.totals.dayCountUnexcused, s.totals.minutesUnexcused, s.level});
    }
    return out;
}

QString shortName(const QString& fullName) {
    const QStringList words = fullName.simplified().split(u' ');
    if (words.size() <= 2)
        return words.join(u' ');
    // "عبد" and the like open a name of two words; "آل", "بن", "أبو" a
    // family name of two.
    static const QStringList opensName = {QStringLiteral("عبد"), QStringLiteral("أبو"),
                                          QStringLiteral("ابو")};
    static const QStringList opensFamily = {
        QStringLiteral("آل"),  QStringLiteral("ال"),  QStringLiteral("بن"), QStringLiteral("ابن"),
        QStringLiteral("أبو"), QStringLiteral("ابو"), QStringLiteral("عبد")};
    // Of five words with "آل" as the fourth, the first, fourth and fifth are kept.
    const int firstWords = opensName.contains(words[0]) ? 2 : 1;
    const int familyWords = opensFamily.contains(words[words.size() - 2]) ? 2 : 1;
    // When both ends together cover the name, it stays whole. Three words with two taken at each
    // end would otherwise repeat the middle one.
    if (firstWords + familyWords >= words.size())
        return words.join(u' ');
    return (words.mid(0, firstWords) + words.mid(words.size() - familyWords)).join(u' ');
}

QString topStudentToolTip(const TopStudent& student) {
    return QStringLiteral("%1 (%2)\n%3 / %4\n%5 مرات تأخر بدون عذر")
        .arg(student.name, student.number, student.grade, student.section)
        .arg(student.unexcused);
}

// Rounds to nearest, halves away from zero: 1 row for 8 students is 12.5 and shows as 13.
int per100Shown(const GroupBar& group) {
    return static_cast<int>(std::lround(group.per100()));
}

} // namespace tardel::lateness
