#include "date_index.h"

#include "database.h"
#include "lateness_writes.h"
#include "numeric_text.h"
#include "page_map.h"
#include "recordset.h"
#include "school_files.h"
#include "sql_texts.h"

#include "server_address.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tardel::data {

namespace {

struct DateKey {
    double day, month, year;
    friend bool operator==(const DateKey&, const DateKey&) = default;
};

double normalized(double v) {
    return v == 0.0 ? 0.0 : v;
} // -0 and 0 are one key

size_t qHash(const DateKey& k, size_t seed = 0) {
    return qHashMulti(seed, normalized(k.day), normalized(k.month), normalized(k.year));
}

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

std::optional<FileId> fileIdOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// One row of a student (text numberh): its date, when every part is a
// number, as an entry of the index's dates.
struct RowEntry {
    qint64 rowid = 0;
    qint32 position = 0; // in numbers
    qint32 date = -1;    // in dates; -1: on no date the split asks for
};

// What one reading of the whole table found, kept up to date since.
struct DateIndex {
    QStringList numbers;                     // each student number once
    QHash<QString, int> positions;           // number -> position in numbers
    std::vector<std::vector<qint64>> rowIds; // per position: the student's rows, ascending
    QHash<DateKey, std::vector<int>> byDate; // date -> positions in numbers
    std::vector<DateKey> dates;              // every date a row was met on
    QHash<DateKey, int> dateIds;             // date -> entry of dates
    std::vector<RowEntry> rows;              // every student's row, by rowid
    // The file's pages as the content was read, for following another
    // program's change; nothing when the file's layout is not followed.
    std::optional<PageMap> pages;
};

int positionOf(DateIndex& index, const QString& number) {
    const auto found = index.positions.constFind(number);
    if (found != index.positions.constEnd())
        return *found;
    const int at = static_cast<int>(index.numbers.size());
    index.numbers.append(number);
    index.positions.insert(number, at);
    index.rowIds.emplace_back();
    return at;
}

int dateIdOf(DateIndex& index, const DateKey& date) {
    const auto found = index.dateIds.constFind(date);
    if (found != index.dateIds.constEnd())
        return *found;
    const int id = static_cast<int>(index.dates.size());
    index.dates.push_back(date);
    index.dateIds.insert(date, id);
    return id;
}

bool byRowId(const RowEntry& a, const RowEntry& b) {
    return a.rowid < b.rowid;
}

// Adds one row of a student (numberh text) to the student's rows and the
// date's students; returns its entry for index.rows, which the caller
// places.
RowEntry addRow(DateIndex& index, qint64 rowid, const QString& number, const std::optional<DateKey>& date) {
    const int position = positionOf(index, number);
    std::vector<qint64>& ids = index.rowIds[static_cast<size_t>(position)];
    ids.insert(std::upper_bound(ids.begin(), ids.end(), rowid), rowid);
    RowEntry entry{rowid, position, -1};
    if (date) {
        entry.date = dateIdOf(index, *date);
        std::vector<int>& list = index.byDate[*date];
        if (std::find(list.begin(), list.end(), position) == list.end())
            list.push_back(position);
    }
    return entry;
}

// The query of the lateness table's root page, run first: while its row is
// visited, the reads inside hold the file's read lock.
QString rootPageQuery() {
    return QStringLiteral(
        "select rootpage from sqlite_master where type = 'table' and name = 'st_takhir' collate nocase");
}

// A reading of the table on a thread of its own, started when the index went
// out of date: the file's version when it started, and how many of this
// program's own writes the index had taken by then.
struct BackgroundRead {
    std::thread thread;
    std::atomic<bool> done{false};
    std::optional<DateIndex> result; // nothing when the reading failed
    qint64 version = -1;
    quint64 generation = 0;
    ~BackgroundRead() {
        if (thread.joinable())
            thread.join();
    }
};

struct FileIndex {
    std::shared_ptr<Database> connection; // only this index reads through it
    FileId id;
    qint64 dataVersion = -1; // the version the content matches; -1: out of date
    bool built = false;      // the table was read at least once
    DateIndex content;
    quint64 generation = 0; // this program's writes through the connection
    std::unique_ptr<BackgroundRead> reading;
    bool lastReadingFailed = false;
    quint64 serial = 0; // tells this index from one made later for the same path
    // The rows this program's writes touched, each with the generation of its
    // write; writes up to untrackedUntil could not say which rows they touched.
    std::vector<std::pair<quint64, qint64>> written;
    quint64 untrackedUntil = 0;
    // The stamp's version (fileStamp): the file's version when something
    // besides the lateness rows was last seen to change, and the version
    // the stamp was last looked at (or the index followed a change from).
    qint64 stampVersion = -1;
    qint64 stampSeenAt = -1;
};

// Rows of this program's own writes kept for rowsWrittenSince; beyond them
// the earlier writes count as untold.
constexpr size_t kWrittenRowsKept = 20000;
quint64 g_lastSerial = 0;

// Up to this many rows (by the highest rowid) the index is read at the first
// lookup without a word: some milliseconds.
constexpr qint64 kReadAtOnceBelow = 20000;

QMutex g_mutex;
// The stamps' versions (FileIndex::stampVersion), never given twice: an
// index made anew for a file stamps it unlike any earlier one.
qint64 g_stamps = 0;
// Made once and never destroyed: the program may end while an index still
// holds a connection, and a static destroyed after Qt's own connection
// registry would call into it. The connections are closed earlier, when the
// application object goes (clearLatenessIndexes, registered below).
QHash<QString, std::shared_ptr<FileIndex>>& g_indexes = *new QHash<QString, std::shared_ptr<FileIndex>>;

// Reads the whole table through scan into index, holding the file's read
// lock while the file's pages are read beside it: the two see one state of
// the file.
void readDatesWith(DateIndex& index, const FileBytes& bytes, const Scanner& scan,
                   const std::function<void()>& underLock) {
    std::unordered_map<std::string, int, TextHash, std::equal_to<>> positions;
    // Rows come day by day: the last date's list serves the rows after it
    // until the date changes (no other date is added meanwhile, so the
    // reference stays valid).
    std::optional<DateKey> lastDate;
    std::vector<int>* lastList = nullptr;
    int lastDateId = -1;
    const auto visit = [&](const ScanRow& row) {
        // SQLite finds a row by "numberh='t'" only when the number is text,
        // and by "date1_d=n ..." only when every date part is a number.
        if (!row.isText(1))
            return;
        const QByteArray bytes = row.textBytes(1);
        const std::string_view text(bytes.constData(), static_cast<size_t>(bytes.size()));
        auto it = positions.find(text);
        if (it == positions.end()) {
            it = positions.emplace(std::string(text), static_cast<int>(index.numbers.size())).first;
            index.numbers.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
            index.positions.insert(index.numbers.back(), it->second);
            index.rowIds.emplace_back();
        }
        const qint64 rowid = row.integer(0);
        index.rowIds[static_cast<size_t>(it->second)].push_back(rowid);
        if (!row.isNumber(2) || !row.isNumber(3) || !row.isNumber(4)) {
            index.rows.push_back({rowid, it->second, -1});
            return;
        }
        const DateKey date{*row.number(2, ColumnKind::Real), *row.number(3, ColumnKind::Real),
                           *row.number(4, ColumnKind::Real)};
        if (!lastDate || !(*lastDate == date)) {
            lastDate = date;
            lastList = &index.byDate[date];
            lastDateId = dateIdOf(index, date);
        }
        index.rows.push_back({rowid, it->second, lastDateId});
        std::vector<int>& list = *lastList;
        if (list.empty() || list.back() != it->second)
            list.push_back(it->second);
    };
    bool locked = false;
    scan(rootPageQuery(), [&](const ScanRow& root) {
        if (locked)
            return;
        locked = true;
        if (underLock)
            underLock();
        index.pages = PageMap::read(bytes, static_cast<quint32>(root.integer(0)));
        scan(datesOfAllRowsQuery(), visit);
    });
    if (!locked)
        scan(datesOfAllRowsQuery(), visit); // reports the missing table
    // A table is read in rowid order, unless the engine chose an index that
    // holds every column asked for.
    for (std::vector<qint64>& ids : index.rowIds) {
        if (!std::is_sorted(ids.begin(), ids.end()))
            std::sort(ids.begin(), ids.end());
        ids.shrink_to_fit();
    }
    if (!std::is_sorted(index.rows.begin(), index.rows.end(), byRowId))
        std::sort(index.rows.begin(), index.rows.end(), byRowId);
    index.rows.shrink_to_fit();
}

// Reads the whole table, and the file's pages beside it under the same
// read lock: through the index's connection (underLock is called once the
// lock is held), or (db null) on a connection of its own, as the background
// reading does.
DateIndex readDates(Database* db, const QString& path, const std::function<void()>& underLock = {}) {
    const QString file = db ? db->path() : path;
    DateIndex index;
    const Scanner throughDb = [db](const QString& sql, const std::function<void(const ScanRow&)>& visit) {
        db->scan({sql, {}}, visit);
    };
    if (db)
        readDatesWith(index, db->fileBytes(), throughDb, underLock);
    else
        Database::readFile(file, [&index](const Scanner& scan, const FileBytes& bytes) {
            readDatesWith(index, bytes, scan, {});
        });
    return index;
}

void rebuild(FileIndex& index) {
    // The version is read again under the read lock the reading holds, so
    // that it names the state the content and the pages kept for following
    // the next change were read from. Read first as well, for a reading
    // that finds no table to lock.
    index.dataVersion = index.connection->dataVersion();
    index.content = readDates(index.connection.get(), {},
                              [&index] { index.dataVersion = index.connection->dataVersion(); });
    index.built = true;
}

// Takes the background reading's result when it is done and still true:
// nothing changed the file since it started (the version read before it
// started is still the file's), and this program wrote nothing meanwhile.
void takeFinishedReading(FileIndex& index, qint64 version) {
    if (!index.reading || !index.reading->done)
        return;
    const std::unique_ptr<BackgroundRead> finished = std::move(index.reading);
    if (finished->thread.joinable())
        finished->thread.join();
    index.lastReadingFailed = !finished->result;
    if (finished->result && finished->version == version && finished->generation == index.generation) {
        index.content = std::move(*finished->result);
        index.dataVersion = version;
        index.built = true;
    }
}

// The file's version now, once a background reading that is done has been
// taken (or dropped, when the file changed since it began).
qint64 versionTakingReading(FileIndex& index) {
    const qint64 version = index.connection->dataVersion();
    takeFinishedReading(index, version);
    return version;
}

// Whether the content answers for the file as it is now: read, and nothing
// but this program's own writes through the connection since.
bool isCurrent(FileIndex& index) {
    return index.built && index.dataVersion >= 0 && index.connection->dataVersion() == index.dataVersion;
}

void startReading(FileIndex& index, qint64 version) {
    if (index.reading)
        return; // one at a time; a stale one is dropped when it ends
    auto reading = std::make_unique<BackgroundRead>();
    reading->version = version;
    reading->generation = index.generation;
    BackgroundRead* target = reading.get();
    reading->thread = std::thread([target, path = index.connection->path()] {
        try {
            target->result = readDates(nullptr, path);
        } catch (const DbError&) {
            // The next lookup asks the file again.
        }
        target->done = true;
    });
    index.reading = std::move(reading);
}

// The students of the roster with a row on the date, asked of the table
// itself: the statement the per-student one would run, for every student at
// once.
QSet<QString> lateOnDateAskingTheTable(Database& db, const QStringList& numbers,
                                       const dates::HijriDate& day) {
    const SqlText sql = studentsOnDateQuery(day);
    const QSet<QString> roster(numbers.begin(), numbers.end());
    QSet<QString> late;
    for (const QVariantList& row : db.queryRows(sql)) {
        // "numberh=?" with a text finds text only.
        if (row.value(0).typeId() != QMetaType::QString)
            continue;
        const QString number = row.value(0).toString();
        if (roster.contains(number))
            late.insert(number);
    }
    return late;
}

DateKey dateKey(const dates::HijriDate& day) {
    return {double(day.day), double(day.month), double(day.year)};
}

// The index of a file, made (unread) when there is none yet or the file at
// that path was replaced. Call with g_mutex held.
FileIndex& indexFor(const QString& givenPath) {
    const QString path = QFileInfo(givenPath).absoluteFilePath();
    static const bool cleanUpRegistered = [] {
        // The connections must close while Qt's database support still exists.
        qAddPostRoutine(clearLatenessIndexes);
        return true;
    }();
    Q_UNUSED(cleanUpRegistered);
    const auto id = fileIdOf(path);
    if (!id)
        throw DbError(QStringLiteral("تعذر العثور على الملف: %1").arg(displayPath(path)));
    std::shared_ptr<FileIndex>& index = g_indexes[path];
    if (!index || !(index->id == *id)) {
        index = std::make_shared<FileIndex>();
        index->connection = Database::open(path);
        index->id = *id;
        index->serial = ++g_lastSerial;
    }
    return *index;
}

// Drops the index of a file that failed: the next use makes it anew.
void forgetIndex(const QString& path) {
    g_indexes.remove(QFileInfo(path).absoluteFilePath());
}

// Columns with the kinds the in-memory comparison assumes.
bool comparesLikeTheIndex(Database& db) {
    const QString table = QStringLiteral("st_takhir");
    auto numeric = [&](const char* name) {
        const auto kind = db.columnKind(table, QString::fromLatin1(name));
        return kind == ColumnKind::Integer || kind == ColumnKind::Real;
    };
    return db.columnKind(table, QStringLiteral("numberh")) == ColumnKind::Text && numeric("date1_d") &&
           numeric("date1_m") && numeric("date1_y");
}

// The index's answers for a write, while it is current.
class IndexKnowledge final : public KnownRows {
public:
    explicit IndexKnowledge(const DateIndex& index) : m_index(index) {}
    std::optional<StudentRows> of(const QStringList& numbers,
                                  const std::optional<dates::HijriDate>& day) const override {
        const auto found = day ? m_index.byDate.constFind(dateKey(*day)) : m_index.byDate.constEnd();
        StudentRows known;
        for (const QString& number : numbers) {
            const int at = m_index.numbers.indexOf(number);
            if (at < 0)
                continue;
            known.counts.insert(number, static_cast<qint64>(m_index.rowIds[static_cast<size_t>(at)].size()));
            if (found != m_index.byDate.constEnd() &&
                std::find(found->begin(), found->end(), at) != found->end())
                known.onDate.insert(number);
        }
        return known;
    }

    std::vector<qint64> rowIdsOf(const QStringList& numbers) const override {
        std::vector<qint64> ids;
        for (const QString& number : numbers) {
            const int at = m_index.numbers.indexOf(number);
            if (at >= 0) {
                const auto& own = m_index.rowIds[static_cast<size_t>(at)];
                ids.insert(ids.end(), own.begin(), own.end());
            }
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return ids;
    }

private:
    const DateIndex& m_index;
};

void placeRow(DateIndex& index, const RowEntry& entry) {
    index.rows.insert(std::upper_bound(index.rows.begin(), index.rows.end(), entry, byRowId), entry);
}

// Drops the rows of these rowids (ascending) in one pass over the rows.
void dropRows(DateIndex& index, const std::vector<qint64>& rowids) {
    if (rowids.empty())
        return;
    const auto from =
        std::lower_bound(index.rows.begin(), index.rows.end(), RowEntry{rowids.front(), 0, -1}, byRowId);
    index.rows.erase(std::remove_if(from, index.rows.end(),
                                    [&rowids](const RowEntry& row) {
                                        return std::binary_search(rowids.begin(), rowids.end(), row.rowid);
                                    }),
                     index.rows.end());
}

void follow(DateIndex& index, const DateChange& change) {
    const std::optional<DateKey> day =
        change.day ? std::optional<DateKey>(dateKey(*change.day)) : std::optional<DateKey>();
    const DateKey key = dateKey(change.day.value_or(dates::HijriDate{}));
    // Rows stored without a full date are on no date the split asks for.
    for (const WrittenRow& row : change.added) {
        placeRow(index, addRow(index, row.rowid, row.number, day));
        if (index.pages)
            index.pages->touched(row.rowid);
    }
    std::vector<qint64> removed;
    for (const WrittenRow& row : change.removed) {
        std::vector<qint64>& ids = index.rowIds[static_cast<size_t>(positionOf(index, row.number))];
        ids.erase(std::remove(ids.begin(), ids.end(), row.rowid), ids.end());
        removed.push_back(row.rowid);
        if (index.pages)
            index.pages->touched(row.rowid);
    }
    std::sort(removed.begin(), removed.end());
    dropRows(index, removed);
    const auto found = index.byDate.find(key);
    if (found == index.byDate.end())
        return;
    for (const QString& number : change.leftTheDate) {
        const int position = index.numbers.indexOf(number);
        found->erase(std::remove(found->begin(), found->end(), position), found->end());
    }
}

// Keeps the rows a write touched for rowsWrittenSince.
void noteWrittenRows(FileIndex& index, const DateChange& change) {
    if (change.unknown || index.written.size() > kWrittenRowsKept) {
        index.written.clear();
        index.untrackedUntil = index.generation;
        return;
    }
    for (const WrittenRow& row : change.added)
        index.written.emplace_back(index.generation, row.rowid);
    for (const WrittenRow& row : change.removed)
        index.written.emplace_back(index.generation, row.rowid);
    for (qint64 rowid : change.changedInPlace)
        index.written.emplace_back(index.generation, rowid);
}

FileStamp stampOf(FileIndex& index) {
    return {static_cast<quint64>(index.id.device), static_cast<quint64>(index.id.inode),
            index.connection->dataVersion()};
}

// Up to this many runs of rowids are read again after another program's
// change; more, and the table is read whole.
constexpr size_t kMostRunsFollowed = 64;

// Follows another program's change to the file from its pages (PageMap):
// when only lateness rows changed, the rows of the rowids whose pages
// changed are read again and take the place of what the index held of those
// rowids, and the index is current at the file's version. False, the index
// left as it was (its pages forgotten), when the pages cannot tell.
bool followOtherProgram(FileIndex& index) {
    DateIndex& content = index.content;
    if (!index.built || index.dataVersion < 0 || !content.pages)
        return false;
    Database& db = *index.connection;
    struct FreshRow {
        qint64 rowid;
        QString number;
        std::optional<DateKey> date;
    };
    std::optional<std::vector<RowIdRange>> runs;
    std::vector<FreshRow> fresh;
    qint64 version = -1;
    bool locked = false;
    // Under the read lock the root page's query holds: the pages, the
    // version and the rows read again are of one state of the file.
    db.scan({rootPageQuery(), {}}, [&](const ScanRow& root) {
        if (locked)
            return;
        locked = true;
        version = db.dataVersion();
        runs = content.pages->follow(db.fileBytes(), static_cast<quint32>(root.integer(0)));
        if (!runs || runs->size() > kMostRunsFollowed) {
            runs.reset();
            return;
        }
        for (const RowIdRange& run : *runs) {
            db.scan(datesOfRowsBetweenQuery(run.first, run.last), [&fresh](const ScanRow& row) {
                if (!row.isText(1))
                    return;
                FreshRow r{row.integer(0), QString::fromUtf8(row.textBytes(1)), std::nullopt};
                if (row.isNumber(2) && row.isNumber(3) && row.isNumber(4))
                    r.date = DateKey{*row.number(2, ColumnKind::Real), *row.number(3, ColumnKind::Real),
                                     *row.number(4, ColumnKind::Real)};
                fresh.push_back(std::move(r));
            });
        }
    });
    if (!runs) {
        content.pages.reset();
        return false;
    }

    // Each run's rows as the index held them go, the run's rows now come.
    std::vector<std::pair<int, int>> lost; // student and date of a row gone
    size_t next = 0;
    for (const RowIdRange& run : *runs) {
        const auto from =
            std::lower_bound(content.rows.begin(), content.rows.end(), RowEntry{run.first, 0, -1}, byRowId);
        const auto to = std::upper_bound(from, content.rows.end(), RowEntry{run.last, 0, -1}, byRowId);
        for (auto it = from; it != to; ++it) {
            std::vector<qint64>& ids = content.rowIds[static_cast<size_t>(it->position)];
            const auto at = std::lower_bound(ids.begin(), ids.end(), it->rowid);
            if (at != ids.end() && *at == it->rowid)
                ids.erase(at);
            if (it->date >= 0)
                lost.emplace_back(it->position, it->date);
        }
        std::vector<RowEntry> came;
        for (; next < fresh.size() && fresh[next].rowid <= run.last; ++next)
            came.push_back(addRow(content, fresh[next].rowid, fresh[next].number, fresh[next].date));
        content.rows.insert(content.rows.erase(from, to), came.begin(), came.end());
    }
    // A student whose row on a date went stays on it while another is left.
    std::sort(lost.begin(), lost.end());
    lost.erase(std::unique(lost.begin(), lost.end()), lost.end());
    for (const auto& [position, date] : lost) {
        const std::vector<qint64>& ids = content.rowIds[static_cast<size_t>(position)];
        const bool stays = std::any_of(ids.begin(), ids.end(), [&content, date = date](qint64 rowid) {
            const auto at =
                std::lower_bound(content.rows.begin(), content.rows.end(), RowEntry{rowid, 0, -1}, byRowId);
            return at != content.rows.end() && at->rowid == rowid && at->date == date;
        });
        if (stays)
            continue;
        std::vector<int>& list = content.byDate[content.dates[static_cast<size_t>(date)]];
        list.erase(std::remove(list.begin(), list.end(), position), list.end());
    }
    // The stamp follows when it was looked at where the index stood: the
    // lateness rows were all that changed since.
    if (index.stampSeenAt == index.dataVersion)
        index.stampSeenAt = version;
    index.dataVersion = version;
    return true;
}

} // namespace

QSet<QString> lateStudentsOn(Database& db, const QStringList& numbers, const dates::HijriDate& day) {
    QSet<QString> late;
    if (numbers.isEmpty())
        return late;
    if (!comparesLikeTheIndex(db)) {
        for (const QString& number : numbers) {
            Recordset rs = db.openDynaset(studentRowsOnDateQuery(number, day));
            if (rs.recordCount() > 0)
                late.insert(number);
        }
        return late;
    }

    // Without a change counter to tell when the index is out of date (a
    // server), the table is asked: the server finds the day's rows itself
    // (with the index the README recommends, at once), and always sees the
    // other clerks' latest.
    if (!db.countsChanges())
        return lateOnDateAskingTheTable(db, numbers, day);

    QMutexLocker lock(&g_mutex);
    FileIndex& index = indexFor(db.path());
    try {
        if (!index.built && index.reading) {
            // The first reading is under way (startup): it is waited for
            // rather than done twice.
            index.reading->thread.join();
        }
        const qint64 version = versionTakingReading(index);
        if (!index.built) {
            rebuild(index);
        } else if (index.dataVersion != version && !followOtherProgram(index)) {
            // Out of date (another program wrote, or this one deleted), and
            // the file's pages cannot tell which rows changed: this
            // answer comes from the table itself, which costs a fraction of
            // reading it whole; the whole reading then goes on on a thread of
            // its own and serves the keystrokes after it. It starts once the
            // answer is in, so that on two busy cores the two do not share
            // one while the clerk waits; it holds the version seen before the
            // answer, so a change made meanwhile still shows.
            //
            // Counting the rows and finding the highest rowid would not do
            // instead of the pages: another program's change in place (a
            // date corrected, a row given to another student) leaves both
            // as they were, and so does a deletion followed by an append;
            // any sum over the rows that would tell costs as much as this
            // answer (a pass over every row's dates).
            QSet<QString> asked = lateOnDateAskingTheTable(db, numbers, day);
            startReading(index, version);
            return asked;
        }
    } catch (const DbError&) {
        forgetIndex(db.path());
        throw;
    }

    const auto found = index.content.byDate.constFind(dateKey(day));
    if (found == index.content.byDate.constEnd())
        return late;
    const QSet<QString> roster(numbers.begin(), numbers.end());
    for (int position : *found) {
        const QString& number = index.content.numbers[position];
        if (roster.contains(number))
            late.insert(number);
    }
    return late;
}

void writeThroughDateIndex(const QString& path,
                           const std::function<DateChange(Database& db, const KnownRows* known)>& write) {
    if (isServerAddress(path)) {
        // The server answers each date afresh: there is no index to keep.
        auto db = Database::open(path);
        Transaction transaction(*db);
        write(*db, nullptr);
        transaction.commit();
        return;
    }
    QMutexLocker lock(&g_mutex);
    FileIndex& index = indexFor(path);
    Database& db = *index.connection;
    Transaction transaction(db);
    if (index.built && index.dataVersion >= 0 && index.dataVersion != db.dataVersion()) {
        // Another program's change, followed under the write lock when its
        // pages tell; otherwise the write reads the table, as below.
        try {
            followOtherProgram(index);
        } catch (const DbError&) {
            index.dataVersion = -1;
            index.content.pages.reset();
        }
    }
    // Our own commit leaves the connection's data_version as it is; another
    // program's changes it. A file the index cannot serve is written all the
    // same; its index is never used.
    const bool current = isCurrent(index) && comparesLikeTheIndex(db);
    // A reading of the table begun before this write does not hold it.
    ++index.generation;
    const IndexKnowledge knowledge(index.content);
    const DateChange change = write(db, current ? &knowledge : nullptr);
    transaction.commit();
    if (current && !change.unknown)
        follow(index.content, change);
    else
        index.dataVersion = -1;
    noteWrittenRows(index, change);
}

Recordset openStudentRows(Database& db, const QString& number, int term) {
    const auto asked = [&] { return db.openDynaset(db.inRecordedOrder(studentRowsQuery(number, term))); };
    if (!db.countsChanges())
        return asked();
    std::optional<Recordset> fetched;
    {
        QMutexLocker lock(&g_mutex);
        try {
            FileIndex& index = indexFor(db.path());
            // Not read yet, or out of date: the index is read meanwhile, on
            // a thread of its own, for the next student.
            const qint64 version = versionTakingReading(index);
            if (index.built && index.dataVersion != version)
                followOtherProgram(index);
            if (!index.built || index.dataVersion != version)
                startReading(index, version);
            if (isCurrent(index) && index.id == fileIdOf(db.path()) && comparesLikeTheIndex(db)) {
                const int at = index.content.numbers.indexOf(number);
                fetched.emplace(db.openDynaset(studentRowsByIdQuery(
                    number, term,
                    at >= 0 ? index.content.rowIds[static_cast<size_t>(at)] : std::vector<qint64>{})));
                // Read after the rows: nothing changed the file from the
                // index's reading until now, so the rows are the student's
                // every row.
                if (!isCurrent(index))
                    fetched.reset();
            }
        } catch (const DbError&) {
            // The table is asked as usual, and reports its own trouble; the
            // index is made anew next time.
            fetched.reset();
            forgetIndex(db.path());
        }
    }
    return fetched ? std::move(*fetched) : asked();
}

bool dateIndexReady(const QString& path) {
    if (isServerAddress(path))
        return true;
    QMutexLocker lock(&g_mutex);
    try {
        FileIndex& index = indexFor(path);
        const qint64 version = versionTakingReading(index);
        if (index.built || index.lastReadingFailed)
            return true;
        // A small table is read at once, at the first lookup.
        const QVariant highest = index.connection->queryRows(highestRowIdQuery()).front().value(0);
        if (highest.isNull() || highest.toLongLong() < kReadAtOnceBelow)
            return true;
        startReading(index, version);
        return false;
    } catch (const DbError&) {
        // The lookup reports the file's trouble itself.
        forgetIndex(path);
        return true;
    }
}

std::optional<FileStamp> fileStamp(const QString& path) {
    if (isServerAddress(path))
        return std::nullopt;
    QMutexLocker lock(&g_mutex);
    try {
        FileIndex& index = indexFor(path);
        const qint64 version = versionTakingReading(index);
        if (version != index.stampSeenAt) {
            // Changed since the last look: the stamp stays when the index
            // followed the change from the file's pages, which tell that the
            // lateness rows were all that changed.
            const bool latenessOnly = index.built && index.dataVersion >= 0 &&
                                      index.dataVersion == index.stampSeenAt && followOtherProgram(index) &&
                                      index.stampSeenAt == version;
            if (!latenessOnly)
                index.stampVersion = ++g_stamps;
            index.stampSeenAt = version;
        }
        return FileStamp{static_cast<quint64>(index.id.device), static_cast<quint64>(index.id.inode),
                         index.stampVersion};
    } catch (const DbError&) {
        forgetIndex(path);
        return std::nullopt;
    }
}

std::optional<WriteMark> writeMark(const QString& path) {
    if (isServerAddress(path))
        return std::nullopt;
    QMutexLocker lock(&g_mutex);
    try {
        FileIndex& index = indexFor(path);
        return WriteMark{stampOf(index), index.serial, index.generation};
    } catch (const DbError&) {
        forgetIndex(path);
        return std::nullopt;
    }
}

std::optional<std::vector<qint64>> rowsWrittenSince(const QString& path, const WriteMark& mark) {
    if (isServerAddress(path))
        return std::nullopt;
    QMutexLocker lock(&g_mutex);
    try {
        FileIndex& index = indexFor(path);
        if (index.serial != mark.index || index.untrackedUntil > mark.writes ||
            !(stampOf(index) == mark.stamp))
            return std::nullopt;
        std::vector<qint64> rows;
        for (const auto& [generation, rowid] : index.written) {
            if (generation > mark.writes)
                rows.push_back(rowid);
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        return rows;
    } catch (const DbError&) {
        forgetIndex(path);
        return std::nullopt;
    }
}

void clearLatenessIndexes() {
    QMutexLocker lock(&g_mutex);
    g_indexes.clear();
}

} // namespace tardel::data
