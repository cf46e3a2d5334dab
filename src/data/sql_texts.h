#pragma once

#include <array>
#include <optional>
#include <vector>

#include "database.h"
#include "dates/hijri_date.h"

namespace tardel::data {

// Every statement the program sends, built from fixed fragments. Codes and
// date parts go in as plain decimal numbers (numericText); the student
// number is always a bound parameter. SQLite does not read a number glued to
// a keyword ("5and"), so a blank separates them.

// Sections of a grade.
SqlText sectionsQuery(const QString& gradeCode);

// The roster: the whole school, every section of a grade, or one section.
enum class RosterScope { WholeSchool, WholeGrade, OneSection };
SqlText rosterQuery(RosterScope scope, const QString& gradeCode, const QString& sectionCode);

// A student's rows on one date.
SqlText studentRowsOnDateQuery(const QString& studentNumber, const dates::HijriDate& day);

// "?,?,?": n placeholders for a list of values.
QString placeholders(int n);

// Every row on one date, all students.
SqlText rowsOnDateQuery(const dates::HijriDate& day);

// The student number of every row on one date (a student once per row). No
// "distinct": with an index on numberh the engine would walk that index and
// fetch every row of the table in its order, many times slower than reading
// the table once.
SqlText studentsOnDateQuery(const dates::HijriDate& day);

// One student of the roster table, by number.
SqlText studentQuery(const QString& studentNumber);

// A student's rows, every date: term 0 both terms, 1 first, 2 second.
SqlText studentRowsQuery(const QString& studentNumber, int term = 0);

// The given columns of every student's rows under the same term filter, in
// the engine's order; with students, only theirs (numbers bound as values).
SqlText latenessRowsQuery(const QStringList& columns, int term = 0, const QStringList& students = {});

// The columns of st_takhir a server totals, each quoted; the duration also
// as a scan selects it.
struct TotalsColumns {
    QString duration, durationScanned;
    bool durationIsDateTime = false;
    QString excuse, year, month, day;
};
// On a server (where latenessRowsQuery's rows would come one by one), per
// student, duration the program reads itself and is_accept, the rows under
// the term filter (with students, only theirs): numberh; the duration as
// scanned, Null where the statement counted the minutes itself (a date and
// time of the years 1 to 9999, which the program reads as its hours and
// minutes, or Null: no minutes); is_accept; how many rows; the minutes it
// counted of them; and the latest date whose three parts are whole numbers
// within a million, as one number (datePartsOfKey), Null when none is.
SqlText latenessTotalsQuery(const TotalsColumns& columns, int term, const QStringList& students);
// Year, month and day of such a number.
std::array<qint64, 3> datePartsOfKey(qint64 key);

// The statements of the lateness writes. A row is addressed by its key:
// keyIs is the engine's "key = ?" and key the value bound for it; rowKey is
// the expression that selects the key.
QString onDateCondition(const dates::HijriDate& day);
// Per student of the list: the row count, and how many of them lie on the
// date (onDate: onDateCondition, or "1=0" for no date).
SqlText rowCountsQuery(const QStringList& students, const QString& onDate);
// Every row of the students: key, number, mosalsal, and 1 when on the date.
SqlText rowKeysQuery(const QString& rowKey, const QStringList& students, const QString& onDate);
// The students' rows on the date (onDateCondition): key, then every column.
SqlText keyedRowsQuery(const QString& rowKey, const QStringList& students, const QString& onDate);
// One student's rows: key and mosalsal.
SqlText studentRowKeysQuery(const QString& rowKey, const QVariant& student);
SqlText rowByKeyQuery(const QString& columns, const QString& keyIs, const QVariant& key);
SqlText deleteRowStatement(const QString& keyIs, const QVariant& key);
SqlText renumberRowStatement(const QString& keyIs, double mosalsal, const QVariant& key);
// The rowid and date columns of the whole table in a file, for the index of
// the dates.
QString datesOfAllRowsQuery();
// The same columns of the rows from rowid first to last, both included.
SqlText datesOfRowsBetweenQuery(qint64 first, qint64 last);

// Statements for a file whose rows' rowids are known (the index of the
// dates): rowIds is a JSON array of whole numbers, bound as one value.
QString rowIdList(const std::vector<qint64>& rowIds);
// The rows studentRowsQuery finds, in the table's order, looked up by rowid.
SqlText studentRowsByIdQuery(const QString& studentNumber, int term, const std::vector<qint64>& rowIds);
// The given columns of every row of a file (with rowIds, of those rows
// only), after numberh, the rowid and whether the row passes the term
// filters 1 and 2 (1, 0 or Null, as the engine compares term=1 and term=2).
SqlText latenessRowsWithTermsQuery(const QStringList& columns,
                                   const std::optional<std::vector<qint64>>& rowIds);
// As rowKeysQuery, for the students' rows among rowIds.
SqlText rowKeysByIdQuery(const QStringList& students, const QString& onDate,
                         const std::vector<qint64>& rowIds);
// The highest rowid (Null for an empty table), and every row after one:
// rowid and number.
SqlText highestRowIdQuery();
// How many of the rows among rowIds lie on the date (onDateCondition).
SqlText countOnDateByIdQuery(const QString& onDate, const std::vector<qint64>& rowIds);
SqlText rowsAfterQuery(qint64 rowid);

// The school's week table (week_code), as the calendar reads and writes it.
// A week's numbers travel as bound values; a row is addressed by its key
// (rowKey, keyIs) as the lateness writes address theirs.
struct WeekCodeRow {
    int term = 0, id = 0;
    int startY = 0, startM = 0, startD = 0;
    int endY = 0, endM = 0, endD = 0;
};
// Every row: key, term_id, id and the six date parts, in table order.
SqlText weekRowsQuery(const QString& rowKey);
// Sets one row's first and last day; its other columns stay as they are.
SqlText weekDaysStatement(const QString& keyIs, const QVariant& key, const WeekCodeRow& week);
SqlText deleteWeekStatement(const QString& keyIs, const QVariant& key);
// A new row with the week's columns; the table's other columns are left to
// their defaults.
SqlText insertWeekStatement(const WeekCodeRow& week);
// The roster update's statements. Names come as bound values like the
// student number (a Null QVariant for an empty part); codes as numbers.
// numberh, name1..name4, alsaf, alfasel, then the guardian columns asked for.
SqlText studentRowsOfRosterQuery(bool withMobile, bool withEmail);
SqlText addGradeStatement(int gradeCode, const QString& name);
SqlText addSectionStatement(int gradeCode, int sectionCode, const QString& name);
// values: numberh, name1..name4, then the guardian columns named.
SqlText addStudentStatement(int gradeCode, int sectionCode, const QVariantList& values, bool withMobile,
                            bool withEmail);
SqlText moveStudentStatement(const QVariant& studentNumber, int gradeCode, int sectionCode);
SqlText renameStudentStatement(const QVariant& studentNumber, const QVariantList& names);
// Sets the guardian columns named; values in that order.
SqlText guardianContactsStatement(const QVariant& studentNumber, const QVariantList& values, bool withMobile,
                                  bool withEmail);
// The student's row of st_student only; st_takhir keeps every row of theirs.
SqlText removeStudentStatement(const QVariant& studentNumber);
// The record of who changed st_takhir (audit.h). On the server it lives in
// a schema of its own, owned by a role that cannot log in, one table for
// every school of the database (the column school names the school's
// schema); in a file, in a table beside st_takhir kept by three triggers.
inline const QString kServerAuditSchema = QStringLiteral("tardel_audit");
inline const QString kServerAuditOwner = QStringLiteral("tardel_audit_owner");
inline const QString kFileAuditTable = QStringLiteral("tardel_audit_log");

// What an administrator's command sends to install the audit, in order, and
// to remove it, for the schemas holding st_takhir (names quoted here).
// Installing again replaces the function and the triggers and keeps the
// record.
QStringList serverAuditInstallStatements(const QStringList& schoolSchemas);
QStringList serverAuditRemoveStatements(const QStringList& schoolSchemas);
// The schemas of the database that hold a table st_takhir.
QString schemasWithLatenessQuery();
// The record of messages sent to parents, installed with the audit: one
// table for every school of the database, which every login may read and
// none but its owner write, and the two functions through which a clerk's
// program writes it. Whether both are there (one row, true/false); a claim
// (the key's five values, recipient, clerk, operating-system user, and
// whether to claim nothing when the message was sent or may have been: the
// new row's id, or -1); the end of a send (id, state, reason: true when the
// claim was this login's and not yet ended).
QString noticeRecordInstalledQuery();
QString noticeClaimQuery();
QString noticeFinishQuery();
// One row for the connection's current schema: the audit table there (0/1),
// the trigger function (0/1, only when it runs as its owner), the trigger on
// st_takhir (0/1), and whether that trigger is switched on (0/1).
QString serverAuditPiecesQuery();
// The same for a file: the audit table, and how many of the three triggers.
QString fileAuditPiecesQuery();
// What a new school file gets: the audit table, its indexes and the three
// triggers writing every column of st_takhir (as listed) as JSON.
QStringList fileAuditStatements(const QStringList& latenessColumns);

// Whether the login may add, change and delete st_takhir rows of the
// current schema (one row: 0/1).
QString serverWritePrivilegeQuery();

// The audit rows read back, in the order they were written, each as:
// operation, time (UTC text "yyyy-MM-dd HH:mm:ss.zzz"), login, clerk,
// operating-system user, computer, client address, transaction id, old row
// (JSON), new row (JSON), student number.
SqlText studentHistoryQuery(bool server, const QString& studentNumber);
// Those written from (inclusive) to (exclusive), both UTC texts in that
// form; who, when not empty, is the login, the clerk's name or the
// operating-system user.
SqlText changesQuery(bool server, const QString& from, const QString& to, const QString& who);

// The server connection's own statements. A pooler in front of the server
// that hands each transaction to whichever server connection is free keeps
// nothing of a connection from one transaction to the next: every
// transaction sets the school's schema (searchPath, as the text of the
// search_path setting), the clerk's name and the connection's settings for
// itself, and the driver's named prepared statements are never used.
// The start of a transaction with them, and with the wait for the write lock
// when lockTimeoutMs is given.
SqlText serverBeginStatement(const QString& searchPath, const QString& clerk,
                             std::optional<int> lockTimeoutMs = std::nullopt);
// A statement sent on its own, in the transaction the begin statement
// opened, which then ends with it.
QString serverCommittedStatement(const QString& statement);
// Whether a schema of that name is in the database (one row: the count).
SqlText serverSchemaCountQuery(const QString& schema);
// Whether the statement begins, ends or marks a transaction itself.
bool isTransactionControl(const QString& statement);
// Whether the server refuses the statement inside a transaction (making or
// dropping a database, vacuum and the like).
bool runsOutsideTransactions(const QString& statement);

} // namespace tardel::data
