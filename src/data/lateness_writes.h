#pragma once

#include "dates/hijri_date.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>
#include <vector>

namespace tardel::data {

class Database;
class KnownRows;

// The values the entry panel gives every row of one recording.
struct LatenessEntry {
    std::optional<dates::HijriDate> date; // none leaves the three date fields unassigned
    int excuse = -1;                      // is_accept: 0 "-", 1 yes, 2 no, -1 none chosen
    int lateType = -1;                    // late_reson: 0 empty, 1 morning exercises, 2 class period, -1 none
    std::optional<int> term;              // 1 or 2; no value stores Null
    std::optional<int> weekNo;            // 1 to 20; no value stores Null
    QString reason;                       // alsabab, possibly empty
    QString duration;                     // almodah: the duration field's text
};

// Some students' row counts over all dates, and which of them have a row on
// a date.
struct StudentRows {
    QHash<QString, qint64> counts;
    QSet<QString> onDate;
};

// Appends one lateness row per student number, in order, each numbered
// after the student's rows so far (a number that appears twice gets two
// rows, n + 1 and n + 2). A student who already has a row on the entry's
// date when the write lock is taken gets none: another program recorded
// that student meanwhile. One transaction: every row is stored, or none.
// Returns the students skipped so, in order, each once. known, when given,
// holds those facts as they are inside the transaction (from the date index),
// so the table need not be read.
QStringList recordLateness(Database& db, const QStringList& numbers, const LatenessEntry& entry,
                           const std::optional<StudentRows>& known = std::nullopt);

// For each student number, in order: deletes the first of the student's
// rows on the date (one row, even when there are more) and renumbers the
// student's remaining rows 1, 2, 3 ... in the engine's order. A student
// without a row on the date is left alone. One transaction: all of it
// happens, or nothing. Returns how many rows were deleted.
// cleared, when given, hears of every row deleted: the student's number,
// the row's rowid and whether a row on the date is left for that student.
// known, when given, names every row of the students by rowid (a file's
// index of the dates, current inside the transaction): the table is not
// read whole.
int clearLateness(
    Database& db, const QStringList& numbers, const dates::HijriDate& day,
    const std::function<void(const QString& number, qint64 rowid, bool stillOnDate)>& cleared = {},
    const KnownRows* known = nullptr);

// One stored row as the report window read it: its rowid and every column's
// value, in table order, as the engine returned them.
struct SeenRow {
    qint64 rowid = 0;
    QVariantList values;
};

// What a correction may change in one row; the date and the student stay.
struct LatenessCorrection {
    int excuse = 0;            // is_accept: 0 "-", 1 yes, 2 no
    int lateType = 0;          // late_reson: 0 empty, 1 morning exercises, 2 class period
    QString duration;          // almodah: the duration field's text
    QString reason;            // alsabab, whole
    std::optional<int> weekNo; // 1 to 20, or Null
    std::optional<int> term;   // 1 or 2, or Null
};

// Changes exactly that row (by rowid) and nothing else, in one transaction,
// after checking inside it that the row still holds what was seen; throws
// DbError with kRowChangedMessage when it does not.
void correctLatenessRow(Database& db, const SeenRow& seen, const LatenessCorrection& correction);

// Deletes exactly that row and renumbers the student's remaining rows 1..n
// in the engine's order, in one transaction, after the same check.
void deleteLatenessRow(Database& db, const SeenRow& seen);

// The same writes on the school file at path (or the school on the server),
// run through the connection the date index reads with (date_index.h), so
// that the index takes this program's own changes at once and the writes use
// what it knows. A file busy with another program's write is tried again,
// after pauses of growing random length, until the lock wait allowed runs
// out. Recording returns the students skipped for a row already on the date;
// clearing, how many rows it deleted.
// stored, when given, receives the rows stored (a dated entry), read back
// inside the same transaction, each as a correction or deletion checks it.
QStringList recordLatenessAt(const QString& path, const QStringList& numbers, const LatenessEntry& entry,
                             std::vector<SeenRow>* stored = nullptr);
int clearLatenessAt(const QString& path, const QStringList& numbers, const dates::HijriDate& day);
void correctLatenessRowAt(const QString& path, const SeenRow& seen, const LatenessCorrection& correction);
void deleteLatenessRowAt(const QString& path, const SeenRow& seen);

} // namespace tardel::data
