/*
 * Writes SQLite files with the school tables through one Qt connection per Writer, opened in the
 * constructor and released in the destructor. The tables must be created before rows are added.
 * The add methods turn structs into lists of values and hand them to insertRows, which stores each
 * batch in a transaction of its own. Errors from opening, preparing or running a statement are
 * thrown as std::runtime_error with the database's text.
 */
#include "schema.h"

#include "data/sql_texts.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTime>
#include <stdexcept>

namespace tardel::schema {

namespace {
// Gives every Writer a connection name of its own. Qt keeps connections by name, and adding one
// under a name in use would replace the other Writer's.
int g_counter = 0;

[[noreturn]] void fail(const QString& what, const QSqlError& error) {
    throw std::runtime_error((what + QStringLiteral(": ") + error.text()).toStdString());
}
} // namespace

// One hour and 15 minutes become "1900-01-01 01:15:00". QTime takes hours 0 to 23 and minutes 0 to
// 59; outside these it is invalid and the time part comes out empty.
QString storedDuration(int hours, int minutes) {
    return QStringLiteral("1900-01-01 ") + QTime(hours, minutes).toString(QStringLiteral("HH:mm:ss"));
}

Writer::Writer(const QString& path) : m_name(QStringLiteral("tardel-schema-%1").arg(++g_counter)) {
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(path);
    if (!m_db.open())
        fail(QStringLiteral("open ") + path, m_db.lastError());
    // In this mode SQLite deletes its rollback journal when a transaction ends, so a finished file
    // stands alone in the folder.
    exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
}

Writer::~Writer() {
    m_db.close();
    // The member has to let go of the connection before removeDatabase, or Qt warns that it is
    // still in use.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void Writer::exec(const QString& sql) {
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        fail(sql, q.lastError());
}

void Writer::createSharedTables() {
    exec(QStringLiteral("CREATE TABLE MAR1 (mar1 TEXT, code TEXT)"));
}

void Writer::createSchoolTables(bool withExtraColumns, bool withGuardianContacts) {
    const QString extra = withExtraColumns ? QStringLiteral(", notes TEXT, updated_at DATETIME") : QString();
    // Remembered for addStudents, whose INSERT must name the guardian columns exactly when the
    // table has them. So this method runs before any student is added.
    m_guardianContacts = withGuardianContacts;
    const QString contacts =
        withGuardianContacts ? QStringLiteral(", guardian_mobile TEXT, guardian_email TEXT") : QString();
    exec(QStringLiteral("CREATE TABLE st_sofoof (alsaf SMALLINT, safname TEXT%1)").arg(extra));
    exec(QStringLiteral("CREATE TABLE st_fosool (alsaf SMALLINT, mosalsalf SMALLINT, faslname TEXT%1)")
             .arg(extra));
    exec(QStringLiteral(
             "CREATE TABLE st_student (numberh TEXT, name1 TEXT, name2 TEXT, name3 TEXT, name4 TEXT, "
             "alsaf SMALLINT, alfasel SMALLINT%1%2)")
             .arg(extra, contacts));
    exec(QStringLiteral(
             "CREATE TABLE week_code (id SMALLINT, term_id SMALLINT, start_y SMALLINT, start_m SMALLINT, "
             "start_d SMALLINT, end_y SMALLINT, end_m SMALLINT, end_d SMALLINT, week_import SMALLINT%1)")
             .arg(extra));
    exec(QStringLiteral(
             "CREATE TABLE st_takhir (numberh TEXT, mosalsal DOUBLE, date1_d SMALLINT, date1_m SMALLINT, "
             "date1_y SMALLINT, is_accept SMALLINT, late_reson SMALLINT, Edit_NO SMALLINT, term DOUBLE, "
             "alsabab TEXT, week_no SMALLINT, almodah DATETIME%1)")
             .arg(extra));
}

// Prepares the statement once and runs it for each row inside one transaction, which spares a disk
// sync per row. An error throws before COMMIT, and closing the connection then rolls the batch
// back. SQLite has no nested BEGIN, so this can't be called inside an open transaction. An empty
// list commits nothing.
void Writer::insertRows(const QString& sql, const std::vector<QVariantList>& rows) {
    exec(QStringLiteral("BEGIN"));
    QSqlQuery q(m_db);
    if (!q.prepare(sql))
        fail(sql, q.lastError());
    for (const QVariantList& row : rows) {
        // Values are bound by position, so each caller's list must follow the column order of its
        // own SQL.
        for (int i = 0; i < row.size(); ++i)
            q.bindValue(i, row[i]);
        if (!q.exec())
            fail(sql, q.lastError());
    }
    // Resets the prepared statement, so that none is pending when COMMIT runs.
    q.finish();
    exec(QStringLiteral("COMMIT"));
}

void Writer::addSchools(const std::vector<School>& schools) {
    std::vector<QVariantList> rows;
    for (const auto& s : schools)
        rows.push_back({s.name, s.code});
    insertRows(QStringLiteral("INSERT INTO MAR1 (mar1, code) VALUES (?, ?)"), rows);
}

void Writer::addGrades(const std::vector<Grade>& grades) {
    std::vector<QVariantList> rows;
    for (const auto& g : grades)
        rows.push_back({g.code, g.name});
    insertRows(QStringLiteral("INSERT INTO st_sofoof (alsaf, safname) VALUES (?, ?)"), rows);
}

void Writer::addSections(const std::vector<Section>& sections) {
    std::vector<QVariantList> rows;
    for (const auto& s : sections)
        rows.push_back({s.grade, s.code, s.name});
    insertRows(QStringLiteral("INSERT INTO st_fosool (alsaf, mosalsalf, faslname) VALUES (?, ?, ?)"), rows);
}

void Writer::addStudents(const std::vector<Student>& students) {
    std::vector<QVariantList> rows;
    rows.reserve(students.size());
    for (const auto& s : students) {
        rows.push_back({s.studentNumber, s.name1, s.name2, s.name3, s.name4, s.grade, s.section});
        // These two values match the two extra placeholders of the longer INSERT below; both
        // choices rest on the same flag.
        if (m_guardianContacts)
            rows.back() << s.guardianMobile << s.guardianEmail;
    }
    insertRows(
        m_guardianContacts
            ? QStringLiteral("INSERT INTO st_student (numberh, name1, name2, name3, name4, alsaf, alfasel, "
                             "guardian_mobile, guardian_email) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
            : QStringLiteral("INSERT INTO st_student (numberh, name1, name2, name3, name4, alsaf, "
                             "alfasel) VALUES (?, ?, ?, ?, ?, ?, ?)"),
        rows);
}

void Writer::addWeeks(const std::vector<Week>& weeks) {
    std::vector<QVariantList> rows;
    for (const auto& w : weeks)
        rows.push_back({w.id, w.term, w.startY, w.startM, w.startD, w.endY, w.endM, w.endD, 1});
    insertRows(
        QStringLiteral("INSERT INTO week_code (id, term_id, start_y, start_m, start_d, end_y, end_m, end_d, "
                       "week_import) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        rows);
}

void Writer::addLateness(const std::vector<Lateness>& rows) {
    std::vector<QVariantList> values;
    values.reserve(rows.size());
    // The order here is that of the INSERT and not of the struct: Edit_NO is a fixed 0 after
    // lateType, and reason comes before weekNo.
    for (const auto& r : rows)
        values.push_back({r.studentNumber, r.mosalsal, r.day, r.month, r.year, r.excuse, r.lateType, 0,
                          r.term, r.reason, r.weekNo, r.duration});
    insertRows(
        QStringLiteral("INSERT INTO st_takhir (numberh, mosalsal, date1_d, date1_m, date1_y, is_accept, "
                       "late_reson, Edit_NO, term, alsabab, week_no, almodah) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        values);
}

void Writer::addLatenessAudit() {
    QStringList columns;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(st_takhir)")))
        fail(QStringLiteral("PRAGMA table_info(st_takhir)"), q.lastError());
    while (q.next())
        columns << q.value(1).toString();
    q.finish();
    if (columns.isEmpty())
        throw std::runtime_error("no st_takhir table to audit");
    // One transaction holds the whole set of statements, so a failure part way leaves no half-made
    // record once the connection closes.
    exec(QStringLiteral("BEGIN"));
    for (const QString& statement : data::fileAuditStatements(columns))
        exec(statement);
    exec(QStringLiteral("COMMIT"));
}

// The index name is fixed, so a second call on the same file fails and throws.
void Writer::indexLatenessByStudent() {
    exec(QStringLiteral("CREATE INDEX st_takhir_numberh ON st_takhir (numberh)"));
}

} // namespace tardel::schema
