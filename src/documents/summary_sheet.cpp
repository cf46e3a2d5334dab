/*
 * Builds the sheets for a group of students: a summary table with one row per student, and a
 * letter to the guardian of each student. Both turn StudentSummary values into a plain
 * output::Sheet of heading, columns, rows, footer and file stem. The letters come either all at
 * once from summaries already read, or one by one through a run that reads the school in batches
 * and keeps the current batch in a state its callbacks share. The remaining functions choose the
 * students at a level and word the level, filter and file name.
 */
#include "summary_sheet.h"

#include "dates/hijri_calendar.h"
#include "lateness/direction_text.h"

#include <algorithm>
#include <tuple>

namespace tardel::documents {

namespace {
// Keeps a duration as a 64-bit number of minutes, not as text, for the cells of the Duration
// columns.
QVariant minutesCell(qint64 minutes) {
    return QVariant(minutes);
}

// A date cell ("1448/6/9") as a sortable key; anything else sorts last.
std::tuple<int, int, int, int> dayKey(const QString& cell) {
    // value() gives an empty string past the end of the list, so a cell with fewer than three
    // parts fails in toInt instead of reading out of range. The size test below also turns away a
    // cell with four parts or more.
    const QStringList parts = cell.split(u'/');
    bool ok[3] = {};
    const int y = parts.value(0).toInt(&ok[0]), m = parts.value(1).toInt(&ok[1]),
              d = parts.value(2).toInt(&ok[2]);
    if (parts.size() != 3 || !ok[0] || !ok[1] || !ok[2])
        return {1, 0, 0, 0};
    // The leading 0 or 1 decides before the numbers do: "1448/6/9" gives {0, 1448, 6, 9}, which
    // sorts before "1448/10/1" because 6 < 10, where a comparison of the texts would put "10"
    // first. Cells that are not dates all share the key {1, 0, 0, 0}.
    return {0, y, m, d};
}
} // namespace

// The rows keep the order in which they are given, and the totals at the foot cover exactly these
// rows, so a filtered list has filtered totals.
output::Sheet summarySheet(const SummaryTitle& title, const std::vector<lateness::StudentSummary>& rows,
                           const lateness::LevelSettings& levels) {
    using output::CellKind;
    output::Sheet sheet;
    sheet.title = QStringLiteral("ملخص التأخر");
    sheet.schoolName = title.schoolName;
    sheet.headerLines << title.selectionText << QStringLiteral("الفترة: %1").arg(title.period.text());
    if (!title.filterText.isEmpty())
        sheet.headerLines << title.filterText;
    sheet.columns = {{QStringLiteral("رقم الطالب"), CellKind::Text, 1.2},
                     {QStringLiteral("اسم الطالب"), CellKind::Text, 2.6},
                     {QStringLiteral("الصف"), CellKind::Text, 1.1},
                     {QStringLiteral("الفصل"), CellKind::Text, 0.6},
                     {QStringLiteral("مرات التأخر"), CellKind::Number, 0.6},
                     {QStringLiteral("بعذر"), CellKind::Number, 0.5},
                     {QStringLiteral("بدون عذر"), CellKind::Number, 0.6},
                     {QStringLiteral("المدة"), CellKind::Duration, 0.6},
                     {QStringLiteral("المدة بعذر"), CellKind::Duration, 0.6},
                     {QStringLiteral("المدة بدون عذر"), CellKind::Duration, 0.7},
                     {QStringLiteral("آخر تأخر"), CellKind::Text, 0.9},
                     {QStringLiteral("المستوى"), CellKind::Text, 1.2}};
    sheet.emptyText = QStringLiteral("لا يوجد طلاب في هذا الاختيار.");
    sheet.landscape = true; // twelve columns
    int late = 0, count = 0, unexcused = 0;
    qint64 minutes = 0;
    for (const lateness::StudentSummary& s : rows) {
        const auto& t = s.totals;
        // The twelve cells stand in the order of the columns above, so a column added or moved
        // there must be changed here too. A student without a last date gets an empty text.
        sheet.rows.push_back({s.student.number, s.student.name.simplified(), s.student.grade,
                              s.student.section, t.dayCount, t.dayCountExcused, t.dayCountUnexcused,
                              minutesCell(t.minutes), minutesCell(t.minutesExcused),
                              minutesCell(t.minutesUnexcused), s.lastDate ? s.lastDate->text() : QString(),
                              lateness::levelName(s.level, levels)});
        // The comparison adds 1 or 0, so this counts students while the next line counts times: a
        // student late three times adds 1 here and 3 to count.
        late += t.dayCount > 0;
        count += t.dayCount;
        unexcused += t.dayCountUnexcused;
        minutes += t.minutes;
    }
    sheet.footer = {{QStringLiteral("عدد الطلاب"), static_cast<int>(rows.size()), CellKind::Number},
                    {QStringLiteral("عدد من تأخر"), late, CellKind::Number},
                    {QStringLiteral("مجموع مرات التأخر"), count, CellKind::Number},
                    {QStringLiteral("مجموع مرات التأخر بدون عذر"), unexcused, CellKind::Number},
                    {QStringLiteral("مجموع مدة التأخر"), minutes, CellKind::Duration}};
    // An empty school name is replaced by a general word, so the stem has no gap between its
    // dashes. The texts go into a single arg call, so a "%2" inside a name stays as it is.
    sheet.fileStem =
        lateness::fileSafe(QStringLiteral("ملخص التأخر - %1 - %2 - %3")
                               .arg(title.schoolName.isEmpty() ? QStringLiteral("المدرسة") : title.schoolName,
                                    title.selectionText, title.period.text()));
    return sheet;
}

namespace {

// The summary must carry its rows: without them the letter shows emptyText in place of the days,
// while its text and footer still give the counts from the totals.
output::Sheet noticeSheet(const SummaryTitle& title, const lateness::StudentSummary& s,
                          const lateness::LevelSettings& levels, const QString& hijriToday) {
    using output::CellKind;
    output::Sheet sheet;
    sheet.title = QStringLiteral("إشعار ولي أمر بتأخر طالب");
    sheet.onePage = true;
    sheet.schoolName = title.schoolName;
    sheet.headerLines = {QStringLiteral("التاريخ: %1 هـ").arg(hijriToday)};
    // Who the letter is about, at the size of the text that follows.
    sheet.paragraphs << QStringLiteral("اسم الطالب: %1\nالصف: %2 — الفصل: %3\nرقم الطالب: %4")
                            .arg(lateness::withoutDirectionControls(s.student.name.simplified()),
                                 lateness::withoutDirectionControls(s.student.grade),
                                 lateness::withoutDirectionControls(s.student.section),
                                 lateness::withoutDirectionControls(s.student.number));
    const QString text =
        lateness::fillTemplate(levels.noticeTemplate(s.level),
                               {s.student.name.simplified(), QString::number(s.totals.dayCountUnexcused),
                                lateness::levelName(s.level, levels), title.period.text()});
    // Each line of the filled template becomes a paragraph of its own, and a blank line stays as
    // an empty paragraph.
    for (const QString& paragraph : text.split(u'\n'))
        sheet.paragraphs << paragraph;
    sheet.columns = {{QStringLiteral("التاريخ"), CellKind::Text, 1},
                     {QStringLiteral("نوع التأخر"), CellKind::Text, 2.2},
                     {QStringLiteral("المدة"), CellKind::Duration, 0.7},
                     {QStringLiteral("العذر مقبول"), CellKind::Text, 0.8}};
    // The days in the order they happened (the report window keeps the
    // file's order); a row without a readable date goes last.
    // Each date is read once, not at every comparison of the sort.
    std::vector<std::pair<std::tuple<int, int, int, int>, const lateness::ReportRow*>> days;
    // The list holds pointers into s.rows, so the rows are not copied; they stay valid because s
    // is not changed while the letter is built.
    days.reserve(s.rows.size());
    for (const lateness::ReportRow& r : s.rows)
        days.emplace_back(dayKey(r.date), &r);
    // Only the keys are compared, and the sort is stable, so two rows of one day, or several
    // without a readable date, keep their order from the file.
    std::stable_sort(days.begin(), days.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& day : days) {
        const lateness::ReportRow& r = *day.second;
        // A duration that could not be read becomes a null cell, not 0, which would claim a
        // lateness of no minutes.
        sheet.rows.push_back({r.date, r.type,
                              r.figures.minutes ? QVariant(qint64(*r.figures.minutes)) : QVariant(),
                              r.excuse});
    }
    sheet.emptyText = QStringLiteral("لا توجد أيام تأخر في هذه الفترة.");
    // These figures come from the summary's totals and are not added up from the rows above.
    sheet.footer = {{QStringLiteral("مرات التأخر"), s.totals.dayCount, CellKind::Number},
                    {QStringLiteral("منها بدون عذر مقبول"), s.totals.dayCountUnexcused, CellKind::Number},
                    {QStringLiteral("مجموع مدة التأخر"), s.totals.minutes, CellKind::Duration}};
    sheet.signatures = {QStringLiteral("وكيل شؤون الطلاب"), QStringLiteral("مدير المدرسة"),
                        QStringLiteral("ولي الأمر (بالعلم)")};
    // The number follows the name so that two students of the same name get different stems.
    sheet.fileStem = lateness::fileSafe(
        QStringLiteral("إشعار - %1 - %2").arg(s.student.name.simplified(), s.student.number));
    return sheet;
}

QString hijriLabel(const QDate& today) {
    return dates::HijriCalendar::labelText(dates::HijriCalendar::fromDate(today));
}

} // namespace

// Makes all letters before returning, in the order of the students, each with the same date.
std::vector<output::Sheet> noticeSheets(const SummaryTitle& title,
                                        const std::vector<lateness::StudentSummary>& students,
                                        const lateness::LevelSettings& levels, const QDate& today) {
    const QString hijriToday = hijriLabel(today);
    std::vector<output::Sheet> sheets;
    sheets.reserve(students.size());
    for (const lateness::StudentSummary& s : students)
        sheets.push_back(noticeSheet(title, s, levels, hijriToday));
    return sheets;
}

// Returns before any summary is read; reading starts when a callback of the run is first called.
// The school and the students are taken by value and moved into the shared state, with copies of
// the title and levels, so the run does not depend on the caller's objects.
output::SheetRun noticeRun(lateness::SchoolSession school, const SummaryTitle& title,
                           std::vector<lateness::Student> students, const lateness::LevelSettings& levels,
                           const QDate& today, int batch) {
    struct State {
        lateness::SchoolSession school;
        SummaryTitle title;
        std::vector<lateness::Student> students;
        lateness::LevelSettings levels;
        QString hijriToday;
        int batch;
        int first = 0; // the first student of the batch read
        // The summaries of one batch: read[i] belongs to students[first + i].
        std::vector<lateness::StudentSummary> read;

        // Expects an index from 0 to the student count less one. With 50 students and batches of
        // 20, index 47 sets first to 40 and reads students 40 to 49; asking for index 39
        // afterwards reads 20 to 39 again, so going through in order is cheapest. The reference
        // returned lasts only until another batch is read.
        const lateness::StudentSummary& summaryAt(int index) {
            if (read.empty() || index < first || index >= first + static_cast<int>(read.size())) {
                // Emptied before first changes: should summarize throw, the next call finds
                // nothing read and tries again, instead of taking old summaries for the new batch.
                read.clear();
                first = index - index % batch;
                const auto from = students.begin() + first;
                const auto to = students.begin() + std::min<size_t>(students.size(), size_t(first + batch));
                // The lookup below relies on one summary per student, in the order of the students
                // passed.
                read = school.summarize(std::vector<lateness::Student>(from, to), title.period, levels,
                                        lateness::WithRows::Yes);
            }
            return read[static_cast<size_t>(index - first)];
        }
    };
    // The values follow the order of State's members. A batch of at least 1 keeps index % batch
    // from dividing by zero.
    auto state = std::make_shared<State>(State{
        std::move(school), title, std::move(students), levels, hijriLabel(today), std::max(1, batch), 0, {}});
    output::SheetRun run;
    // Counted from the state, because students has been moved from by now.
    run.count = static_cast<int>(state->students.size());
    run.sheetAt = [state](int index) {
        State& s = *state;
        return noticeSheet(s.title, s.summaryAt(index), s.levels, s.hijriToday);
    };
    // The batch is read here; the letter is made where it is painted, from
    // a copy of the student's summary (the run's title, levels and date do
    // not change).
    run.makeableAt = [state](int index) {
        // The copy is needed because a later call may replace the batch before this letter is
        // made. The closure then touches only the title, levels and date of the state, never the
        // batch.
        auto summary = std::make_shared<const lateness::StudentSummary>(state->summaryAt(index));
        const bool hasRows = !summary->rows.empty();
        return output::SheetRun::Makeable{[state, summary] {
                                              const State& s = *state;
                                              return noticeSheet(s.title, *summary, s.levels, s.hijriToday);
                                          },
                                          hasRows};
    };
    return run;
}

// Keeps the order of the rows. Students at level 0 are left out whatever is asked, even for level
// 0 and above.
std::vector<lateness::Student> studentsAtLevel(const std::vector<lateness::StudentSummary>& rows, int level,
                                               LevelReach reach) {
    std::vector<lateness::Student> students;
    for (const lateness::StudentSummary& s : rows) {
        const bool reached = reach == LevelReach::Exactly ? s.level == level : s.level >= level;
        if (reached && s.level > 0)
            students.push_back(s.student);
    }
    return students;
}

QString levelReachText(int level, LevelReach reach, const lateness::LevelSettings& levels) {
    const QString name = lateness::withoutDirectionControls(lateness::levelName(level, levels));
    // At the last level there is nothing above, so AndAbove is worded like Exactly.
    // noticesFileStem makes the same test, and the two should stay alike.
    if (reach == LevelReach::AndAbove && level < lateness::kLevelCount)
        return QStringLiteral("الطلاب الذين بلغوا مستوى «%1» فما فوقه").arg(name);
    return QStringLiteral("الطلاب الذين في مستوى «%1» فقط").arg(name);
}

QString filterText(const QString& levelName, bool lateOnly, const QString& search, int shown, int total) {
    QStringList parts;
    if (!levelName.isEmpty())
        parts << QStringLiteral("المستوى: %1").arg(lateness::withoutDirectionControls(levelName));
    if (lateOnly)
        parts << QStringLiteral("من تأخر فقط");
    if (!search.trimmed().isEmpty())
        parts << QStringLiteral("البحث: «%1»").arg(search.trimmed());
    // Without a filter the result is empty, and summarySheet then leaves out the heading line; the
    // shown and total counts appear only beside a filter.
    if (parts.isEmpty())
        return {};
    parts << QStringLiteral("%1 من %2 طالباً").arg(shown).arg(total);
    return parts.join(QStringLiteral("، "));
}

QString noticesFileStem(const SummaryTitle& title, int level, LevelReach reach,
                        const lateness::LevelSettings& levels) {
    QString who = QStringLiteral("الطلاب المؤشر عليهم");
    // A level of 0 or less means the students were not chosen by level, and the name keeps the
    // general wording for marked students.
    if (level > 0) {
        who = QStringLiteral("مستوى %1")
                  .arg(lateness::withoutDirectionControls(lateness::levelName(level, levels)));
        if (reach == LevelReach::AndAbove && level < lateness::kLevelCount)
            who += QStringLiteral(" فما فوقه");
    }
    return lateness::fileSafe(
        QStringLiteral("إشعارات التأخر - %1 - %2 - %3 - %4")
            .arg(title.schoolName.isEmpty() ? QStringLiteral("المدرسة") : title.schoolName,
                 title.selectionText, who, title.period.text()));
}

} // namespace tardel::documents
