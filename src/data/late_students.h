#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace tardel::data {

class Database;

// Which of the given students have at least one lateness row on a date:
// exactly the students for whom the per-student statement
// " select * from st_takhir where numberh=? and date1_d=d and date1_m=m and
// date1_y=y" returns a row (date parts compared as numbers, the student
// number as text).
//
// The answer comes from an index of the lateness dates kept in memory per
// file, read whole the first time. When the file changed since (SQLite's
// data_version on a connection of its own tells: another program wrote, or
// this one deleted a row) the answer is asked of the table itself, and the
// index is read again on a thread of its own, to serve once it is done if
// nothing changed meanwhile; this program's own recordings and clearings
// update it in place. A file replaced by another is read afresh.
// A file whose columns would make SQLite compare differently (a date part
// stored as text, a numeric student number column) is asked per student.
// On the server the day's students are asked in one statement each time.
QSet<QString> lateStudentsOn(Database& db, const QStringList& numbers, const QString& day,
                             const QString& month, const QString& year);

struct LatenessEntry;

// Recording and clearing as in lateness_writes.h, on the school file at
// path (or the school on the server, without an index), run through the connection the date index reads with,
// so that the index takes this program's own changes at once instead of reading the whole table again. A
// change by another program still makes it read again. Recording returns the students skipped for a row
// already on the date.
QStringList recordLatenessAt(const QString& path, const QStringList& numbers, const LatenessEntry& entry);
int clearLatenessAt(const QString& path, const QStringList& numbers, const QString& day, const QString& month,
                    const QString& year);

// Correcting and deleting one row (lateness_writes.h) on the school file at
// path, through the index's connection; a deletion makes the index read the
// dates again at the next lookup.
struct SeenRow;
struct LatenessCorrection;
void correctLatenessRowAt(const QString& path, const SeenRow& seen, const LatenessCorrection& correction);
void deleteLatenessRowAt(const QString& path, const SeenRow& seen);

// Drops every cached index (tests, and files known to be gone).
void clearLatenessIndexes();

} // namespace tardel::data
