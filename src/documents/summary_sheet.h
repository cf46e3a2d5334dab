#pragma once

#include "lateness/school_session.h"
#include "lateness/summary.h"
#include "output/pages.h"
#include "output/sheet.h"

#include <QDate>
#include <memory>

namespace tardel::documents {

// What a summary is about: the school, the selection's description and the
// period; the rows come from summarize().
struct SummaryTitle {
    QString schoolName;
    QString selectionText;
    lateness::Period period;
    QString filterText = {}; // what narrowed the rows shown (filterText()); empty when nothing did
};

// What narrowed the summary's table, for its heading and its printed
// header: the level chosen (empty for all), those never late hidden, the
// typed search, and how many of the students are left. Empty when nothing
// narrows it.
QString filterText(const QString& levelName, bool lateOnly, const QString& search, int shown, int total);

// The summary table as a list to print or export: one row per student in
// the given order, the level by name, and the school's totals at the foot.
output::Sheet summarySheet(const SummaryTitle& title, const std::vector<lateness::StudentSummary>& rows,
                           const lateness::LevelSettings& levels);

// One letter to the parents per student (summaries made WithRows::Yes):
// the school, today's Hijri date, the student (at the size of the letter's
// text), the clerk's text for the student's level with its placeholders
// filled, the late days of the period and the signatures.
std::vector<output::Sheet> noticeSheets(const SummaryTitle& title,
                                        const std::vector<lateness::StudentSummary>& students,
                                        const lateness::LevelSettings& levels, const QDate& today);

// The same letters for the given students, made as they are painted: the
// rows of a batch of students are read in one pass over the table when the
// first of their letters is wanted, so that memory holds one batch only.
// Painting throws lateness::SchoolError when a batch cannot be read.
output::SheetRun noticeRun(lateness::SchoolSession school, const SummaryTitle& title,
                           std::vector<lateness::Student> students, const lateness::LevelSettings& levels,
                           const QDate& today, int batch = 250);

// Who gets a letter when letters go by level: the students at exactly that
// level, or at it and at every level above it.
enum class LevelReach { Exactly, AndAbove };

// The students a level reaches, in the given order.
std::vector<lateness::Student> studentsAtLevel(const std::vector<lateness::StudentSummary>& rows, int level,
                                               LevelReach reach = LevelReach::AndAbove);

// Who the letters go to, as the question before writing them says it:
// "الطلاب الذين في مستوى «…» فقط", "… بلغوا مستوى «…» فما فوقه".
QString levelReachText(int level, LevelReach reach, const lateness::LevelSettings& levels);

// The name proposed for the letters' file: the school, the selection, who
// gets them (the level, or the checked students: level 0) and the period.
QString noticesFileStem(const SummaryTitle& title, int level, LevelReach reach,
                        const lateness::LevelSettings& levels);

} // namespace tardel::documents
