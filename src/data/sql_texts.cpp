/*
 * Builds the SQL that the program sends to its SQLite file or PostgreSQL server, and runs none of
 * it. Most functions return an SqlText whose params stand in the order of the "?" marks in its
 * text, so a change to one must be matched in the other. Small helpers supply pieces that others
 * join in: date and term conditions, lists of marks, row-id lists and quoted names. Queries that
 * use rowid or json_each are for SQLite; those that use pg_catalog, date_part or set_config are
 * for PostgreSQL. The audit part creates, checks, reads and removes the record of changes, and the
 * last functions wrap and classify statements for the server's transactions.
 */
#include "sql_texts.h"

#include "numeric_text.h"

namespace tardel::data {

namespace {
// Starts with " and", so the caller must already have a where clause; those without a condition of
// their own write "where 1=1" first. Day 5, month 3, year 1446 gives " and date1_d=5 and date1_m=3
// and date1_y=1446".
QString datePart(const dates::HijriDate& day) {
    return QStringLiteral(" and date1_d=") + QString::number(day.day) + QStringLiteral(" and date1_m=") +
           QString::number(day.month) + QStringLiteral(" and date1_y=") + QString::number(day.year);
}
} // namespace

SqlText sectionsQuery(const QString& gradeCode) {
    return {QStringLiteral(" select * from st_fosool WHERE alsaf = ") + numericText(gradeCode) +
                QStringLiteral(";"),
            {}};
}

// A wider scope ignores the codes it doesn't need: WholeSchool uses neither, WholeGrade only the
// grade. The codes go into the text through numericText and are not bound, so params stays empty.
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
    // Reached only with a value outside the enumerators handled above; the caller then gets an
    // empty statement.
    return {};
}

SqlText studentRowsOnDateQuery(const QString& studentNumber, const dates::HijriDate& day) {
    return {QStringLiteral(" select * from st_takhir where numberh=?") + datePart(day) +
                QStringLiteral("  ;"),
            {studentNumber}};
}

SqlText rowsOnDateQuery(const dates::HijriDate& day) {
    return {QStringLiteral(" select * from st_takhir where 1=1") + datePart(day) + QStringLiteral("  ;"), {}};
}

// Three gives "?,?,?", which takes 2n-1 characters. Zero gives an empty string, and "in ()" is a
// syntax error in PostgreSQL, so callers that put the result straight into an "in" list need at
// least one student.
QString placeholders(int n) {
    QString marks;
    marks.reserve(2 * n);
    for (int i = 0; i < n; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    return marks;
}

SqlText studentsOnDateQuery(const dates::HijriDate& day) {
    return {QStringLiteral("select numberh from st_takhir where 1=1") + datePart(day), {}};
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
    // Any other term means no filter. Callers test for the empty string before they add "where" or
    // "and", since a bare keyword would break the statement.
    return {};
}
} // namespace

SqlText studentRowsQuery(const QString& studentNumber, int term) {
    QString text = QStringLiteral(" select * from st_takhir where numberh=?");
    if (const QString condition = termCondition(term); !condition.isEmpty())
        text += QStringLiteral(" and ") + condition;
    return {text + QStringLiteral(" ;"), {studentNumber}};
}

// An empty student list means every student, not none: the "in" condition is then left out. The
// columns go into the text as they are, so they must be valid column expressions.
SqlText latenessRowsQuery(const QStringList& columns, int term, const QStringList& students) {
    SqlText sql;
    sql.text = QStringLiteral(" select ") + columns.join(u',') + QStringLiteral(" from st_takhir");
    const QString condition = termCondition(term);
    if (!condition.isEmpty())
        sql.text += QStringLiteral(" where ") + condition;
    if (students.isEmpty())
        return {sql.text + QStringLiteral(" ;"), {}};
    // The word that joins the student condition depends on whether the term already opened a where
    // clause. Term 2 with two students ends in "where term=2 and numberh in (?,?)"; term 0 with
    // the same two ends in "where numberh in (?,?)".
    sql.text = sql.text.trimmed() +
               (condition.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) +
               QStringLiteral("numberh in (%1)").arg(placeholders(static_cast<int>(students.size())));
    for (const QString& number : students)
        sql.params << number;
    return sql;
}

namespace {
// A date part shifted past zero fits in 21 bits: the three make one number
// that orders as the dates do.
constexpr qint64 kDatePartShift = 1000000;
// A shifted part lies in 0..2000000, below 2^21 = 2097152, so no part spills into its neighbour.
// Three parts take 63 bits, which keeps the key non-negative in a qint64.
constexpr qint64 kDatePartSpan = qint64(1) << 21;
} // namespace

// Returns one row per student, duration value and excuse, with the number of rows, the minutes the
// server summed and the key of the latest date. Grouping lets many rows come back as few;
// datePartsOfKey turns the date key back into its parts.
SqlText latenessTotalsQuery(const TotalsColumns& c, int term, const QStringList& students) {
    // Per row the server evaluates as little as it can: it is most of the
    // statement's time.
    QString readHere = c.durationScanned;
    // When the duration isn't a timestamp, the server sums nothing: each distinct duration forms
    // its own group and comes back as scanned, with count(*) telling how often it occurs.
    QString minutes = QStringLiteral("0");
    if (c.durationIsDateTime) {
        // The range leaves out infinity and years outside 1..9999. Only rows inside it are summed
        // by the server.
        const QString counted =
            QStringLiteral("%1 between timestamp '0001-01-01' and timestamp '9999-12-31 23:59:59.999999'")
                .arg(c.duration);
        // Rows summed by the server show null here, so they fall into one group per student and
        // excuse instead of one per distinct time. A null duration lands in that same group: it
        // adds to count(*) but not to the minutes. Timestamps outside the range keep their scanned
        // value, which leaves them to the reader of the result. This test and the sum's filter
        // must use the same condition, or a row would be counted twice or not at all.
        readHere = QStringLiteral("case when %1 is null or %2 then null else %3 end")
                       .arg(c.duration, counted, c.durationScanned);
        // Whole minutes of the time of day: seconds and their fractions are
        // dropped, as the program drops them.
        minutes =
            QStringLiteral("coalesce(sum(floor(date_part('epoch', %1::time) / 60)) filter (where %2), 0)")
                .arg(c.duration, counted);
    }
    const QString within = QStringLiteral(" between -%1 and %1").arg(kDatePartShift);
    // Keeps dates with a null or out-of-range part out of the max, where they would give a key
    // that can't be decoded. Their rows still count in count(*) and the minutes; a group without
    // one usable date gets a null key.
    const QString dated = c.year + within + QStringLiteral(" and ") + c.month + within +
                          QStringLiteral(" and ") + c.day + within;
    // The first arg call fills %1 to %3 in one pass; each later call fills the lowest marker left,
    // so %4 is the shift, %5 is 2^42 and %6 is 2^21. The order of these calls therefore matters.
    // The year takes the highest bits, then the month, then the day, which makes the largest key
    // the latest date.
    const QString dateKey = QStringLiteral("(%1 + %4) * %5 + (%2 + %4) * %6 + (%3 + %4)")
                                .arg(c.year, c.month, c.day)
                                .arg(kDatePartShift)
                                .arg(kDatePartSpan * kDatePartSpan)
                                .arg(kDatePartSpan);
    SqlText sql;
    sql.text = QStringLiteral(" select numberh, %1, %2, count(*), (%3)::bigint, max(%4) filter (where %5) "
                              "from st_takhir")
                   .arg(readHere, c.excuse, minutes, dateKey, dated);
    QStringList conditions;
    if (const QString condition = termCondition(term); !condition.isEmpty())
        conditions << condition;
    if (!students.isEmpty()) {
        conditions << QStringLiteral("numberh in (%1)").arg(placeholders(static_cast<int>(students.size())));
        for (const QString& number : students)
            sql.params << number;
    }
    if (!conditions.isEmpty())
        sql.text += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    // The positions are those of the select list: numberh, the duration and the excuse. A column
    // inserted before or between them would change the grouping.
    sql.text += QStringLiteral(" group by 1, 2, 3");
    return sql;
}

// Undoes the key of latenessTotalsQuery and returns year, month, day in that order. For 1446, 3, 5
// the key holds 1001446, 1000003 and 1000005; division and remainder by 2^21 separate them, and
// taking off 1000000 restores the parts. A null key must be sorted out beforehand, since 0 would
// decode to -1000000 three times.
std::array<qint64, 3> datePartsOfKey(qint64 key) {
    return {key / (kDatePartSpan * kDatePartSpan) - kDatePartShift,
            key / kDatePartSpan % kDatePartSpan - kDatePartShift, key % kDatePartSpan - kDatePartShift};
}

// The parentheses let the condition stand as a selected column, inside a "case when" or after
// "and" without changing its meaning. It holds no "?", so it can be put before other marks without
// shifting the order of the params.
QString onDateCondition(const dates::HijriDate& day) {
    return QStringLiteral("(date1_d=%1 and date1_m=%2 and date1_y=%3)")
        .arg(day.day)
        .arg(day.month)
        .arg(day.year);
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

// One row per student with the total of rows and how many of them meet onDate. The case turns the
// condition into 1 or 0, because PostgreSQL can't sum booleans; a null date part counts as 0.
// Students without rows are missing from the result, so the caller must take absence as zero.
SqlText rowCountsQuery(const QStringList& students, const QString& onDate) {
    return {QStringLiteral("select numberh, count(*), sum(case when %1 then 1 else 0 end) from st_takhir "
                           "where numberh in (%2) group by numberh")
                .arg(onDate, placeholders(static_cast<int>(students.size()))),
            valuesOf(students)};
}

// Reads all rows of the students and returns onDate as a column rather than a filter, so one query
// gives both the numbering and which rows belong to the day. keyedRowsQuery filters by the day
// instead and returns whole rows.
SqlText rowKeysQuery(const QString& rowKey, const QStringList& students, const QString& onDate) {
    return {QStringLiteral("select %1, numberh, mosalsal, %2 from st_takhir where numberh in (%3)")
                .arg(rowKey, onDate, placeholders(static_cast<int>(students.size()))),
            valuesOf(students)};
}

SqlText keyedRowsQuery(const QString& rowKey, const QStringList& students, const QString& onDate) {
    return {QStringLiteral("select %1, * from st_takhir where numberh in (%2) and %3")
                .arg(rowKey, placeholders(static_cast<int>(students.size())), onDate),
            valuesOf(students)};
}

SqlText studentRowKeysQuery(const QString& rowKey, const QVariant& student) {
    return {QStringLiteral("select %1, mosalsal from st_takhir where numberh=?").arg(rowKey), {student}};
}

// keyIs must be a condition with exactly one "?", which takes the key. The same holds for the
// other functions that have a keyIs parameter.
SqlText rowByKeyQuery(const QString& columns, const QString& keyIs, const QVariant& key) {
    return {QStringLiteral("select %1 from st_takhir where %2").arg(columns, keyIs), {key}};
}

SqlText deleteRowStatement(const QString& keyIs, const QVariant& key) {
    return {QStringLiteral("delete from st_takhir where ") + keyIs, {key}};
}

// The new number is bound before the key because "set" comes before "where"; swapped, the
// statement would look for the wrong row.
SqlText renumberRowStatement(const QString& keyIs, double mosalsal, const QVariant& key) {
    return {QStringLiteral("update st_takhir set mosalsal=? where ") + keyIs, {mosalsal, key}};
}

QString datesOfAllRowsQuery() {
    return QStringLiteral("select rowid, numberh, date1_d, date1_m, date1_y from st_takhir");
}

// Both ends are included, so the next block of a scan must start at last + 1 or it reads a row
// twice.
SqlText datesOfRowsBetweenQuery(qint64 first, qint64 last) {
    return {datesOfAllRowsQuery() + QStringLiteral(" where rowid between ? and ? order by rowid"),
            {first, last}};
}

// Writes the ids as a JSON array, which json_each unpacks: 3 and 7 give "[3,7]". A single "?" then
// carries any number of ids, so SQLite's limit on bound values doesn't restrict the list. No ids
// give "[]", which matches no row.
QString rowIdList(const std::vector<qint64>& rowIds) {
    QString list = QStringLiteral("[");
    // Room for about seven digits and a comma per id plus the brackets; longer ids only make the
    // string grow.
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

// The id list is bound first, as its mark comes before the student's. Ids that belong to another
// student, or to no row any more, simply drop out of the result.
SqlText studentRowsByIdQuery(const QString& studentNumber, int term, const std::vector<qint64>& rowIds) {
    QString text =
        QStringLiteral(" select * from st_takhir where ") + kRowIdIn + QStringLiteral(" and +numberh=?");
    if (const QString condition = termCondition(term); !condition.isEmpty())
        text += QStringLiteral(" and ") + condition;
    return {text + QStringLiteral(" order by rowid"), {rowIdList(rowIds), studentNumber}};
}

SqlText latenessRowsWithTermsQuery(const QStringList& columns,
                                   const std::optional<std::vector<qint64>>& rowIds) {
    // Both term conditions are selected as columns, so one pass over the table tells for each row
    // which term filter it would meet. The fixed columns come first: numberh at 0, rowid at 1, the
    // two conditions at 2 and 3, and the requested ones from 4 on.
    QString text = QStringLiteral(" select numberh, rowid, %1, %2").arg(termCondition(1), termCondition(2));
    for (const QString& column : columns)
        text += u',' + column;
    text += QStringLiteral(" from st_takhir");
    // No list and an empty list differ: nullopt reads the whole table, while an empty vector reads
    // no row.
    if (!rowIds)
        return {text, {}};
    return {text + QStringLiteral(" where ") + kRowIdIn, {rowIdList(*rowIds)}};
}

SqlText rowKeysByIdQuery(const QStringList& students, const QString& onDate,
                         const std::vector<qint64>& rowIds) {
    // The JSON list is the first value, then one value per student, as the marks stand in the
    // text. Two students give three params, however many row ids there are.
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

// Gives one row holding null when the table is empty.
SqlText highestRowIdQuery() {
    return {QStringLiteral("select max(rowid) from st_takhir"), {}};
}

// Strictly greater, so passing the highest row id seen so far returns only rows with higher ids,
// in rowid order.
SqlText rowsAfterQuery(qint64 rowid) {
    return {QStringLiteral("select rowid, numberh from st_takhir where rowid > ? order by rowid"), {rowid}};
}

// Here term_id comes before id, while insertWeekStatement names id first; code that reads these
// columns by position must not assume the order of the insert.
SqlText weekRowsQuery(const QString& rowKey) {
    return {QStringLiteral("select %1, term_id, id, start_y, start_m, start_d, end_y, end_m, end_d "
                           "from week_code")
                .arg(rowKey),
            {}};
}

// Changes the six day fields only; the id and term in the given week are not written. The key is
// bound last, for the "where".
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

namespace {
// Each name brings its own leading comma, so the result can follow a column list directly and is
// empty when neither column exists. The mobile always comes before the email, and values bound for
// these columns must keep that order.
QString guardianColumns(bool withMobile, bool withEmail) {
    return QString(withMobile ? QStringLiteral(", guardian_mobile") : QString()) +
           (withEmail ? QStringLiteral(", guardian_email") : QString());
}
} // namespace

// The guardian columns come after the seven fixed ones, so those keep positions 0 to 6 whichever
// optional columns the table has.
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

// The values are the student number, the four names, then the mobile and email as far as the flags
// name them: five values with neither, six with one, seven with both. Any other count makes the
// server or file refuse the insert, since columns and values no longer match. The grade and
// section are written into the text after the marks.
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

// Needs exactly four names, in column order; the student number is added as the fifth value for
// the "where".
SqlText renameStudentStatement(const QVariant& studentNumber, const QVariantList& names) {
    return {QStringLiteral("update st_student set name1=?, name2=?, name3=?, name4=? where numberh=?"),
            QVariantList(names) << studentNumber};
}

// At least one flag must be true, because an empty "set" list is a syntax error. The values hold
// only the contacts named by the flags, mobile first; with both flags three values are bound, the
// student number last.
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

// Names st_student alone; the student's rows in st_takhir are not part of this statement.
SqlText removeStudentStatement(const QVariant& studentNumber) {
    return {QStringLiteral("delete from st_student where numberh=?"), {studentNumber}};
}

} // namespace tardel::data

namespace tardel::data {

namespace {
const QString kAuditFunction = QStringLiteral("tardel_audit.record_change()");

// Identifiers can't be bound as parameters, so they are quoted and inner quotes doubled: a"b
// becomes "a""b". Quoting also keeps upper case, which PostgreSQL would otherwise fold to lower
// case. The copy is needed because replace changes the string in place.
QString quotedName(const QString& name) {
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}
} // namespace

namespace {
// The record of messages to parents. Written only through the functions
// below, which run as the record's owner with a fixed search path (every
// operator and function then comes from pg_catalog first): the claim takes
// the table's lock for the rest of the caller's transaction, so a check and
// an insert of two clerks never interleave; the end of a send changes one
// "sending" row of the login that claimed it, once.
QStringList noticeRecordStatements() {
    // The statements need the schema and the role tardel_audit_owner to exist, so the installer
    // adds them after creating both. Each can run again on an existing installation without losing
    // the record.
    QStringList s;
    s << QStringLiteral("create table if not exists tardel_audit.notice_sends ("
                        "id bigint generated always as identity primary key, "
                        "school text not null, student text not null, kind text not null, "
                        "about text not null, channel text not null, recipient text not null, "
                        "login name not null, clerk text not null, os_user text not null, "
                        "started_at timestamptz not null, finished_at timestamptz, "
                        "state text not null check (state in ('sending', 'sent', 'failed')), "
                        "reason text)");
    s << QStringLiteral("alter table tardel_audit.notice_sends owner to tardel_audit_owner");
    // Covers the five columns that notice_claim compares, so its check stays quick as the record
    // grows; the check runs while the table is locked.
    s << QStringLiteral("create index if not exists notice_sends_key on tardel_audit.notice_sends "
                        "(school, student, kind, about, channel)");
    // Returns the new row's id, or -1 when p_unless_sent is true and the same notice is already
    // "sent" or "sending"; a "failed" one doesn't stop a new try. The lock mode conflicts with
    // itself and with other writers but not with plain reads. If two clerks claim the same notice,
    // the second waits for the first's transaction to end and then finds its row. The claim should
    // therefore be committed soon, before a slow send.
    s << QStringLiteral(
        "create or replace function tardel_audit.notice_claim(p_school text, p_student text, p_kind text, "
        "p_about text, p_channel text, p_recipient text, p_clerk text, p_os_user text, p_unless_sent boolean) "
        "returns bigint language plpgsql security definer set search_path = pg_catalog, pg_temp as $body$\n"
        "declare\n"
        "  claimed bigint;\n"
        "begin\n"
        "  lock table tardel_audit.notice_sends in share row exclusive mode;\n"
        "  if p_unless_sent and exists (select 1 from tardel_audit.notice_sends where school = p_school\n"
        "      and student = p_student and kind = p_kind and about = p_about and channel = p_channel\n"
        "      and state in ('sent', 'sending')) then\n"
        "    return -1;\n"
        "  end if;\n"
        "  insert into tardel_audit.notice_sends (school, student, kind, about, channel, recipient, login,\n"
        "      clerk, os_user, started_at, state)\n"
        "    values (p_school, p_student, p_kind, p_about, p_channel, p_recipient, session_user,\n"
        "      coalesce(p_clerk, ''), coalesce(p_os_user, ''), now(), 'sending')\n"
        "    returning id into claimed;\n"
        "  return claimed;\n"
        "end\n"
        "$body$");
    // Returns true only if it closed the row: an unknown id, another login's row or one already
    // finished gives false. "sending" is accepted as an end state: it sets finished_at but leaves
    // the state, so the row can't be finished again and still blocks a claim with p_unless_sent.
    // An empty reason is stored as null.
    s << QStringLiteral(
        "create or replace function tardel_audit.notice_finish(p_id bigint, p_state text, p_reason text) "
        "returns boolean language plpgsql security definer set search_path = pg_catalog, pg_temp as "
        "$body$\n"
        "begin\n"
        "  if p_state not in ('sending', 'sent', 'failed') then\n"
        "    return false;\n"
        "  end if;\n"
        "  update tardel_audit.notice_sends set state = p_state, reason = nullif(p_reason, ''),\n"
        "      finished_at = now()\n"
        "    where id = p_id and state = 'sending' and finished_at is null and login = session_user;\n"
        "  return found;\n"
        "end\n"
        "$body$");
    // PostgreSQL tells functions apart by their argument types, so these lists must match the
    // definitions above exactly. noticeRecordInstalledQuery repeats them and has to change along
    // with them.
    for (const QString& function :
         {QStringLiteral(
              "tardel_audit.notice_claim(text, text, text, text, text, text, text, text, boolean)"),
          QStringLiteral("tardel_audit.notice_finish(bigint, text, text)")}) {
        // A security-definer function runs with its owner's rights, so this is what lets a clerk's
        // call write a table the clerk can only read.
        s << QStringLiteral("alter function %1 owner to tardel_audit_owner").arg(function);
        s << QStringLiteral("revoke all on function %1 from public").arg(function);
        s << QStringLiteral("grant execute on function %1 to public").arg(function);
    }
    // Removes any direct rights of ordinary logins first, then gives back reading only; changes
    // are left to the two functions.
    s << QStringLiteral("revoke all on tardel_audit.notice_sends from public");
    s << QStringLiteral("grant all on tardel_audit.notice_sends to tardel_audit_owner");
    s << QStringLiteral("grant select on tardel_audit.notice_sends to public");
    return s;
}
} // namespace

// The to_reg functions return null for a missing name instead of failing, so the query gives false
// on a server without the record. It is true only when the table and both functions are there.
QString noticeRecordInstalledQuery() {
    return QStringLiteral(
        "select pg_catalog.to_regclass('tardel_audit.notice_sends') is not null and "
        "pg_catalog.to_regprocedure('tardel_audit.notice_claim(text, text, text, text, text, text, text, "
        "text, boolean)') is not null and "
        "pg_catalog.to_regprocedure('tardel_audit.notice_finish(bigint, text, text)') is not null");
}

// The nine values are, in order: school, student, kind, about, channel, recipient, clerk,
// operating system user, and whether to refuse a notice already sent.
QString noticeClaimQuery() {
    return QStringLiteral("select tardel_audit.notice_claim(?, ?, ?, ?, ?, ?, ?, ?, ?)");
}

QString noticeFinishQuery() {
    return QStringLiteral("select tardel_audit.notice_finish(?, ?, ?)");
}

// Order matters: the role comes before the objects it is to own, the schema before what lies in
// it, and the trigger function before the triggers. "if not exists", "or replace" and dropping
// each trigger first let the whole list run again, for example to add a new school, while the
// recorded rows stay.
QStringList serverAuditInstallStatements(const QStringList& schoolSchemas) {
    QStringList s;
    // The owner of the record cannot log in: nobody signs in as it, and only
    // its members (the administrator who installed it) may drop or change
    // what it owns.
    s << QStringLiteral(
        "do $do$ begin if not exists (select 1 from pg_catalog.pg_roles where rolname = "
        "'tardel_audit_owner') then create role tardel_audit_owner nologin; end if; end $do$");
    // Also covers a role that existed before and was allowed to log in, which the block above
    // leaves as it is.
    s << QStringLiteral("alter role tardel_audit_owner nologin");
    s << QStringLiteral("create schema if not exists tardel_audit");
    s << QStringLiteral("alter schema tardel_audit owner to tardel_audit_owner");
    s << QStringLiteral("create table if not exists tardel_audit.st_takhir_log ("
                        "id bigint generated always as identity primary key, "
                        "school text not null, "
                        "operation text not null check (operation in ('INSERT', 'UPDATE', 'DELETE')), "
                        "student text, "
                        "login name not null, "
                        "clerk text, "
                        "client_address inet, "
                        "changed_at timestamptz not null, "
                        "transaction_id bigint not null, "
                        "old_row jsonb, "
                        "new_row jsonb)");
    s << QStringLiteral("alter table tardel_audit.st_takhir_log owner to tardel_audit_owner");
    // Fits studentHistoryQuery, which filters by school and student and sorts by id; the next
    // index fits changesQuery, which filters by school and time.
    s << QStringLiteral("create index if not exists st_takhir_log_student on tardel_audit.st_takhir_log "
                        "(school, student, id)");
    s << QStringLiteral("create index if not exists st_takhir_log_time on tardel_audit.st_takhir_log "
                        "(school, changed_at)");
    // session_user is the login; inside a security-definer function
    // current_user is the owner. The clerk's name is what the program set on
    // its connection (tardel.clerk); another client leaves it empty. The
    // search path is fixed and every name qualified, so no schema a clerk can
    // write to can put a table or an operator of its own in the way.
    s << QStringLiteral(
        "create or replace function tardel_audit.record_change() returns trigger "
        "language plpgsql security definer set search_path = pg_catalog, pg_temp as $body$\n"
        "declare\n"
        "  old_values jsonb;\n"
        "  new_values jsonb;\n"
        "begin\n"
        "  if tg_op operator(pg_catalog.<>) 'INSERT' then old_values := pg_catalog.to_jsonb(old); end if;\n"
        "  if tg_op operator(pg_catalog.<>) 'DELETE' then new_values := pg_catalog.to_jsonb(new); end if;\n"
        "  insert into tardel_audit.st_takhir_log (school, operation, student, login, clerk, client_address,\n"
        "      changed_at, transaction_id, old_row, new_row)\n"
        "    values (tg_table_schema, tg_op,\n"
        "      coalesce(new_values operator(pg_catalog.->>) 'numberh', old_values operator(pg_catalog.->>) "
        "'numberh'),\n"
        "      session_user, nullif(pg_catalog.current_setting('tardel.clerk', true), ''),\n"
        "      pg_catalog.inet_client_addr(), pg_catalog.now(), pg_catalog.txid_current(),\n"
        "      old_values, new_values);\n"
        "  return null;\n"
        "end\n"
        "$body$");
    // The trigger inserts with this owner's rights, so a clerk's change is recorded although the
    // clerk can't write the log.
    s << QStringLiteral("alter function tardel_audit.record_change() owner to tardel_audit_owner");
    // PostgreSQL checks the right to execute a trigger function when the trigger is created, not
    // when it fires, so clerks' changes still reach the log.
    s << QStringLiteral("revoke all on function tardel_audit.record_change() from public");
    // Everyone may read the record; nobody but its owner may write it.
    s << QStringLiteral("revoke all on tardel_audit.st_takhir_log from public");
    s << QStringLiteral("grant all on tardel_audit.st_takhir_log to tardel_audit_owner");
    // Without usage on the schema, neither the right to read the tables nor the right to call the
    // notice functions would have any effect.
    s << QStringLiteral("grant usage on schema tardel_audit to public");
    s << QStringLiteral("grant select on tardel_audit.st_takhir_log to public");
    s << noticeRecordStatements();
    // All schools share one log: the trigger function stores the schema of the table that fired
    // it, and readers filter by it. With no schemas in the list, the record is set up but no table
    // feeds it.
    for (const QString& schema : schoolSchemas) {
        const QString table = quotedName(schema) + QStringLiteral(".st_takhir");
        s << QStringLiteral("drop trigger if exists tardel_audit on %1").arg(table);
        s << QStringLiteral("create trigger tardel_audit after insert or update or delete on %1 for each row "
                            "execute function %2")
                 .arg(table, kAuditFunction);
    }
    return s;
}

// Dropping the schema with cascade deletes both records, the changes and the messages to parents,
// with all their rows. The role tardel_audit_owner stays on the server.
QStringList serverAuditRemoveStatements(const QStringList& schoolSchemas) {
    QStringList s;
    for (const QString& schema : schoolSchemas)
        s << QStringLiteral("drop trigger if exists tardel_audit on %1.st_takhir").arg(quotedName(schema));
    s << QStringLiteral("drop schema if exists tardel_audit cascade");
    return s;
}

// Kinds 'r' and 'p' are ordinary and partitioned tables, so a view or index of that name doesn't
// make its schema a school.
QString schemasWithLatenessQuery() {
    return QStringLiteral("select n.nspname from pg_catalog.pg_class c join pg_catalog.pg_namespace n on "
                          "n.oid = c.relnamespace where c.relname = 'st_takhir' and c.relkind in ('r', 'p') "
                          "and n.nspname <> 'tardel_audit' order by n.nspname");
}

// Counts the log table, the recording function if it is security definer, this school's trigger,
// and that trigger if it isn't disabled. A full installation gives 1, 1, 1, 1; a disabled trigger
// gives 1, 1, 1, 0. It reads only the catalog, so missing pieces count as 0 instead of raising an
// error. The school is current_schema(), so the search path must be set first.
QString serverAuditPiecesQuery() {
    return QStringLiteral(
        "select "
        "(select count(*) from pg_catalog.pg_class c join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
        " where n.nspname = 'tardel_audit' and c.relname = 'st_takhir_log'), "
        "(select count(*) from pg_catalog.pg_proc p join pg_catalog.pg_namespace n on n.oid = p.pronamespace "
        " where n.nspname = 'tardel_audit' and p.proname = 'record_change' and p.prosecdef), "
        "(select count(*) from pg_catalog.pg_trigger t join pg_catalog.pg_class c on c.oid = t.tgrelid "
        " join pg_catalog.pg_namespace n on n.oid = c.relnamespace where n.nspname = "
        "pg_catalog.current_schema() and c.relname = 'st_takhir' and t.tgname = 'tardel_audit'), "
        "(select count(*) from pg_catalog.pg_trigger t join pg_catalog.pg_class c on c.oid = t.tgrelid "
        " join pg_catalog.pg_namespace n on n.oid = c.relnamespace where n.nspname = "
        "pg_catalog.current_schema() and c.relname = 'st_takhir' and t.tgname = 'tardel_audit' and "
        "t.tgenabled <> 'D')");
}

// A complete installation gives 1 and 3; anything between 0 and 3 triggers shows that some are
// missing.
QString fileAuditPiecesQuery() {
    return QStringLiteral(
        "select (select count(*) from sqlite_master where type = 'table' and name = 'tardel_audit_log'), "
        "(select count(*) from sqlite_master where type = 'trigger' and tbl_name = 'st_takhir' and name in "
        "('tardel_audit_insert', 'tardel_audit_update', 'tardel_audit_delete'))");
}

// Unlike the server's list, these statements have no "if not exists", so they fail on a file that
// already has the log. The triggers name each column they copy, so a column added to st_takhir
// later is not recorded until they are created anew.
QStringList fileAuditStatements(const QStringList& latenessColumns) {
    // Builds a json_object call with one pair per column, keyed in lower case however the file
    // spells the name: for NEW, a column Term gives 'term', NEW."Term".
    auto rowJson = [&latenessColumns](const QString& which) {
        QStringList pairs;
        for (const QString& column : latenessColumns)
            pairs << QStringLiteral("'%1', %2.%3").arg(column.toLower(), which, quotedName(column));
        return QStringLiteral("json_object(") + pairs.join(QStringLiteral(", ")) + u')';
    };
    // The operating system's user, the computer and the clerk come from
    // functions the program's own connections provide (sqlite_engine.cpp);
    // the time is UTC, as on the server.
    const QString who = QStringLiteral("coalesce(tardel_os_user(), ''), coalesce(tardel_computer(), ''), "
                                       "coalesce(tardel_clerk(), ''), "
                                       "strftime('%Y-%m-%d %H:%M:%f', 'now')");
    // Nine columns: "who" fills the four from os_user to changed_at, and each trigger adds the
    // operation, row id and student before it and the old and new row after it. A change to this
    // list must be made in "who" and in all three triggers.
    const QString into = QStringLiteral("INSERT INTO tardel_audit_log (operation, row_id, student, os_user, "
                                        "computer, clerk, changed_at, old_row, new_row) VALUES ");
    QStringList s;
    s << QStringLiteral("CREATE TABLE tardel_audit_log (id INTEGER PRIMARY KEY, operation TEXT NOT NULL, "
                        "row_id INTEGER, student TEXT, os_user TEXT, computer TEXT, clerk TEXT, "
                        "changed_at TEXT NOT NULL, old_row TEXT, new_row TEXT)");
    s << QStringLiteral("CREATE INDEX tardel_audit_log_student ON tardel_audit_log (student, id)");
    s << QStringLiteral("CREATE INDEX tardel_audit_log_time ON tardel_audit_log (changed_at)");
    // An insert has no old row, so old_row is NULL; the delete trigger below takes its values from
    // OLD and leaves new_row NULL. An update stores both.
    s << QStringLiteral("CREATE TRIGGER tardel_audit_insert AFTER INSERT ON st_takhir BEGIN ") + into +
             QStringLiteral("('INSERT', NEW.rowid, NEW.numberh, %1, NULL, %2); END").arg(who, rowJson("NEW"));
    s << QStringLiteral("CREATE TRIGGER tardel_audit_update AFTER UPDATE ON st_takhir BEGIN ") + into +
             QStringLiteral("('UPDATE', NEW.rowid, NEW.numberh, %1, %2, %3); END")
                 .arg(who, rowJson("OLD"), rowJson("NEW"));
    s << QStringLiteral("CREATE TRIGGER tardel_audit_delete AFTER DELETE ON st_takhir BEGIN ") + into +
             QStringLiteral("('DELETE', OLD.rowid, OLD.numberh, %1, %2, NULL); END").arg(who, rowJson("OLD"));
    return s;
}

// Gives 1 only if the login holds all three rights. The table name has no schema, so it is found
// through the search path, and PostgreSQL raises an error if no such table is there.
QString serverWritePrivilegeQuery() {
    return QStringLiteral("select case when pg_catalog.has_table_privilege('st_takhir', 'INSERT') and "
                          "pg_catalog.has_table_privilege('st_takhir', 'UPDATE') and "
                          "pg_catalog.has_table_privilege('st_takhir', 'DELETE') then 1 else 0 end");
}

namespace {
// Both forms return the same eleven columns in the same order, so one reader can handle either;
// what one side doesn't record comes as '' or 0. Both end in a where clause, which lets callers go
// on with " and". The server's time is turned into UTC text of the same shape as the file stores.
QString auditColumns(bool server) {
    return server
               ? QStringLiteral(
                     "select operation, to_char(changed_at at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS'), "
                     "cast(login as text), coalesce(clerk, ''), '', '', coalesce(host(client_address), ''), "
                     "transaction_id, cast(old_row as text), cast(new_row as text), student "
                     "from tardel_audit.st_takhir_log where school = current_schema()")
               : QStringLiteral(
                     "select operation, changed_at, '', coalesce(clerk, ''), coalesce(os_user, ''), "
                     "coalesce(computer, ''), '', 0, old_row, new_row, student "
                     "from tardel_audit_log where 1=1");
}
} // namespace

SqlText studentHistoryQuery(bool server, const QString& studentNumber) {
    return {auditColumns(server) + QStringLiteral(" and student = ? order by id"), {studentNumber}};
}

// The period includes from and excludes to, so adjoining periods share no change. An empty who
// means everybody.
SqlText changesQuery(bool server, const QString& from, const QString& to, const QString& who) {
    SqlText sql{auditColumns(server), {}};
    if (server) {
        sql.text += QStringLiteral(" and changed_at >= cast(? as timestamptz) and changed_at < cast(? as "
                                   "timestamptz)");
        // The offset makes PostgreSQL read the times as UTC and not in the session's time zone:
        // "08:00:00" at the end of a value becomes "08:00:00+00".
        sql.params << from + QStringLiteral("+00") << to + QStringLiteral("+00");
    } else {
        // The file holds times as text and compares them as text. This orders them correctly only
        // if from and to have the stored shape, year first and with leading zeros.
        sql.text += QStringLiteral(" and changed_at >= ? and changed_at < ?");
        sql.params << from << to;
    }
    if (!who.isEmpty()) {
        // The name may be an account or a clerk, and the account is the login on the server but
        // the operating system's user on a file. It is bound twice, once for each mark.
        sql.text += server ? QStringLiteral(" and (cast(login as text) = ? or clerk = ?)")
                           : QStringLiteral(" and (os_user = ? or clerk = ?)");
        sql.params << who << who;
    }
    sql.text += QStringLiteral(" order by id");
    return sql;
}

// The last argument of set_config, true, limits each setting to this transaction, so nothing stays
// on the connection afterwards. The search path must come before any statement with an unqualified
// table name, and record_change reads tardel.clerk from here, turning an empty name into null.
SqlText serverBeginStatement(const QString& searchPath, const QString& clerk,
                             std::optional<int> lockTimeoutMs) {
    QString text = QStringLiteral("begin; select pg_catalog.set_config('search_path', ?, true), "
                                  "pg_catalog.set_config('tardel.clerk', ?, true), "
                                  "pg_catalog.set_config('client_min_messages', 'warning', true)");
    // A number, so it goes into the text and the params stay at two. 5000 makes a statement give
    // up after waiting five seconds for a lock; without a value the server's own setting applies.
    if (lockTimeoutMs)
        text += QStringLiteral(", pg_catalog.set_config('lock_timeout', '%1', true)").arg(*lockTimeoutMs);
    return {text, {searchPath, clerk}};
}

// Goes with serverBeginStatement: the statement and its commit travel in one text. If the
// statement fails, PostgreSQL doesn't run the commit after it, and the transaction stays open in
// its failed state until it is rolled back.
QString serverCommittedStatement(const QString& statement) {
    // On a line of its own: the statement may end in a comment.
    return statement + QStringLiteral("\n; commit");
}

// Gives 1 or 0, as schema names are unique. The name is compared exactly, including upper and
// lower case.
SqlText serverSchemaCountQuery(const QString& schema) {
    return {QStringLiteral("select count(*) from pg_catalog.pg_namespace where nspname = ?"), {schema}};
}

namespace {
// The statement's first words, lower case, one blank apart.
QString leadingWords(const QString& statement, int count) {
    return statement.simplified().section(u' ', 0, count - 1).toLower();
}
} // namespace

// Looks at the first word only, whatever its case or the blanks before it.
bool isTransactionControl(const QString& statement) {
    static const QStringList words = {QStringLiteral("begin"),     QStringLiteral("start"),
                                      QStringLiteral("commit"),    QStringLiteral("end"),
                                      QStringLiteral("rollback"),  QStringLiteral("abort"),
                                      QStringLiteral("savepoint"), QStringLiteral("release")};
    QString first = leadingWords(statement, 1);
    // A semicolon may touch the word: "commit;" and "begin;select 1" are cut to "commit" and
    // "begin".
    if (const qsizetype semicolon = first.indexOf(u';'); semicolon >= 0)
        first.truncate(semicolon);
    return words.contains(first);
}

// PostgreSQL refuses these statements inside a transaction block, so they can't be put between
// serverBeginStatement and a commit.
bool runsOutsideTransactions(const QString& statement) {
    static const QStringList starts = {QStringLiteral("create database"),
                                       QStringLiteral("drop database"),
                                       QStringLiteral("create tablespace"),
                                       QStringLiteral("drop tablespace"),
                                       QStringLiteral("alter system"),
                                       QStringLiteral("vacuum"),
                                       QStringLiteral("reindex database"),
                                       QStringLiteral("reindex system"),
                                       QStringLiteral("create index concurrently"),
                                       QStringLiteral("drop index concurrently"),
                                       QStringLiteral("create unique index concurrently")};
    // Four words, because the longest entry, "create unique index concurrently", has four; with
    // fewer it could never match.
    const QString words = leadingWords(statement, 4);
    for (const QString& start : starts) {
        // The blank after the entry makes whole words match: "vacuum full st_takhir" is found,
        // while a longer word that merely begins with "vacuum" is not.
        if (words == start || words.startsWith(start + u' '))
            return true;
    }
    return false;
}

} // namespace tardel::data
