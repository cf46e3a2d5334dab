/*
 * Builds the printable list of a day's late students for a chosen part of the school. The roster
 * comes from the session, is narrowed to those late on the day and put in name order, and each
 * student's row is joined with the details of the first lateness row of that day. Header, footer
 * and file name are then made from the same request and roster. The week and term line is an extra
 * that is left out when it cannot be found.
 */
#include "late_list_sheet.h"

#include "dates/hijri_calendar.h"
#include "dates/weeks.h"
#include "lateness/day_rules.h"
#include "lateness/name_order.h"
#include "lateness/report_rules.h"
#include "lateness/students.h"

#include <QHash>

namespace tardel::documents {

output::Sheet lateListSheet(const lateness::SchoolSession& school, const LateListRequest& request) {
    using output::CellKind;
    output::Sheet sheet;
    sheet.title = QStringLiteral("قائمة الطلاب المتأخرين");
    sheet.schoolName = request.schoolName;
    sheet.columns = {{QStringLiteral("رقم الطالب"), CellKind::Text, 1.3},
                     {QStringLiteral("اسم الطالب"), CellKind::Text, 2.5},
                     {QStringLiteral("الصف"), CellKind::Text, 1.3},
                     {QStringLiteral("الفصل"), CellKind::Text, 0.7},
                     {QStringLiteral("نوع التأخر"), CellKind::Text, 2.3},
                     {QStringLiteral("المدة"), CellKind::Duration, 0.7},
                     {QStringLiteral("العذر مقبول"), CellKind::Text, 0.8},
                     {QStringLiteral("السبب"), CellKind::Text, 1.8}};
    sheet.emptyText = QStringLiteral("لا يوجد طلاب متأخرون في هذا اليوم.");

    // The roster, as the daily screen builds it.
    const lateness::SchoolStudents students =
        school.students({request.scope, request.gradeCode, request.sectionCode});
    const std::vector<lateness::Student>& roster = students.students;
    const dates::HijriDate day = lateness::dateOfFields(request.year, request.month, request.day);
    QStringList numbers;
    for (const lateness::Student& s : roster)
        numbers.append(s.number);
    const QSet<QString> late = school.lateOn(numbers, day);

    // These pointers lead into the roster, which must therefore stay unchanged and alive until the
    // rows are built. names runs parallel to inRoster, because the sorted indices are used on
    // both.
    std::vector<const lateness::Student*> inRoster;
    QStringList names;
    for (const lateness::Student& s : roster) {
        if (late.contains(s.number)) {
            inRoster.push_back(&s);
            names.append(s.name);
        }
    }
    // The late list's order, the daily screen's: Arabic alphabetical, equal
    // names as they came.
    std::vector<const lateness::Student*> lateStudents;
    lateStudents.reserve(inRoster.size());
    for (const int index : lateness::nameOrder(names))
        lateStudents.push_back(inRoster[static_cast<size_t>(index)]);
    // Each late student's first row of the day, in the engine's order (the
    // row the late-student details show), read in one statement.
    const QHash<QString, lateness::ReportRow> dayRows =
        lateStudents.empty() ? QHash<QString, lateness::ReportRow>() : school.firstRowsOn(day, late);
    // A number without a row gives an empty ReportRow, so the student stays in the list with blank
    // details.
    for (const lateness::Student* s : lateStudents) {
        const lateness::ReportRow cells = dayRows.value(s->number);
        // A missing duration becomes an empty QVariant, not 0, so that it does not read as a
        // lateness of zero minutes.
        sheet.rows.push_back({s->number, s->name.simplified(), s->grade, s->section, cells.type,
                              cells.duration.isEmpty() ? QVariant() : QVariant(cells.duration.toLongLong()),
                              cells.excuse, cells.reason});
    }

    // What the list is: the selection, the date, its week and term.
    const QString& selection = students.selectionText;
    const QString date = QStringLiteral("%1/%2/%3").arg(request.year, request.month, request.day);
    sheet.headerLines << selection << QStringLiteral("التاريخ: %1 هـ").arg(date);
    // Fields that form no valid date, or a date outside the table's weeks, only cost the list this
    // header line.
    if (const auto gregorian = dates::HijriCalendar::fromTexts(request.year, request.month, request.day)) {
        try {
            if (const auto match = dates::lookupWeek(school.weeks(), *gregorian)) {
                // value returns an empty text for an index outside the list, so an unexpected week
                // or term number leaves a blank. Terms count from 1: term 1 reads index 0, and
                // term 0 reads -1, which is blank.
                const QString week = match->weekId ? dates::weekNames().value(*match->weekId) : QString();
                const QString term = match->termId ? dates::termNames().value(*match->termId - 1) : QString();
                sheet.headerLines << QStringLiteral("الأسبوع: %1 — الفصل الدراسي: %2").arg(week, term);
            }
        } catch (const lateness::SchoolError&) {
            // Without the week table the list is still the list.
        }
    }

    const int total = static_cast<int>(roster.size());
    const int lateCount = static_cast<int>(lateStudents.size());
    // Presence is what remains of the roster: with 30 students and 4 late, 26 are counted as
    // present.
    sheet.footer = {{QStringLiteral("عدد الطلاب"), total, CellKind::Number},
                    {QStringLiteral("عدد الحضور"), total - lateCount, CellKind::Number},
                    {QStringLiteral("عدد المتأخرين"), lateCount, CellKind::Number},
                    {QStringLiteral("نسبة التأخر"), lateness::percentText(lateCount, total).simplified(),
                     CellKind::Text}};
    // Month and day are padded here, unlike in the header, so month 3 becomes 03 and file names of
    // one selection sort by date.
    sheet.fileStem = lateness::fileSafe(
        QStringLiteral("المتأخرون - %1 - %2 - %3-%4-%5")
            .arg(request.schoolName.isEmpty() ? QStringLiteral("المدرسة") : request.schoolName, selection,
                 request.year, request.month.rightJustified(2, u'0'), request.day.rightJustified(2, u'0')));
    return sheet;
}

} // namespace tardel::documents
