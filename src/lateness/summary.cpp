#include "summary.h"

#include "chart_figures.h"
#include "data/database.h"
#include "data/date_index.h"
#include "data/sql_texts.h"
#include "dates/duration.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <array>
#include <cmath>

namespace tardel::lateness {

namespace {

constexpr size_t kFields = kLatenessFieldNames.size();
// Up to this many students, the server is asked for their rows only.
constexpr size_t kAskedByNumber = 1000;
// Positions in kLatenessFieldNames.
enum Field { Year, Month, Day, Week, Term, Type, Duration, Excuse, Reason };

// A date part as a whole number.
std::optional<int> wholeNumber(std::optional<double> d) {
    if (!d || std::trunc(*d) != *d || std::abs(*d) > 1e6)
        return std::nullopt;
    return static_cast<int>(*d);
}

// The row's date, if its three parts are whole numbers.
std::optional<HijriDay> rowDate(std::optional<double> year, std::optional<double> month,
                                std::optional<double> day) {
    const auto y = wholeNumber(year), m = wholeNumber(month), d = wholeNumber(day);
    if (!y || !m || !d)
        return std::nullopt;
    return HijriDay{*y, *m, *d};
}

// A student's figures as the rows come in.
struct Tally {
    lateness::TotalsCounter counter;
    std::optional<HijriDay> lastDate;
    void add(const lateness::RowFigures& figures, const std::optional<HijriDay>& date) {
        counter.add(figures);
        if (date && (!lastDate || *lastDate < *date))
            lastDate = date;
    }
};

// The fields a reading of st_takhir selects after its first columns, and
// each value converted as a Recordset converts it: the summary's one reading
// of a row, whether the rows are counted as they come or kept in memory.
class RowReading {
public:
    // first: how many columns the statement selects before the fields;
    // needed: which fields are read. A missing column leaves its cells
    // empty.
    template <class Needed> RowReading(data::Database& db, int first, Needed needed) {
        m_at.fill(-1);
        for (const auto& c : db.columns(QStringLiteral("st_takhir"))) {
            for (size_t f = 0; f < kFields; ++f) {
                if (needed(f) && m_at[f] < 0 &&
                    c.name.compare(kLatenessFieldNames[f], Qt::CaseInsensitive) == 0) {
                    m_at[f] = first + static_cast<int>(m_fields.size());
                    m_kinds[f] = c.kind;
                    m_fields << db.scanned(c);
                }
            }
        }
    }

    // The fields' columns as the statement selects them, in table order.
    const QStringList& fields() const { return m_fields; }

    QVariant valueOf(const data::ScanRow& row, size_t f) const {
        return m_at[f] < 0 ? QVariant() : data::fromStorage(m_kinds[f], row.value(m_at[f]));
    }
    std::optional<double> numberOf(const data::ScanRow& row, size_t f) const {
        return m_at[f] < 0 ? std::nullopt : row.number(m_at[f], m_kinds[f]);
    }
    std::optional<HijriDay> dateOf(const data::ScanRow& row) const {
        return rowDate(numberOf(row, Year), numberOf(row, Month), numberOf(row, Day));
    }
    // Durations are stored as a handful of date-and-time texts: each text is
    // read once.
    std::optional<int> minutesOf(const data::ScanRow& row) {
        if (m_at[Duration] < 0 || !row.isText(m_at[Duration]))
            return dates::storedDurationMinutes(valueOf(row, Duration));
        const QByteArray text = row.textBytes(m_at[Duration]);
        auto known = m_minutesOfText.constFind(text);
        if (known == m_minutesOfText.constEnd()) {
            // The key is copied first: reading the value again as UTF-16
            // frees the engine's UTF-8 text that `text` points into.
            const QByteArray key(text.constData(), text.size());
            known = m_minutesOfText.insert(key, dates::storedDurationMinutes(valueOf(row, Duration)));
        }
        return *known;
    }
    lateness::RowFigures figuresOf(const data::ScanRow& row) {
        return {minutesOf(row), lateness::excuseOfNumber(numberOf(row, Excuse))};
    }

private:
    std::array<int, kFields> m_at;
    std::array<data::ColumnKind, kFields> m_kinds{};
    QStringList m_fields;
    QHash<QByteArray, std::optional<int>> m_minutesOfText;
};

// The result's positions by student number, looked up with the engine's own
// bytes (QByteArray::fromRawData copies nothing); Qt's hash tables need no
// division per lookup.
QHash<QByteArray, std::vector<int>> positionsByNumber(const std::vector<StudentSummary>& result) {
    QHash<QByteArray, std::vector<int>> byNumber;
    for (int i = 0; i < static_cast<int>(result.size()); ++i)
        byNumber[result[i].student.number.toUtf8()].push_back(i);
    return byNumber;
}

// Every row of the period in one pass over the table, reading only the
// columns the cells come from. A row goes to the students whose number
// equals the row's number stored as text, as "numberh=?" finds them.
void scanWholeTable(data::Database& db, std::vector<StudentSummary>& result, std::vector<Tally>& tallies,
                    const Period& period, WithRows withRows, ChartTally* charts) {
    if (result.empty())
        return; // no student, no row of theirs to read
    const QHash<QByteArray, std::vector<int>> byNumber = positionsByNumber(result);

    // Without the cells, only what the figures and the dates need is read.
    RowReading reading(db, 1, [withRows, charts](size_t f) {
        return withRows == WithRows::Yes || f == Year || f == Month || f == Day || f == Duration ||
               f == Excuse || (charts && f == Week);
    });
    // The server finds a selection's rows by its index on numberh; a file
    // is read whole faster than asked for a list of students.
    QStringList students;
    if (db.asksByStudentNumber() && result.size() <= kAskedByNumber) {
        for (const StudentSummary& s : result)
            students << s.student.number;
    }
    const data::SqlText sql = data::latenessRowsQuery(
        QStringList{QStringLiteral("numberh")} + reading.fields(), period.termFilter(), students);

    db.scan(sql, [&](const data::ScanRow& row) {
        if (!row.isText(0))
            return;
        const auto found = byNumber.constFind(row.textBytes(0));
        if (found == byNumber.constEnd())
            return;
        const std::optional<HijriDay> date = reading.dateOf(row);
        if (!period.contains(date))
            return;
        if (withRows == WithRows::Yes) {
            const auto valueOf = [&](size_t f) { return reading.valueOf(row, f); };
            const lateness::ReportRow cells = lateness::reportRowOf(
                {valueOf(Year), valueOf(Month), valueOf(Day), valueOf(Week), valueOf(Term), valueOf(Type),
                 valueOf(Duration), valueOf(Excuse), valueOf(Reason)});
            for (int i : *found) {
                tallies[i].add(cells.figures, date);
                result[i].rows.push_back(cells);
                if (charts)
                    charts->add(date, weekNumberOf(reading.numberOf(row, Week)), cells.figures);
            }
            return;
        }
        const lateness::RowFigures figures = reading.figuresOf(row);
        for (int i : *found)
            tallies[i].add(figures, date);
        if (charts) {
            const auto week = weekNumberOf(reading.numberOf(row, Week));
            for (size_t n = 0; n < found->size(); ++n)
                charts->add(date, week, figures);
        }
    });
}

// A row's figures as the summary counts them, kept in memory.
struct KeptRow {
    enum Has : quint8 { Date = 1, Minutes = 2, Week = 4, FirstTerm = 8, SecondTerm = 16 };
    qint64 rowid = 0;
    int student = -1; // position in KeptFigures::numbers; -1: the row was deleted
    HijriDay date;
    int minutes = 0;
    int week = 0;
    lateness::Excuse excuse = lateness::Excuse::Neither;
    quint8 has = 0;
};

// The figures of every row of one school file whose student number is
// stored as text, in rowid order, as the file was at the mark, with this
// program's own writes since then followed by reading their rows again. They
// serve a large summary (a grade, the whole school) while the file changes
// only through this program's lateness writes; anything else, and they are
// read again. A summary of fewer students (the level signs of a section)
// reads the table instead, so that memory holds no figures until a grade's
// or the school's summary is asked for.
struct KeptFigures {
    QString path;
    data::WriteMark mark;
    std::unique_ptr<RowReading> reading;
    std::vector<QByteArray> numbers; // each student number once, as the engine's UTF-8
    QHash<QByteArray, int> positions;
    std::vector<KeptRow> rows;
    size_t deleted = 0; // rows kept as deleted

    std::optional<KeptRow> rowOf(const data::ScanRow& row) {
        if (!row.isText(0))
            return std::nullopt; // "numberh=?" with a text finds text only
        const QByteArray bytes = row.textBytes(0);
        auto position = positions.constFind(bytes);
        if (position == positions.constEnd()) {
            const QByteArray number(bytes.constData(), bytes.size());
            position = positions.insert(number, static_cast<int>(numbers.size()));
            numbers.push_back(number);
        }
        KeptRow kept;
        kept.rowid = row.integer(1);
        kept.student = *position;
        if (row.isNumber(2) && row.integer(2) == 1)
            kept.has |= KeptRow::FirstTerm;
        if (row.isNumber(3) && row.integer(3) == 1)
            kept.has |= KeptRow::SecondTerm;
        if (const auto date = reading->dateOf(row)) {
            kept.date = *date;
            kept.has |= KeptRow::Date;
        }
        const lateness::RowFigures figures = reading->figuresOf(row);
        if (figures.minutes) {
            kept.minutes = *figures.minutes;
            kept.has |= KeptRow::Minutes;
        }
        kept.excuse = figures.excuse;
        if (const auto week = weekNumberOf(reading->numberOf(row, Week))) {
            kept.week = *week;
            kept.has |= KeptRow::Week;
        }
        return kept;
    }
};

constexpr int kKeptRowColumns = 4; // numberh, rowid, term=1, term=2
// From this many students a summary keeps the figures in memory.
constexpr size_t kKeptFrom = 100;

QMutex g_keptMutex;
std::unique_ptr<KeptFigures>& keptFigures() {
    static std::unique_ptr<KeptFigures> kept; // of one school file at a time
    return kept;
}

bool byRowId(const KeptRow& a, const KeptRow& b) {
    return a.rowid < b.rowid;
}

// The whole table read into figures.
std::unique_ptr<KeptFigures> readKeptFigures(data::Database& db, const data::WriteMark& mark) {
    auto kept = std::make_unique<KeptFigures>();
    kept->path = db.path();
    kept->mark = mark;
    kept->reading = std::make_unique<RowReading>(db, kKeptRowColumns, [](size_t f) {
        return f == Year || f == Month || f == Day || f == Week || f == Duration || f == Excuse;
    });
    db.scan(data::latenessRowsWithTermsQuery(kept->reading->fields(), std::nullopt),
            [&kept](const data::ScanRow& row) {
                if (auto figures = kept->rowOf(row))
                    kept->rows.push_back(*figures);
            });
    if (!std::is_sorted(kept->rows.begin(), kept->rows.end(), byRowId))
        std::sort(kept->rows.begin(), kept->rows.end(), byRowId);
    return kept;
}

// Reads again the rows this program wrote since the figures' mark, when
// nothing else wrote to the file meanwhile; false otherwise.
bool followOwnWrites(data::Database& db, KeptFigures& kept, const data::WriteMark& now) {
    const auto written = data::rowsWrittenSince(db.path(), kept.mark);
    if (!written)
        return false;
    if (!written->empty()) {
        std::vector<KeptRow> fresh;
        db.scan(data::latenessRowsWithTermsQuery(kept.reading->fields(), *written),
                [&kept, &fresh](const data::ScanRow& row) {
                    if (auto figures = kept.rowOf(row))
                        fresh.push_back(*figures);
                });
        std::sort(fresh.begin(), fresh.end(), byRowId);
        for (qint64 rowid : *written) {
            KeptRow key;
            key.rowid = rowid;
            const auto now = std::lower_bound(fresh.begin(), fresh.end(), key, byRowId);
            const bool stored = now != fresh.end() && now->rowid == rowid;
            const auto at = std::lower_bound(kept.rows.begin(), kept.rows.end(), key, byRowId);
            if (at == kept.rows.end() || at->rowid != rowid) {
                if (stored)
                    kept.rows.insert(at, *now);
                continue;
            }
            if (at->student < 0 && stored)
                --kept.deleted;
            else if (at->student >= 0 && !stored)
                ++kept.deleted;
            if (stored)
                *at = *now;
            else
                at->student = -1;
        }
        if (kept.deleted > kept.rows.size() / 4) {
            std::erase_if(kept.rows, [](const KeptRow& r) { return r.student < 0; });
            kept.deleted = 0;
        }
    }
    kept.mark = now;
    return true;
}

// The summary from the figures kept in memory, read or brought up to date
// first. False when they cannot serve this file (the caller reads the
// table).
bool summarizeFromKeptFigures(data::Database& db, std::vector<StudentSummary>& result,
                              std::vector<Tally>& tallies, const Period& period, ChartTally* charts) {
    if (!db.countsChanges() || result.size() < kKeptFrom ||
        !db.columnKind(QStringLiteral("st_takhir"), QStringLiteral("term")))
        return false;
    QMutexLocker lock(&g_keptMutex);
    std::unique_ptr<KeptFigures>& kept = keptFigures();
    // Marked before reading: a change made during the reading shows at the
    // next summary.
    const auto now = data::writeMark(db.path());
    if (!now)
        return false;
    if (!kept || kept->path != db.path() || !followOwnWrites(db, *kept, *now)) {
        kept.reset();
        kept = readKeptFigures(db, *now);
    }

    const QHash<QByteArray, std::vector<int>> byNumber = positionsByNumber(result);
    std::vector<const std::vector<int>*> targets(kept->numbers.size(), nullptr);
    for (size_t i = 0; i < kept->numbers.size(); ++i) {
        const auto found = byNumber.constFind(kept->numbers[i]);
        if (found != byNumber.constEnd())
            targets[i] = &*found;
    }
    const quint8 term = period.termFilter() == 1   ? KeptRow::FirstTerm
                        : period.termFilter() == 2 ? KeptRow::SecondTerm
                                                   : 0;
    for (const KeptRow& row : kept->rows) {
        if (row.student < 0 || !targets[static_cast<size_t>(row.student)] || (row.has & term) != term)
            continue;
        const std::optional<HijriDay> date =
            row.has & KeptRow::Date ? std::optional<HijriDay>(row.date) : std::nullopt;
        if (!period.contains(date))
            continue;
        const lateness::RowFigures figures{
            row.has & KeptRow::Minutes ? std::optional<int>(row.minutes) : std::nullopt, row.excuse};
        const std::vector<int>& found = *targets[static_cast<size_t>(row.student)];
        for (int i : found)
            tallies[i].add(figures, date);
        if (charts) {
            const auto week = row.has & KeptRow::Week ? std::optional<int>(row.week) : std::nullopt;
            for (size_t n = 0; n < found.size(); ++n)
                charts->add(date, week, figures);
        }
    }
    return true;
}

// The summary from the server's totals per student, where every column the
// figures come from holds values of its declared kind: whole date parts, a
// number for the excuse. The server counts the rows per excuse value, and the
// minutes of the durations that are ordinary dates and times; any other
// duration comes back by its text, read as a scan reads it. False when the
// columns or the period ask for the rows themselves (the caller reads them).
bool summarizeByServerTotals(data::Database& db, std::vector<StudentSummary>& result,
                             std::vector<Tally>& tallies, const Period& period) {
    if (!db.totalsLatenessRows() || period.kind == Period::Kind::DateRange || result.empty())
        return false;
    const QString table = QStringLiteral("st_takhir");
    const auto kindOf = [&db, &table](size_t f) { return db.columnKind(table, kLatenessFieldNames[f]); };
    const auto whole = [&kindOf](size_t f) { return kindOf(f) == data::ColumnKind::Integer; };
    const auto excuse = kindOf(Excuse);
    if (!kindOf(Duration) || !whole(Year) || !whole(Month) || !whole(Day) ||
        (excuse != data::ColumnKind::Integer && excuse != data::ColumnKind::Real) ||
        (period.termFilter() != 0 && !kindOf(Term)))
        return false;

    RowReading reading(db, 1, [](size_t f) { return f == Duration; });
    const auto quoted = [&db](size_t f) { return db.quoted(kLatenessFieldNames[f]); };
    data::TotalsColumns columns;
    columns.duration = quoted(Duration);
    columns.durationScanned = reading.fields().value(0);
    columns.durationIsDateTime = kindOf(Duration) == data::ColumnKind::DateTime;
    columns.excuse = quoted(Excuse);
    columns.year = quoted(Year);
    columns.month = quoted(Month);
    columns.day = quoted(Day);
    QStringList students;
    if (result.size() <= kAskedByNumber) {
        for (const StudentSummary& s : result)
            students << s.student.number;
    }
    const QHash<QByteArray, std::vector<int>> byNumber = positionsByNumber(result);
    db.scan(data::latenessTotalsQuery(columns, period.termFilter(), students), [&](const data::ScanRow& row) {
        if (!row.isText(0))
            return;
        const auto found = byNumber.constFind(row.textBytes(0));
        if (found == byNumber.constEnd())
            return;
        const int rows = static_cast<int>(row.integer(3));
        qint64 minutes = row.integer(4);
        if (!row.value(1).isNull())
            minutes += reading.minutesOf(row).value_or(0) * rows;
        const lateness::Excuse excused = lateness::excuseOfNumber(row.number(2, *excuse));
        std::optional<HijriDay> last;
        if (!row.value(5).isNull()) {
            const auto parts = data::datePartsOfKey(row.integer(5));
            last =
                HijriDay{static_cast<int>(parts[0]), static_cast<int>(parts[1]), static_cast<int>(parts[2])};
        }
        for (int i : *found) {
            tallies[i].counter.addRows(rows, excused == lateness::Excuse::Accepted ? rows : 0,
                                       excused == lateness::Excuse::NotAccepted ? rows : 0, minutes,
                                       excused == lateness::Excuse::Accepted ? minutes : 0,
                                       excused == lateness::Excuse::NotAccepted ? minutes : 0);
            if (last && (!tallies[i].lastDate || *tallies[i].lastDate < *last))
                tallies[i].lastDate = last;
        }
    });
    return true;
}

// One student at a time, with the report window's own statement.
void askEachStudent(data::Database& db, std::vector<StudentSummary>& result, std::vector<Tally>& tallies,
                    const Period& period, WithRows withRows, ChartTally* charts) {
    for (size_t i = 0; i < result.size(); ++i) {
        data::Recordset rs = data::openStudentRows(db, result[i].student.number, period.termFilter());
        for (; !rs.eof(); rs.moveNext()) {
            const lateness::LatenessFields fields = lateness::latenessFieldsOf(rs);
            const std::optional<HijriDay> date =
                rowDate(data::valueNumberOf(fields.year), data::valueNumberOf(fields.month),
                        data::valueNumberOf(fields.day));
            if (!period.contains(date))
                continue;
            lateness::ReportRow cells = lateness::reportRowOf(fields);
            tallies[i].add(cells.figures, date);
            if (charts)
                charts->add(date, weekNumberOf(data::valueNumberOf(fields.week)), cells.figures);
            if (withRows == WithRows::Yes)
                result[i].rows.push_back(std::move(cells));
        }
    }
}

} // namespace

std::vector<StudentSummary> summarize(data::Database& db, const std::vector<Student>& students,
                                      const Period& period, const LevelSettings& levels, WithRows withRows,
                                      ChartTally* charts) {
    std::vector<StudentSummary> result;
    result.reserve(students.size());
    for (const Student& s : students)
        result.push_back({s, {}, std::nullopt, 0, {}});
    std::vector<Tally> tallies(students.size());

    // "numberh=?" with a text finds exactly the rows whose stored number is
    // that text when the column holds text.
    if (db.columnKind(QStringLiteral("st_takhir"), QStringLiteral("numberh")) == data::ColumnKind::Text) {
        const bool totalled =
            withRows == WithRows::No && (summarizeFromKeptFigures(db, result, tallies, period, charts) ||
                                         (!charts && summarizeByServerTotals(db, result, tallies, period)));
        if (!totalled)
            scanWholeTable(db, result, tallies, period, withRows, charts);
    } else
        askEachStudent(db, result, tallies, period, withRows, charts);

    for (size_t i = 0; i < result.size(); ++i) {
        result[i].totals = tallies[i].counter.totals();
        result[i].lastDate = tallies[i].lastDate;
        result[i].level = levelOf(result[i].totals.dayCountUnexcused, levels);
    }
    return result;
}

} // namespace tardel::lateness
