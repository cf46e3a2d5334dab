#include "sql_texts.h"

#include "numeric_text.h"

namespace tardel::data {

namespace {
QString datePart(const QString& day, const QString& month, const QString& year) {
    return QStringLiteral(" and date1_d=") + numericText(day) + QStringLiteral(" and date1_m=") + numericText(month) +
           QStringLiteral(" and date1_y=") + numericText(year);
}
} // namespace

SqlText sectionsQuery(const QString& gradeCode) {
    return {QStringLiteral(" select * from st_fosool WHERE alsaf = ") + numericText(gradeCode) + QStringLiteral(";"), {}};
}

SqlText rosterQuery(RosterScope scope, const QString& gradeCode, const QString& sectionCode) {
    switch (scope) {
    case RosterScope::WholeSchool:
        return {QStringLiteral(" select * from st_student "), {}};
    case RosterScope::WholeGrade:
        return {QStringLiteral(" select * from st_student where alsaf=") + numericText(gradeCode) + QStringLiteral("  ;"),
                {}};
    case RosterScope::OneSection:
        return {QStringLiteral(" select * from st_student where alsaf=") + numericText(gradeCode) +
                    QStringLiteral(" and alfasel=") + numericText(sectionCode) + QStringLiteral("  ;"),
                {}};
    }
    return {};
}

SqlText studentRowsOnDateQuery(const QString& studentNumber, const QString& day, const QString& month, const QString& year) {
    return {QStringLiteral(" select * from st_takhir where numberh=?") + datePart(day, month, year) +
                QStringLiteral("  ;"),
            {studentNumber}};
}

SqlText rowsOnDateQuery(const QString& day, const QString& month, const QString& year) {
    return {QStringLiteral(" select * from st_takhir where 1=1") + datePart(day, month, year) + QStringLiteral("  ;"), {}};
}

SqlText studentsOnDateQuery(const QString& day, const QString& month, const QString& year) {
    return {QStringLiteral("select numberh from st_takhir where 1=1") + datePart(day, month, year), {}};
}

SqlText studentQuery(const QString& studentNumber) {
    return {QStringLiteral(" select * from st_student where numberh=?  ;"), {studentNumber}};
}

namespace {
// The report window's term filter: the stored term equals 1 or 2.
QString termCondition(int term) {
    if (term == 1)
        return QStringLiteral("term=1");
    if (term == 2)
        return QStringLiteral("term=2");
    return {};
}
} // namespace

SqlText studentRowsQuery(const QString& studentNumber, int term) {
    QString text = QStringLiteral(" select * from st_takhir where numberh=?");
    if (const QString condition = termCondition(term); !condition.isEmpty())
        text += QStringLiteral(" and ") + condition;
    return {text + QStringLiteral(" ;"), {studentNumber}};
}

SqlText latenessRowsQuery(int term) {
    QString text = QStringLiteral(" select * from st_takhir");
    if (const QString condition = termCondition(term); !condition.isEmpty())
        text += QStringLiteral(" where ") + condition;
    return {text + QStringLiteral(" ;"), {}};
}

} // namespace tardel::data
