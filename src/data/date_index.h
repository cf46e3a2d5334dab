#pragma once

#include "dates/hijri_date.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace tardel::data {

class Database;
class Recordset;
struct StudentRows;

// Which of the given students have at least one lateness row on a date:
// exactly the students for whom the per-student statement
// " select * from st_takhir where numberh=? and date1_d=d and date1_m=m and
// date1_y=y" returns a row (date parts compared as numbers, the student
// number as text).
//
// The answer comes from an index of the lateness dates kept in memory per
// file, read whole the first time. When the file changed since (SQLite's
// data_version on a connection of its own tells: another program wrote, or
// this one deleted a row) the file's pages are compared with those the
// index was read from (page_map.h): when only lateness rows changed, the
// rows of the pages that changed are read again and the index answers.
// Otherwise the answer is asked of the table itself, and the index is read
// again on a thread of its own, to serve once it is done if nothing changed
// meanwhile; this program's own writes (writeThroughDateIndex) update it in
// place. A file replaced by another is read afresh.
// A file whose columns would make SQLite compare differently (a date part
// stored as text, a numeric student number column) is asked per student.
// On the server the day's students are asked in one statement each time.
QSet<QString> lateStudentsOn(Database& db, const QStringList& numbers, const dates::HijriDate& day);

// What the index knows of some students while it is current: how many rows
// each has (rows whose numberh is text), and which have one on a date given
// (none: no date, so none of them). Nothing while it cannot answer as the
// table would.
class KnownRows {
public:
    virtual ~KnownRows() = default;
    virtual std::optional<StudentRows> of(const QStringList& numbers,
                                          const std::optional<dates::HijriDate>& day) const = 0;
    // The rowids of every row of these students, ascending.
    virtual std::vector<qint64> rowIdsOf(const QStringList& numbers) const = 0;
};

// One row a write stored or deleted.
struct WrittenRow {
    QString number;
    qint64 rowid = 0;
};

// What a write did to the lateness rows, for the index to follow.
struct DateChange {
    std::optional<dates::HijriDate> day; // the date rows were stored on or deleted from, if any
    std::vector<WrittenRow> added;       // the rows stored on that date
    std::vector<WrittenRow> removed;     // the rows deleted from that date
    QStringList leftTheDate;             // students with no row left on that date
    bool unknown = false;                // anything else: the index reads the table again
    std::vector<qint64> changedInPlace;  // rows whose other values changed (their student and date stay)
};

// A student's lateness rows as db.inRecordedOrder(studentRowsQuery(number,
// term)) finds them. In a file whose index of the dates is current, the
// rows are fetched by their rowids instead of reading the table; the index
// is checked again after the reading, and the table is read as usual when
// anything changed the file meanwhile.
Recordset openStudentRows(Database& db, const QString& number, int term = 0);

// Runs write on the connection the index of the school at path reads with
// (on the server, a connection of its own), inside one transaction that holds
// the write lock, and commits. When the index was current as the lock was
// taken, nobody else can have changed the file: the write gets the index's
// knowledge (known is null otherwise, and the write reads the table) and the
// index takes the change the write reports. One attempt: a busy file throws.
void writeThroughDateIndex(const QString& path,
                           const std::function<DateChange(Database& db, const KnownRows* known)>& write);

// Whether a lookup of the file's dates (lateStudentsOn) can answer without
// first reading a large table whole: the index was read, the table is small
// enough to be read at once, the reading failed (the lookup then says why),
// or the path names a server. Otherwise the reading is started on a thread
// of its own, and a later call says when it is done; a lookup meanwhile
// waits for it.
bool dateIndexReady(const QString& path);

// What a school file held when it was looked at: two equal stamps of one
// path mean that nothing but lateness rows (st_takhir) changed in the file
// in between, and that the file was not replaced by another: this
// program's writes through writeThroughDateIndex, and another program's
// changes that the index of the dates followed from the file's pages
// (which tell that nothing else changed). Nothing on a server, which keeps
// no such counter, and for a file that cannot be opened.
struct FileStamp {
    quint64 device = 0, inode = 0;
    qint64 version = -1;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
std::optional<FileStamp> fileStamp(const QString& path);

// A school file as it is now, with the count of this program's lateness
// writes through writeThroughDateIndex so far: rowsWrittenSince names the
// rows those writes touched after it. Nothing on a server and for a file
// that cannot be opened.
struct WriteMark {
    FileStamp stamp;
    quint64 index = 0;  // the index that counted the writes
    quint64 writes = 0; // writes counted so far
};
std::optional<WriteMark> writeMark(const QString& path);

// The rowids of the rows this program's lateness writes stored, changed in
// place or deleted since mark (the renumbering of a student's rows aside),
// ascending, each once. Nothing when anything else may have written to the
// file since (another program or connection, a replaced file), or when one
// of those writes could not tell which rows it touched.
std::optional<std::vector<qint64>> rowsWrittenSince(const QString& path, const WriteMark& mark);

// Drops every cached index (tests, and files known to be gone).
void clearLatenessIndexes();

} // namespace tardel::data
