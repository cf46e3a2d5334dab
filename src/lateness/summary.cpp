#include "summary.h"

#include "chart_figures.h"
#include "data/database.h"
#include "data/date_index.h"
#include "data/sql_texts.h"
#include "dates/duration.h"

#include <QHash>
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

// Every row of the period in one pass over the table, reading only the
// columns the cells come from, each value converted as a Recordset converts
// it. A row goes to the students whose number equals the row's number
// stored as text, as "numberh=?" finds them.
void scanWholeTable(data::Database& db, std::vector<StudentSummary>& result, std::vector<Tally>& tallies,
                    const Period& period, WithRows withRows, ChartTally* charts) {
    if (result.empty())
        return; // no student, no row of theirs to read
    // Looked up with the engine's own bytes (QByteArray::fromRawData copies
    // nothing); Qt's hash tables need no division per lookup.
    QHash<QByteArray, std::vector<int>> byNumber;
    for (int i = 0; i < static_cast<int>(result.size()); ++i)
        byNumber[result[i].student.number.toUtf8()].push_back(i);

    // The columns there are, by name; a missing one leaves its cells empty.
    // Without the cells, only what the figures and the dates need is read.
    auto needed = [withRows, charts](size_t f) {
        return withRows == WithRows::Yes || f == Year || f == Month || f == Day || f == Duration ||
               f == Excuse || (charts && f == Week);
    };
    std::array<int, kFields> at;
    at.fill(-1);
    std::array<data::ColumnKind, kFields> kinds{};
    QStringList selected{QStringLiteral("numberh")};
    for (const auto& c : db.columns(QStringLiteral("st_takhir"))) {
        for (size_t f = 0; f < kFields; ++f) {
            if (needed(f) && at[f] < 0 && c.name.compare(kLatenessFieldNames[f], Qt::CaseInsensitive) == 0) {
                at[f] = static_cast<int>(selected.size());
                kinds[f] = c.kind;
                selected << db.scanned(c);
            }
        }
    }
    // The server finds a selection's rows by its index on numberh; a file
    // is read whole faster than asked for a list of students.
    QStringList students;
    if (db.asksByStudentNumber() && result.size() <= kAskedByNumber) {
        for (const StudentSummary& s : result)
            students << s.student.number;
    }
    const data::SqlText sql = data::latenessRowsQuery(selected, period.termFilter(), students);

    auto valueOf = [&](const data::ScanRow& row, size_t f) -> QVariant {
        return at[f] < 0 ? QVariant() : data::fromStorage(kinds[f], row.value(at[f]));
    };
    auto numberOf = [&](const data::ScanRow& row, size_t f) -> std::optional<double> {
        return at[f] < 0 ? std::nullopt : row.number(at[f], kinds[f]);
    };
    // Durations are stored as a handful of date-and-time texts: each text is
    // read once.
    QHash<QByteArray, std::optional<int>> minutesOfText;
    auto minutesOf = [&](const data::ScanRow& row) -> std::optional<int> {
        if (at[Duration] < 0 || !row.isText(at[Duration]))
            return dates::storedDurationMinutes(valueOf(row, Duration));
        const QByteArray text = row.textBytes(at[Duration]);
        auto known = minutesOfText.constFind(text);
        if (known == minutesOfText.constEnd()) {
            // The key is copied first: reading the value again as UTF-16
            // frees the engine's UTF-8 text that `text` points into.
            const QByteArray key(text.constData(), text.size());
            known = minutesOfText.insert(key, dates::storedDurationMinutes(valueOf(row, Duration)));
        }
        return *known;
    };

    db.scan(sql, [&](const data::ScanRow& row) {
        if (!row.isText(0))
            return;
        const auto found = byNumber.constFind(row.textBytes(0));
        if (found == byNumber.constEnd())
            return;
        const std::optional<HijriDay> date =
            rowDate(numberOf(row, Year), numberOf(row, Month), numberOf(row, Day));
        if (!period.contains(date))
            return;
        if (withRows == WithRows::Yes) {
            const lateness::ReportRow cells =
                lateness::reportRowOf({valueOf(row, Year), valueOf(row, Month), valueOf(row, Day),
                                       valueOf(row, Week), valueOf(row, Term), valueOf(row, Type),
                                       valueOf(row, Duration), valueOf(row, Excuse), valueOf(row, Reason)});
            for (int i : *found) {
                tallies[i].add(cells.figures, date);
                result[i].rows.push_back(cells);
                if (charts)
                    charts->add(date, weekNumberOf(numberOf(row, Week)), cells.figures);
            }
            return;
        }
        const lateness::RowFigures figures{minutesOf(row), lateness::excuseOfNumber(numberOf(row, Excuse))};
        for (int i : *found)
            tallies[i].add(figures, date);
        if (charts) {
            const auto week = weekNumberOf(numberOf(row, Week));
            for (size_t n = 0; n < found->size(); ++n)
                charts->add(date, week, figures);
        }
    });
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
    if (db.columnKind(QStringLiteral("st_takhir"), QStringLiteral("numberh")) == data::ColumnKind::Text)
        scanWholeTable(db, result, tallies, period, withRows, charts);
    else
        askEachStudent(db, result, tallies, period, withRows, charts);

    for (size_t i = 0; i < result.size(); ++i) {
        result[i].totals = tallies[i].counter.totals();
        result[i].lastDate = tallies[i].lastDate;
        result[i].level = levelOf(result[i].totals.dayCountUnexcused, levels);
    }
    return result;
}

} // namespace tardel::lateness
