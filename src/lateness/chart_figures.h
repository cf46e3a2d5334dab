#pragma once

#include "period.h"
#include "report_rules.h"

#include <QHash>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace tardel::lateness {

struct StudentSummary;
struct LevelSettings;

struct GroupBar;
// The lateness per 100 students as the charts write it: a whole number,
// so that every bar and the axis read alike.
int per100Shown(const GroupBar& group);

// Rows split by their excuse as the totals count them: accepted (is_accept
// 1), not accepted (2), and any other value.
struct ExcuseSplit {
    int accepted = 0, notAccepted = 0, other = 0;
    int total() const { return accepted + notAccepted + other; }
    void add(Excuse excuse);
    friend bool operator==(const ExcuseSplit&, const ExcuseSplit&) = default;
};

// One school week of the period: week_no as stored, its name as the week
// list shows it ("الأول" … "العشرون"), and its rows.
struct WeekBar {
    std::optional<int> week; // no value: rows without a usable week number
    QString name;
    ExcuseSplit rows;
    friend bool operator==(const WeekBar&, const WeekBar&) = default;
};

// A grade, or a section of a grade, of the selection: its students and
// their lateness, and the lateness per 100 of them.
struct GroupBar {
    QString grade, section; // section empty for a grade
    int students = 0;
    int rows = 0;
    double per100() const { return students > 0 ? 100.0 * rows / students : 0.0; }
    friend bool operator==(const GroupBar&, const GroupBar&) = default;
};

// The school days, Sunday to Thursday.
inline constexpr int kSchoolDays = 5;
const std::array<QString, kSchoolDays>& schoolDayNames();

// The bands of minutes late: 1–5, 6–10, 11–15, 16–30, 31–60, more.
inline constexpr int kMinuteBands = 6;
const std::array<QString, kMinuteBands>& minuteBandNames();
// The band of a duration, or nothing for no duration (none stored, not a
// time, or 0 minutes).
std::optional<int> minuteBandOf(std::optional<int> minutes);

// A student among those most late without an accepted excuse.
struct TopStudent {
    QString number, name, grade, section;
    int unexcused = 0;
    qint64 minutesUnexcused = 0;
    int level = 0;
    friend bool operator==(const TopStudent&, const TopStudent&) = default;
};
inline constexpr int kTopStudents = 10;
// The name a chart has room for: the first name and the family name, each
// with the word that belongs to it ("عبد الله", "آل سعود"); a name of
// two words or fewer as it is.
QString shortName(const QString& fullName);
// What the chart's tooltip says of a student: the whole name, number,
// grade and section, and the count.
QString topStudentToolTip(const TopStudent& student);

// What the charts of lateness show for a selection and a period. Every row
// the summary counts is in each of the three series once: the weeks (with
// the rows without a week), the weekdays (with those on a Friday or a
// Saturday and those without a date) and the grades.
struct ChartFigures {
    int rows = 0;
    std::vector<WeekBar> weeks;     // by week number, the weeks between the first and last one with rows
                                    // included; the rows without a week last
    std::vector<GroupBar> grades;   // in the roster's order of first appearance
    std::vector<GroupBar> sections; // grade by grade in the grades' order, each grade's in the roster's
    std::array<int, kSchoolDays> weekdays{};
    int weekendRows = 0; // Friday or Saturday
    int undatedRows = 0; // no date that the calendar knows
    std::array<int, kMinuteBands> minuteBands{};
    int rowsWithoutMinutes = 0;
    std::vector<TopStudent> top; // most without an excuse first; only students with some
    friend bool operator==(const ChartFigures&, const ChartFigures&) = default;
};

// Counts the rows as the summary reads them, one call per row and student
// it counts the row for; figures() adds what the students' totals give.
class ChartTally {
public:
    void add(const std::optional<HijriDay>& date, std::optional<int> week, const RowFigures& figures);
    ChartFigures figures(const std::vector<StudentSummary>& summaries) const;

private:
    int weekdayOf(const HijriDay& date);

    // Weekday (0 Sunday … 6 Saturday) of each day of the calendar's years
    // met so far, -1 for a day the month does not have, -2 not yet known;
    // a flat table, as a lookup per row must cost next to nothing.
    std::vector<signed char> m_weekdayOf;
    std::vector<ExcuseSplit> m_weeks;   // by week number; the usual weeks
    QHash<int, ExcuseSplit> m_farWeeks; // week numbers beyond them
    ExcuseSplit m_withoutWeek;
    std::array<int, kSchoolDays> m_weekdays{};
    int m_weekend = 0, m_undated = 0, m_rows = 0;
    std::array<int, kMinuteBands> m_bands{};
    int m_withoutMinutes = 0;
};

// The week number of a stored week_no: a whole number from 1 on; nothing
// for 0, a fraction or anything else.
std::optional<int> weekNumberOf(std::optional<double> stored);

// The week's name as the charts label it under "الأسبوع الدراسي": "الأول", …
// "العشرون" (the week list's names), the number beyond them, or "بلا أسبوع".
QString weekLabel(std::optional<int> week);

} // namespace tardel::lateness
