#include "lateness_writes.h"

#include "database.h"
#include "date_index.h"
#include "numeric_text.h"
#include "sql_texts.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QThread>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace tardel::data {

namespace {

// SQLite takes many more, but a few hundred placeholders per statement keep
// every build of it happy.
constexpr int kChunk = 400;

QStringList distinct(const QStringList& numbers) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& number : numbers) {
        if (!seen.contains(number)) {
            seen.insert(number);
            out.append(number);
        }
    }
    return out;
}

// The given students' row counts over all dates, and which of them already
// have a row on the date (the date parts compared as numbers, exactly as the
// daily screen finds them; no date, no check), in one statement per chunk.
StudentRows studentRows(Database& db, const QStringList& numbers, const LatenessEntry& entry) {
    const QString onDate = entry.date ? onDateCondition(*entry.date) : QStringLiteral("1=0");
    StudentRows found;
    for (int from = 0; from < numbers.size(); from += kChunk) {
        const SqlText sql = rowCountsQuery(numbers.mid(from, kChunk), onDate);
        for (const QVariantList& row : db.queryRows(sql)) {
            const QString number = row.value(0).toString();
            found.counts.insert(number, row.value(1).toLongLong());
            if (row.value(2).toLongLong() > 0)
                found.onDate.insert(number);
        }
    }
    return found;
}

// One of a student's rows: its key and its number (-1 when it has none
// that can be read).
struct NumberedRow {
    qint64 key;
    double mosalsal;
};

// Numbers a student's remaining rows 1, 2, 3 ... in the order given (the
// engine's order), writing only the rows whose number changes. Clearing and
// deleting both leave the rows numbered so.
void renumber(Database& db, const std::vector<NumberedRow>& rows) {
    int k = 0;
    for (const NumberedRow& r : rows) {
        ++k;
        if (r.mosalsal != k)
            db.execute(renumberRowStatement(db.rowKeyIs(), double(k), db.rowKeyValue(r.key)));
    }
}

} // namespace

QStringList recordLateness(Database& db, const QStringList& numbers, const LatenessEntry& entry,
                           const std::optional<StudentRows>& known) {
    if (numbers.isEmpty())
        return {};
    Transaction transaction(db);
    // Counted inside the transaction, which holds the write lock: no other
    // program can add a row for these students until we are done. A student
    // who already has a row on the date (another clerk was quicker, or the
    // window showed an older state) gets no second one.
    StudentRows existing = known ? *known : studentRows(db, distinct(numbers), entry);
    QStringList skipped;
    Recordset rows = db.openTable(QStringLiteral("st_takhir"));
    for (const QString& number : numbers) {
        if (existing.onDate.contains(number)) {
            if (!skipped.contains(number))
                skipped.append(number);
            continue;
        }
        const qint64 mosalsal = ++existing.counts[number];
        rows.addNew();
        rows.setField(QStringLiteral("numberh"), number);
        rows.setField(QStringLiteral("mosalsal"), double(mosalsal));
        // A date part goes to the file as a number, also into a column
        // declared without a type, where text would stay text and no date
        // comparison would find the row again.
        if (entry.date) {
            rows.setField(QStringLiteral("date1_d"), qlonglong(entry.date->day));
            rows.setField(QStringLiteral("date1_m"), qlonglong(entry.date->month));
            rows.setField(QStringLiteral("date1_y"), qlonglong(entry.date->year));
        }
        rows.setField(QStringLiteral("is_accept"), entry.excuse);
        rows.setField(QStringLiteral("late_reson"), entry.lateType);
        rows.setField(QStringLiteral("Edit_NO"), 0);
        rows.setField(QStringLiteral("term"), entry.term ? QVariant(double(*entry.term)) : QVariant());
        rows.setField(QStringLiteral("alsabab"), entry.reason);
        rows.setField(QStringLiteral("week_no"), entry.weekNo ? QVariant(*entry.weekNo) : QVariant());
        rows.setField(QStringLiteral("almodah"), entry.duration);
        rows.update();
    }
    transaction.commit();
    return skipped;
}

int clearLateness(Database& db, const QStringList& numbers, const dates::HijriDate& day,
                  const std::function<void(const QString&, qint64, bool)>& cleared, const KnownRows* known) {
    if (numbers.isEmpty())
        return 0;
    Transaction transaction(db);
    const QStringList students = distinct(numbers);

    // Every row of these students in one pass, in the engine's order, each
    // marked when it lies on the date (the date parts compared as numbers,
    // exactly as the daily screen finds them).
    struct Row {
        qint64 rowid;
        double mosalsal;
        bool onDate;
        bool deleted = false;
    };
    QHash<QString, std::vector<Row>> byStudent;
    const QString onDate = onDateCondition(day);
    for (int from = 0; from < students.size(); from += kChunk) {
        const QStringList chunk = students.mid(from, kChunk);
        const SqlText sql = known ? rowKeysByIdQuery(chunk, onDate, known->rowIdsOf(chunk))
                                  : rowKeysQuery(db.rowKey(), chunk, onDate);
        for (const QVariantList& row : db.queryRows(db.inRecordedOrder(sql))) {
            bool ok = false;
            double mosalsal = row.value(2).toDouble(&ok);
            if (!ok || row.value(2).isNull())
                mosalsal = -1;
            byStudent[row.value(1).toString()].push_back(
                {row.value(0).toLongLong(), mosalsal, row.value(3).toLongLong() == 1});
        }
    }

    int deleted = 0;
    for (const QString& number : numbers) {
        auto it = byStudent.find(number);
        if (it == byStudent.end())
            continue;
        std::vector<Row>& rows = *it;
        auto first =
            std::find_if(rows.begin(), rows.end(), [](const Row& r) { return r.onDate && !r.deleted; });
        if (first == rows.end())
            continue;
        db.execute(deleteRowStatement(db.rowKeyIs(), db.rowKeyValue(first->rowid)));
        first->deleted = true;
        ++deleted;
        if (cleared)
            cleared(number, first->rowid, std::any_of(rows.begin(), rows.end(), [](const Row& r) {
                        return r.onDate && !r.deleted;
                    }));
        // Renumber what is left 1, 2, 3 ... in the same order.
        std::vector<NumberedRow> left;
        for (const Row& r : rows) {
            if (!r.deleted)
                left.push_back({r.rowid, r.mosalsal});
        }
        renumber(db, left);
        int k = 0;
        for (Row& r : rows) {
            if (!r.deleted)
                r.mosalsal = ++k;
        }
    }
    transaction.commit();
    return deleted;
}

namespace {

// A stored value and the one the grid showed are the same: Null only to
// Null, and a number that is no number (NaN, which the server keeps) to
// itself, which "==" never says.
bool sameValue(const QVariant& now, const QVariant& then) {
    if (now.isNull() || then.isNull())
        return now.isNull() == then.isNull();
    if (now.typeId() == QMetaType::Double && then.typeId() == QMetaType::Double &&
        std::isnan(now.toDouble()) && std::isnan(then.toDouble()))
        return true;
    return now == then;
}

// Inside the transaction: the row must still be there with the values seen.
void requireUnchanged(Database& db, const SeenRow& seen) {
    const auto rows =
        db.queryRows(rowByKeyQuery(QStringLiteral("*"), db.rowKeyIs(), db.rowKeyValue(seen.rowid)));
    if (rows.size() != 1 || rows.front().size() != seen.values.size())
        throw DbError(kRowChangedMessage);
    for (int i = 0; i < seen.values.size(); ++i) {
        const QVariant& now = rows.front()[i];
        const QVariant& then = seen.values[i];
        if (!sameValue(now, then))
            throw DbError(kRowChangedMessage);
    }
}

} // namespace

void correctLatenessRow(Database& db, const SeenRow& seen, const LatenessCorrection& correction) {
    Transaction transaction(db);
    requireUnchanged(db, seen);
    Recordset rows =
        db.openDynaset(rowByKeyQuery(QStringLiteral("*"), db.rowKeyIs(), db.rowKeyValue(seen.rowid)));
    if (rows.eof())
        throw DbError(kRowChangedMessage);
    rows.edit();
    rows.setField(QStringLiteral("is_accept"), correction.excuse);
    rows.setField(QStringLiteral("late_reson"), correction.lateType);
    rows.setField(QStringLiteral("almodah"), correction.duration);
    rows.setField(QStringLiteral("alsabab"), correction.reason);
    rows.setField(QStringLiteral("week_no"), correction.weekNo ? QVariant(*correction.weekNo) : QVariant());
    rows.setField(QStringLiteral("term"), correction.term ? QVariant(double(*correction.term)) : QVariant());
    rows.update();
    transaction.commit();
}

void deleteLatenessRow(Database& db, const SeenRow& seen) {
    Transaction transaction(db);
    requireUnchanged(db, seen);
    const auto owner =
        db.queryRows(rowByKeyQuery(QStringLiteral("numberh"), db.rowKeyIs(), db.rowKeyValue(seen.rowid)));
    db.execute(deleteRowStatement(db.rowKeyIs(), db.rowKeyValue(seen.rowid)));
    if (!owner.empty() && !owner.front().value(0).isNull()) {
        // The student's remaining rows, 1, 2, 3 ... in the engine's order,
        // as clearing numbers them.
        std::vector<NumberedRow> left;
        for (const QVariantList& row :
             db.queryRows(db.inRecordedOrder(studentRowKeysQuery(db.rowKey(), owner.front().value(0))))) {
            bool ok = false;
            const double mosalsal = row.value(1).toDouble(&ok);
            left.push_back({row.value(0).toLongLong(), ok && !row.value(1).isNull() ? mosalsal : -1});
        }
        renumber(db, left);
    }
    transaction.commit();
}

namespace {

// The engine's busy wait is not fair: with several programs writing, one of
// them can miss the lock for the whole busy timeout. A write action is one
// transaction, so it is tried again, after a pause of random length that
// grows, until the time allowed runs out; only then is the file busy.
void writeRetryingWhileBusy(const QString& path,
                            const std::function<DateChange(Database& db, const KnownRows* known)>& write) {
    QElapsedTimer waited;
    waited.start();
    thread_local std::mt19937 rng(std::random_device{}());
    int pauseMs = 20;
    for (;;) {
        try {
            writeThroughDateIndex(path, write);
            return;
        } catch (const DbError& e) {
            const qint64 left = Database::lockWaits().retryForMs - waited.elapsed();
            if (!e.busy() || left <= 0)
                throw;
            const int pause = std::uniform_int_distribution<int>(pauseMs / 2, pauseMs)(rng);
            QThread::msleep(static_cast<unsigned long>(std::min<qint64>(pause, left)));
            pauseMs = std::min(pauseMs * 2, 500);
        }
    }
}

} // namespace

QStringList recordLatenessAt(const QString& path, const QStringList& numbers, const LatenessEntry& entry,
                             std::vector<SeenRow>* stored) {
    QStringList skipped;
    writeRetryingWhileBusy(path, [&](Database& db, const KnownRows* known) {
        std::optional<StudentRows> rows;
        if (known)
            rows = known->of(distinct(numbers), entry.date);
        // The index follows the new rows by their rowids: the rows after
        // the highest one before, as nobody else can write meanwhile.
        std::optional<qint64> highest;
        if (known) {
            const QVariant max = db.queryRows(highestRowIdQuery()).front().value(0);
            highest = max.isNull() ? std::numeric_limits<qint64>::min() : max.toLongLong();
        }
        skipped = recordLateness(db, numbers, entry, rows);
        if (stored && entry.date) {
            // Each student recorded has exactly this one row on the date.
            stored->clear();
            QStringList recorded;
            for (const QString& number : distinct(numbers))
                if (!skipped.contains(number))
                    recorded.append(number);
            for (int from = 0; from < recorded.size(); from += kChunk) {
                const SqlText sql =
                    keyedRowsQuery(db.rowKey(), recorded.mid(from, kChunk), onDateCondition(*entry.date));
                for (QVariantList row : db.queryRows(sql)) {
                    const qint64 key = row.takeFirst().toLongLong();
                    stored->push_back({key, std::move(row)});
                }
            }
        }
        DateChange change{entry.date, {}, {}, {}, false, {}};
        qsizetype stored = 0;
        for (const QString& number : numbers)
            stored += skipped.contains(number) ? 0 : 1;
        // Past the highest rowid the engine picks new ones at random: the
        // index then reads the table again, as it does when the rows found
        // are not the rows stored.
        if (highest && *highest < std::numeric_limits<qint64>::max()) {
            for (const QVariantList& row : db.queryRows(rowsAfterQuery(*highest)))
                change.added.push_back({row.value(1).toString(), row.value(0).toLongLong()});
        }
        change.unknown = static_cast<qsizetype>(change.added.size()) != stored;
        return change;
    });
    return skipped;
}

int clearLatenessAt(const QString& path, const QStringList& numbers, const dates::HijriDate& day) {
    int deleted = 0;
    writeRetryingWhileBusy(path, [&](Database& db, const KnownRows* known) {
        DateChange change{day, {}, {}, {}, false, {}};
        deleted = clearLateness(
            db, numbers, day,
            [&change](const QString& number, qint64 rowid, bool stillOnDate) {
                change.removed.push_back({number, rowid});
                if (!stillOnDate)
                    change.leftTheDate.append(number);
            },
            known);
        return change;
    });
    return deleted;
}

void correctLatenessRowAt(const QString& path, const SeenRow& seen, const LatenessCorrection& correction) {
    // Neither the date nor the student changes: the index of the dates
    // stays as it is; the row's other values are the ones changed.
    writeRetryingWhileBusy(path, [&](Database& db, const KnownRows*) {
        correctLatenessRow(db, seen, correction);
        DateChange change;
        change.changedInPlace.push_back(seen.rowid);
        return change;
    });
}

void deleteLatenessRowAt(const QString& path, const SeenRow& seen) {
    writeRetryingWhileBusy(path, [&](Database& db, const KnownRows* known) {
        DateChange change;
        change.unknown = true;
        const auto before =
            known ? db.queryRows(rowByKeyQuery(QStringLiteral("numberh, date1_d, date1_m, date1_y"),
                                               db.rowKeyIs(), db.rowKeyValue(seen.rowid)))
                  : std::vector<QVariantList>{};
        deleteLatenessRow(db, seen);
        // The index follows a row of a student number stored as text (the
        // only rows it holds); its date counts when every part is a number.
        if (before.size() != 1 || before.front().value(0).typeId() != QMetaType::QString)
            return change;
        const QVariantList& row = before.front();
        const QString number = row.value(0).toString();
        change.unknown = false;
        change.removed.push_back({number, seen.rowid});
        // A date part that is no whole number: the index reads the table
        // again rather than guess which of its dates the row was on.
        const auto part = [&row](int column) -> std::optional<int> {
            const QVariant& value = row.value(column);
            const int type = value.typeId();
            if (type != QMetaType::LongLong && type != QMetaType::Int && type != QMetaType::Double)
                return std::nullopt;
            const double number = value.toDouble();
            if (number != std::floor(number) || std::abs(number) > 1e6)
                return std::nullopt;
            return int(number);
        };
        const auto day = part(1), month = part(2), year = part(3);
        if (!day || !month || !year) {
            const bool dated = !row.value(1).isNull() && !row.value(2).isNull() && !row.value(3).isNull();
            change.unknown = dated;
            return change;
        }
        change.day = dates::HijriDate{*year, *month, *day};
        std::vector<qint64> left = known->rowIdsOf({number});
        left.erase(std::remove(left.begin(), left.end(), seen.rowid), left.end());
        const SqlText onDate = countOnDateByIdQuery(onDateCondition(*change.day), left);
        if (db.queryRows(onDate).front().value(0).toLongLong() == 0)
            change.leftTheDate.append(number);
        return change;
    });
}

} // namespace tardel::data
