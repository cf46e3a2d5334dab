/*
 * Turns a report of recorded writes into a sheet to print or export. changesSheet sets the titles,
 * columns and footer, then fills one row per report line, in the report's order, with what
 * changeCells returns. Columns and cells are matched by position alone, so a change to one list
 * needs the same change in the other.
 */
#include "change_sheet.h"

#include "lateness/direction_text.h"
#include "lateness/students.h"

namespace tardel::documents {

QStringList changeCells(const lateness::ChangeLine& line) {
    const lateness::HistoryEvent& e = line.event;
    using lateness::withoutDirectionControls;
    // Direction controls inside a name would turn the text around them, so the free texts lose
    // theirs; the time and date go in as they are.
    return {e.time,
            withoutDirectionControls(e.who),
            withoutDirectionControls(e.where),
            withoutDirectionControls(e.student),
            withoutDirectionControls(line.studentName),
            e.date,
            withoutDirectionControls(e.whatText())};
}

output::Sheet changesSheet(const QString& schoolName, const lateness::ChangeReport& report) {
    using output::CellKind;
    output::Sheet sheet;
    sheet.title = QStringLiteral("سجل التعديلات");
    sheet.schoolName = schoolName;
    sheet.headerLines = {report.periodText()};
    if (report.keeping.state == lateness::RecordKeeping::State::HalfInstalled)
        sheet.headerLines << report.keeping.sentence;
    sheet.columns = {{QStringLiteral("الوقت"), CellKind::Text, 1.3},
                     {QStringLiteral("الموظف"), CellKind::Text, 1.2},
                     {QStringLiteral("الجهاز"), CellKind::Text, 1},
                     {QStringLiteral("رقم الطالب"), CellKind::Text, 0.9},
                     {QStringLiteral("اسم الطالب"), CellKind::Text, 1.8},
                     {QStringLiteral("تاريخ السطر"), CellKind::Text, 0.9},
                     {QStringLiteral("التعديل"), CellKind::Text, 3}};
    sheet.landscape = true;
    // An empty table can mean that nothing was written in the period or that no record is kept;
    // the sentence tells which.
    sheet.emptyText = report.keeping.kept() ? QStringLiteral("لا توجد تعديلات في هذه الفترة.")
                                            : lateness::kNoRecordSentence;
    for (const lateness::ChangeLine& line : report.lines) {
        std::vector<QVariant> row;
        for (const QString& cell : changeCells(line))
            row.push_back(cell);
        sheet.rows.push_back(std::move(row));
    }
    sheet.footer = {
        {QStringLiteral("عدد التعديلات"), static_cast<int>(report.lines.size()), CellKind::Number}};
    const auto day = [](const dates::HijriDate& d) {
        return QStringLiteral("%1-%2-%3").arg(d.year).arg(d.month).arg(d.day);
    };
    // One arg call fills all three places, so a "%2" inside the school's name stays plain text.
    sheet.fileStem = lateness::fileSafe(QStringLiteral("سجل التعديلات - %1 - %2 إلى %3")
                                            .arg(schoolName.simplified(), day(report.from), day(report.to)));
    return sheet;
}

} // namespace tardel::documents
