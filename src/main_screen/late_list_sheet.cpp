/*
 * Builds the printable list of one day's late students for a school, grade or section. Grade and
 * section names are read first, because the roster rows carry only codes and are resolved against
 * those tables as they are read. The roster's numbers then go to the data layer, which tells which
 * of them are late. The late ones are sorted, joined to their row of the day and written out under
 * a heading, with the counts as footer. Database errors pass to the caller, except those from the
 * week lookup.
 */
#include "late_list_sheet.h"

#include "data/database.h"
#include "data/late_students.h"
#include "data/numeric_text.h"
#include "dates/hijri_calendar.h"
#include "dates/weeks.h"
#include "platform/sorted_list.h"
#include "report/report_rules.h"
#include "rules.h"

#include <QHash>
#include <algorithm>

namespace tardel::main_screen {

namespace {

// Codes compared as the statements compare them: as numbers.
QString codeKey(const QString& code) { return data::numericText(code); }

// Turns a heading text into one usable as a file name: each character that Windows forbids in
// names becomes a dash, so "a: b" gives "a- b".
QString fileSafe(QString text) {
    for (QChar c : {u'/', u'\\', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
        text.replace(c, u'-');
    // Runs of white space, line breaks included, shrink to one space, and both ends are trimmed.
    return text.simplified();
}

} // namespace

output::Sheet lateListSheet(data::Database& db, const LateListRequest& request) {
    using output::CellKind;
    output::Sheet sheet;
    sheet.title = QStringLiteral("قائمة الطلاب المتأخرين");
    sheet.schoolName = request.schoolName;
    // The order here must match the order of the values in each row pushed below, eight of each;
    // the duration is the sixth in both.
    sheet.columns = {{QStringLiteral("رقم الطالب"), CellKind::Text, 1.3},   {QStringLiteral("اسم الطالب"), CellKind::Text, 2.5},
                     {QStringLiteral("الصف"), CellKind::Text, 1.3},         {QStringLiteral("الفصل"), CellKind::Text, 0.7},
                     {QStringLiteral("نوع التأخر"), CellKind::Text, 2.3},   {QStringLiteral("المدة"), CellKind::Duration, 0.7},
                     {QStringLiteral("العذر مقبول"), CellKind::Text, 0.8}, {QStringLiteral("السبب"), CellKind::Text, 1.8}};
    sheet.emptyText = QStringLiteral("لا يوجد طلاب متأخرون في هذا اليوم.");

    // Grade and section names by code.
    QHash<QString, QString> grades;
    QHash<QString, QString> sections;
    {
        data::Recordset rs = db.openDynaset({QStringLiteral("st_sofoof"), {}});
        // A null code or name is read as empty text. Should two rows share a code, the later name
        // replaces the earlier.
        for (; !rs.eof(); rs.moveNext())
            grades.insert(codeKey(data::readText(rs, "alsaf").value_or(QString())),
                          data::readText(rs, "safname").value_or(QString()));
    }
    {
        data::Recordset rs = db.openDynaset({QStringLiteral("st_fosool"), {}});
        // Section codes are looked up together with their grade's code. The bar keeps pairs apart:
        // grade 1 with section 12 gives "1|12", grade 11 with section 2 gives "11|2", where plain
        // joining would give "112" for both.
        for (; !rs.eof(); rs.moveNext())
            sections.insert(codeKey(data::readText(rs, "alsaf").value_or(QString())) + u'|' +
                                codeKey(data::readText(rs, "mosalsalf").value_or(QString())),
                            data::readText(rs, "faslname").value_or(QString()));
    }

    // The roster, as the daily screen builds it.
    struct Student {
        QString number, name, grade, section;
    };
    std::vector<Student> roster;
    QStringList numbers;
    data::Recordset students = db.openDynaset(data::rosterQuery(request.scope, request.gradeCode, request.sectionCode));
    for (; !students.eof(); students.moveNext()) {
        const QVariant number = students.field(QStringLiteral("numberh"));
        // A row without a student number can't be matched to a late record, so it is left out of
        // the list and of the total in the footer too.
        if (number.isNull())
            continue;
        const QString grade = codeKey(data::readText(students, "alsaf").value_or(QString()));
        const QString section = codeKey(data::readText(students, "alfasel").value_or(QString()));
        // A code with no entry in the name tables gives an empty name; the student stays on the
        // roster.
        roster.push_back({students.text(QStringLiteral("numberh")),
                          fullName(students.field(QStringLiteral("name1")), students.field(QStringLiteral("name2")),
                                   students.field(QStringLiteral("name3")), students.field(QStringLiteral("name4"))),
                          grades.value(grade), sections.value(grade + u'|' + section)});
        numbers.append(roster.back().number);
    }
    const QSet<QString> late = data::lateStudentsOn(db, numbers, request.day, request.month, request.year);

    // Pointers into the roster spare copying the students. They hold only while the roster isn't
    // added to or reordered, so nothing may be appended to it from here on.
    std::vector<const Student*> lateStudents;
    for (const Student& s : roster) {
        if (late.contains(s.number))
            lateStudents.push_back(&s);
    }
    // The late list's order: Arabic alphabetical, equal names as they came.
    std::stable_sort(lateStudents.begin(), lateStudents.end(), [](const Student* a, const Student* b) {
        return platform::SortedList::lessThan(a->name, b->name);
    });
    // Each late student's first row of the day, in the engine's order (the
    // row the late-student details show), read in one statement.
    QHash<QString, report::ReportRow> dayRows;
    // With nobody late the day's rows aren't queried at all.
    if (!lateStudents.empty()) {
        data::Recordset day = db.openDynaset(data::rowsOnDateQuery(request.day, request.month, request.year));
        for (; !day.eof(); day.moveNext()) {
            const auto number = data::readText(day, QStringLiteral("numberh"));
            // The check for an existing entry makes the first row win; without it insert would
            // keep the last row of a student who has several that day.
            if (number && late.contains(*number) && !dayRows.contains(*number))
                dayRows.insert(*number, report::readReportRow(day));
        }
    }
    for (const Student* s : lateStudents) {
        // A student with no row in the hash gets a default row here.
        const report::ReportRow cells = dayRows.value(s->number);
        // An empty duration becomes an invalid QVariant rather than 0, so a missing duration stays
        // distinct from a recorded zero.
        sheet.rows.push_back({s->number, s->name.simplified(), s->grade, s->section, cells.type,
                              cells.duration.isEmpty() ? QVariant() : QVariant(cells.duration.toLongLong()),
                              cells.excuse, cells.reason});
    }

    // What the list is: the selection, the date, its week and term.
    QString selection;
    const QString gradeName = grades.value(codeKey(request.gradeCode));
    switch (request.scope) {
    case data::RosterScope::WholeSchool:
        selection = QStringLiteral("جميع طلاب المدرسة");
        break;
    case data::RosterScope::WholeGrade:
        selection = QStringLiteral("الصف: %1 — جميع الفصول").arg(gradeName);
        break;
    case data::RosterScope::OneSection:
        selection = QStringLiteral("الصف: %1 — الفصل: %2")
                        .arg(gradeName, sections.value(codeKey(request.gradeCode) + u'|' + codeKey(request.sectionCode)));
        break;
    }
    const QString date = QStringLiteral("%1/%2/%3").arg(request.year, request.month, request.day);
    sheet.headerLines << selection << QStringLiteral("التاريخ: %1 هـ").arg(date);
    // A date that can't be converted gives no week line; the sheet is still built.
    if (const auto gregorian = dates::HijriCalendar::fromTexts(request.year, request.month, request.day)) {
        try {
            if (const auto match = dates::lookupWeek(dates::readWeekRows(db), *gregorian)) {
                // Week ids index the names directly, while term ids count from 1, so term 1 takes
                // the name at index 0. A null id leaves its place in the line blank.
                const QString week = match->weekId ? dates::weekNames().value(*match->weekId) : QString();
                const QString term = match->termId ? dates::termNames().value(*match->termId - 1) : QString();
                sheet.headerLines << QStringLiteral("الأسبوع: %1 — الفصل الدراسي: %2").arg(week, term);
            }
        } catch (const data::DbError&) {
            // Without the week table the list is still the list.
        }
    }

    // Both counts come from the same roster, so present and late add up to the total: 30 students
    // with 3 late give 27 present.
    const int total = static_cast<int>(roster.size());
    const int lateCount = static_cast<int>(lateStudents.size());
    sheet.footer = {{QStringLiteral("عدد الطلاب"), total, CellKind::Number},
                    {QStringLiteral("عدد الحضور"), total - lateCount, CellKind::Number},
                    {QStringLiteral("عدد المتأخرين"), lateCount, CellKind::Number},
                    {QStringLiteral("نسبة التأخر"), percentText(lateCount, total).simplified(), CellKind::Text}};
    // Day and month are padded here but not in the heading: 1446, 3, 7 gives 1446-03-07 in the
    // name and 1446/3/7 on the sheet. The colons in the selection text become dashes.
    sheet.fileStem = fileSafe(QStringLiteral("المتأخرون - %1 - %2 - %3-%4-%5")
                                  .arg(request.schoolName.isEmpty() ? QStringLiteral("المدرسة") : request.schoolName,
                                       selection, request.year, request.month.rightJustified(2, u'0'),
                                       request.day.rightJustified(2, u'0')));
    return sheet;
}

} // namespace tardel::main_screen
