/*
 * Builds the printable record of one student's lateness from an open school session. The student's
 * number drives both reads: the roster lookup that fills the header and the record rows for the
 * chosen term. Those rows are copied, put in date order, turned into cells and then totalled for
 * the foot, so table and totals rest on the same set. The sheet is returned by value and no state
 * is kept between calls.
 */
#include "student_record_sheet.h"

#include "lateness/direction_text.h"
#include "lateness/report_rules.h"
#include "lateness/school_session.h"
#include "lateness/students.h"

namespace tardel::documents {

namespace {
// Indexed by the term filter (0 both, 1 first, 2 second), so the order matters; value() gives an
// empty text for a term outside that range.
const QStringList kTermFilters = {QStringLiteral("الفصلين"), QStringLiteral("الأول"),
                                  QStringLiteral("الثاني")};

QVariant numberOrText(const QString& text) {
    bool ok = false;
    const double d = text.toDouble(&ok);
    return text.isEmpty() ? QVariant() : ok ? QVariant(d) : QVariant(text);
}
} // namespace

output::Sheet studentRecordSheet(const lateness::SchoolSession& school, const QString& schoolName,
                                 const QString& studentName, const QString& studentNumber, int term) {
    using output::CellKind;
    output::Sheet sheet;
    sheet.title = QStringLiteral("سجل تأخر طالب");
    sheet.schoolName = schoolName;
    // Grade and section as the roster table has them now: the name alone
    // may be shared.
    const std::optional<lateness::Student> student = school.student(studentNumber);
    using lateness::withoutDirectionControls;
    // A number not on the roster leaves grade and section blank, and the sheet is still made.
    sheet.headerLines = {
        QStringLiteral("اسم الطالب: %1").arg(withoutDirectionControls(studentName.simplified())),
        QStringLiteral("رقم الطالب: %1").arg(withoutDirectionControls(studentNumber)),
        QStringLiteral("الصف: %1 — الفصل: %2")
            .arg(withoutDirectionControls(student ? student->grade : QString()),
                 withoutDirectionControls(student ? student->section : QString())),
        QStringLiteral("الفصل الدراسي: %1").arg(kTermFilters.value(term))};
    // The cells of the rows below are pushed in this order, so a column moved or added here must
    // be moved or added there too.
    sheet.columns = {{QStringLiteral("التاريخ"), CellKind::Text, 1.1},
                     {QStringLiteral("الأسبوع"), CellKind::Number, 0.7},
                     {QStringLiteral("الفصل الدراسي"), CellKind::Number, 0.8},
                     {QStringLiteral("نوع التأخير"), CellKind::Text, 2},
                     {QStringLiteral("المدة"), CellKind::Duration, 0.7},
                     {QStringLiteral("العذر مقبول"), CellKind::Text, 0.8},
                     {QStringLiteral("السبب"), CellKind::Text, 2.5}};
    sheet.emptyText = QStringLiteral("لا يوجد تأخر مسجل لهذا الطالب.");
    sheet.fileStem = QStringLiteral("سجل تأخر - %1 - %2").arg(studentName.simplified(), studentNumber);

    // The report window's own reading: the same statement, the same
    // tolerant cells, the same totals.
    std::vector<lateness::ReportRow> rows;
    for (const auto& row : school.studentRecord(studentNumber, term))
        rows.push_back(row.shown);
    // On paper the record reads by date; the window keeps the stored order.
    lateness::sortByDate(rows);
    for (const lateness::ReportRow& r : rows) {
        // A missing duration stays a null cell, which keeps it apart from a stored duration of 0.
        sheet.rows.push_back({r.date, numberOrText(r.week), numberOrText(r.term), r.type,
                              r.duration.isEmpty() ? QVariant() : QVariant(r.duration.toLongLong()), r.excuse,
                              r.reason});
    }
    const lateness::ReportTotals totals = lateness::totalsOf(rows);
    sheet.footer = {
        {QStringLiteral("مجموع أيام التأخير"), totals.dayCount, CellKind::Number},
        {QStringLiteral("عدد أيام التأخير بعذر"), totals.dayCountExcused, CellKind::Number},
        {QStringLiteral("عدد أيام التأخير بدون عذر"), totals.dayCountUnexcused, CellKind::Number},
        {QStringLiteral("مجموع ساعات التأخير"), totals.minutes, CellKind::Duration},
        {QStringLiteral("مجموع ساعات التأخير بعذر"), totals.minutesExcused, CellKind::Duration},
        {QStringLiteral("مجموع ساعات التأخير بدون عذر"), totals.minutesUnexcused, CellKind::Duration}};
    return sheet;
}

} // namespace tardel::documents
