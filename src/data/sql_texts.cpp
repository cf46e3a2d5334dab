#include "sql_texts.h"

#include "numeric_text.h"

namespace tardel::data {

namespace {
QString datePart(const QString& day, const QString& month, const QString& year) {
    return QStringLiteral(" and date1_d=") + numericText(day) + QStringLiteral(" and date1_m=") +
           numericText(month) + QStringLiteral(" and date1_y=") + numericText(year);
}
} // namespace

SqlText sectionsQuery(const QString& gradeCode) {
    return {QStringLiteral(" select * from st_fosool WHERE alsaf = ") + numericText(gradeCode) +
                QStringLiteral(";"),
            {}};
}

SqlText rosterQuery(RosterScope scope, const QString& gradeCode, const QString& sectionCode) {
    switch (scope) {
    case RosterScope::WholeSchool:
        return {QStringLiteral(" select * from st_student "), {}};
    case RosterScope::WholeGrade:
        return {QStringLiteral(" select * from st_student where alsaf=") + numericText(gradeCode) +
                    QStringLiteral("  ;"),
                {}};
    case RosterScope::OneSection:
        return {QStringLiteral(" select * from st_student where alsaf=") + numericText(gradeCode) +
                    QStringLiteral(" and alfasel=") + numericText(sectionCode) + QStringLiteral("  ;"),
                {}};
    }
    return {};
}

SqlText studentRowsOnDateQuery(const QString& studentNumber, const QString& day, const QString& month,
                               const QString& year) {
    return {QStringLiteral(" select * from st_takhir where numberh=?") + datePart(day, month, year) +
                QStringLiteral("  ;"),
            {studentNumber}};
}

SqlText rowsOnDateQuery(const QString& day, const QString& month, const QString& year) {
    return {QStringLiteral(" select * from st_takhir where 1=1") + datePart(day, month, year) +
                QStringLiteral("  ;"),
            {}};
}

QString placeholders(int n) {
    QString marks;
    marks.reserve(2 * n);
    for (int i = 0; i < n; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return marks;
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

SqlText latenessRowsQuery(const QStringList& columns, int term, const QStringList& students) {
    SqlText sql;
    sql.text = QStringLiteral(" select ") + columns.join(u',') + QStringLiteral(" from st_takhir");
    const QString condition = termCondition(term);
    if (!condition.isEmpty())
        sql.text += QStringLiteral(" where ") + condition;
    if (students.isEmpty())
        return {sql.text + QStringLiteral(" ;"), {}};
    sql.text = sql.text.trimmed() +
               (condition.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) +
               QStringLiteral("numberh in (%1)").arg(placeholders(static_cast<int>(students.size())));
    for (const QString& number : students)
        sql.params << number;
    return sql;
}

QString onDateCondition(const QString& day, const QString& month, const QString& year) {
    return QStringLiteral("(date1_d=%1 and date1_m=%2 and date1_y=%3)")
        .arg(numericText(day), numericText(month), numericText(year));
}

namespace {
QVariantList valuesOf(const QStringList& texts) {
    QVariantList values;
    values.reserve(texts.size());
    for (const QString& t : texts)
        values.append(t);
    return values;
}
} // namespace

SqlText rowCountsQuery(const QStringList& students, const QString& onDate) {
    return {QStringLiteral("select numberh, count(*), sum(case when %1 then 1 else 0 end) from st_takhir "
                           "where numberh in (%2) group by numberh")
                .arg(onDate, placeholders(static_cast<int>(students.size()))),
            valuesOf(students)};
}

SqlText rowKeysQuery(const QString& rowKey, const QStringList& students, const QString& onDate) {
    return {QStringLiteral("select %1, numberh, mosalsal, %2 from st_takhir where numberh in (%3)")
                .arg(rowKey, onDate, placeholders(static_cast<int>(students.size()))),
            valuesOf(students)};
}

SqlText studentRowKeysQuery(const QString& rowKey, const QVariant& student) {
    return {QStringLiteral("select %1, mosalsal from st_takhir where numberh=?").arg(rowKey), {student}};
}

SqlText rowByKeyQuery(const QString& columns, const QString& keyIs, const QVariant& key) {
    return {QStringLiteral("select %1 from st_takhir where %2").arg(columns, keyIs), {key}};
}

SqlText deleteRowStatement(const QString& keyIs, const QVariant& key) {
    return {QStringLiteral("delete from st_takhir where ") + keyIs, {key}};
}

SqlText renumberRowStatement(const QString& keyIs, double mosalsal, const QVariant& key) {
    return {QStringLiteral("update st_takhir set mosalsal=? where ") + keyIs, {mosalsal, key}};
}

QString datesOfAllRowsQuery() {
    return QStringLiteral("select rowid, numberh, date1_d, date1_m, date1_y from st_takhir");
}

QString rowIdList(const std::vector<qint64>& rowIds) {
    QString list = QStringLiteral("[");
    list.reserve(static_cast<qsizetype>(rowIds.size()) * 8 + 2);
    for (size_t i = 0; i < rowIds.size(); ++i) {
        if (i > 0)
            list += u',';
        list += QString::number(rowIds[i]);
    }
    return list + u']';
}

namespace {
// The rows are looked up by rowid. Their student is named as "+numberh",
// which keeps the engine from probing an index on numberh once per rowid
// instead (a text column holds no numbers, so the comparison is the same
// without the column's affinity).
const QString kRowIdIn = QStringLiteral("rowid in (select value from json_each(?))");
} // namespace

SqlText studentRowsByIdQuery(const QString& studentNumber, int term, const std::vector<qint64>& rowIds) {
    QString text =
        QStringLiteral(" select * from st_takhir where ") + kRowIdIn + QStringLiteral(" and +numberh=?");
    if (const QString condition = termCondition(term); !condition.isEmpty())
        text += QStringLiteral(" and ") + condition;
    return {text + QStringLiteral(" order by rowid"), {rowIdList(rowIds), studentNumber}};
}

SqlText rowKeysByIdQuery(const QStringList& students, const QString& onDate,
                         const std::vector<qint64>& rowIds) {
    QVariantList params{rowIdList(rowIds)};
    params.append(valuesOf(students));
    return {
        QStringLiteral(
            "select rowid, numberh, mosalsal, %1 from st_takhir where %2 and +numberh in (%3) order by rowid")
            .arg(onDate, kRowIdIn, placeholders(static_cast<int>(students.size()))),
        params};
}

SqlText countOnDateByIdQuery(const QString& onDate, const std::vector<qint64>& rowIds) {
    return {QStringLiteral("select count(*) from st_takhir where %1 and %2").arg(kRowIdIn, onDate),
            {rowIdList(rowIds)}};
}

SqlText highestRowIdQuery() {
    return {QStringLiteral("select max(rowid) from st_takhir"), {}};
}

SqlText rowsAfterQuery(qint64 rowid) {
    return {QStringLiteral("select rowid, numberh from st_takhir where rowid > ? order by rowid"), {rowid}};
}

SqlText weekRowsQuery(const QString& rowKey) {
    return {QStringLiteral("select %1, term_id, id, start_y, start_m, start_d, end_y, end_m, end_d "
                           "from week_code")
                .arg(rowKey),
            {}};
}

SqlText weekDaysStatement(const QString& keyIs, const QVariant& key, const WeekCodeRow& week) {
    return {QStringLiteral("update week_code set start_y=?, start_m=?, start_d=?, end_y=?, end_m=?, end_d=? "
                           "where ") +
                keyIs,
            {week.startY, week.startM, week.startD, week.endY, week.endM, week.endD, key}};
}

SqlText deleteWeekStatement(const QString& keyIs, const QVariant& key) {
    return {QStringLiteral("delete from week_code where ") + keyIs, {key}};
}

SqlText insertWeekStatement(const WeekCodeRow& week) {
    return {
        QStringLiteral("insert into week_code (id, term_id, start_y, start_m, start_d, end_y, end_m, end_d) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?)"),
        {week.id, week.term, week.startY, week.startM, week.startD, week.endY, week.endM, week.endD}};
}

SqlText gradeRowsQuery() {
    return {QStringLiteral("select alsaf, safname from st_sofoof"), {}};
}

SqlText sectionRowsQuery() {
    return {QStringLiteral("select alsaf, mosalsalf, faslname from st_fosool"), {}};
}

namespace {
QString guardianColumns(bool withMobile, bool withEmail) {
    return QString(withMobile ? QStringLiteral(", guardian_mobile") : QString()) +
           (withEmail ? QStringLiteral(", guardian_email") : QString());
}
} // namespace

SqlText studentRowsOfRosterQuery(bool withMobile, bool withEmail) {
    return {QStringLiteral("select numberh, name1, name2, name3, name4, alsaf, alfasel%1 from st_student")
                .arg(guardianColumns(withMobile, withEmail)),
            {}};
}

SqlText addGradeStatement(int gradeCode, const QString& name) {
    return {QStringLiteral("insert into st_sofoof (alsaf, safname) values (%1, ?)").arg(gradeCode), {name}};
}

SqlText addSectionStatement(int gradeCode, int sectionCode, const QString& name) {
    return {QStringLiteral("insert into st_fosool (alsaf, mosalsalf, faslname) values (%1, %2, ?)")
                .arg(gradeCode)
                .arg(sectionCode),
            {name}};
}

SqlText addStudentStatement(int gradeCode, int sectionCode, const QVariantList& values, bool withMobile,
                            bool withEmail) {
    return {QStringLiteral("insert into st_student (numberh, name1, name2, name3, name4%1, alsaf, alfasel) "
                           "values (%2, %3, %4)")
                .arg(guardianColumns(withMobile, withEmail), placeholders(static_cast<int>(values.size())))
                .arg(gradeCode)
                .arg(sectionCode),
            values};
}

SqlText moveStudentStatement(const QVariant& studentNumber, int gradeCode, int sectionCode) {
    return {QStringLiteral("update st_student set alsaf=%1, alfasel=%2 where numberh=?")
                .arg(gradeCode)
                .arg(sectionCode),
            {studentNumber}};
}

SqlText renameStudentStatement(const QVariant& studentNumber, const QVariantList& names) {
    return {QStringLiteral("update st_student set name1=?, name2=?, name3=?, name4=? where numberh=?"),
            QVariantList(names) << studentNumber};
}

SqlText guardianContactsStatement(const QVariant& studentNumber, const QVariantList& values, bool withMobile,
                                  bool withEmail) {
    QStringList sets;
    if (withMobile)
        sets << QStringLiteral("guardian_mobile=?");
    if (withEmail)
        sets << QStringLiteral("guardian_email=?");
    return {QStringLiteral("update st_student set %1 where numberh=?").arg(sets.join(QStringLiteral(", "))),
            QVariantList(values) << studentNumber};
}

SqlText removeStudentStatement(const QVariant& studentNumber) {
    return {QStringLiteral("delete from st_student where numberh=?"), {studentNumber}};
}

} // namespace tardel::data
