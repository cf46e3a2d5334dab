/*
 * Turns the stored fields of a lateness row into the report's cells, figures and codes, then adds
 * up or orders such rows. A recordset's current row passes through latenessFieldsOf to
 * reportRowOf, which keeps the texts beside the numbers they came from. Totals are summed from the
 * figures, not from the cell texts, whereas the date order is read back from the date cell. The
 * running sums live in a TotalsCounter, fed row by row or with sums counted elsewhere.
 */
#include "report_rules.h"

#include "data/database.h"
#include "data/lateness_writes.h"
#include "dates/duration.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace tardel::lateness {

namespace {
QString textOf(const QVariant& v) {
    return data::valueTextOf(v).value_or(QString());
}
} // namespace

Excuse excuseOf(const QVariant& excuse) {
    return excuseOfNumber(data::valueNumberOf(excuse));
}

Excuse excuseOfNumber(std::optional<double> accepted) {
    // An empty optional equals no number, so an unreadable value ends as Neither, just as 0, 3 or
    // 1.5 does.
    if (accepted == 1.0)
        return Excuse::Accepted;
    if (accepted == 2.0)
        return Excuse::NotAccepted;
    return Excuse::Neither;
}

RowFigures figuresOf(const QVariant& duration, const QVariant& excuse) {
    return {dates::storedDurationMinutes(duration), excuseOf(excuse)};
}

ReportRow reportRowOf(const LatenessFields& f) {
    ReportRow row;
    // Both slashes are written even when a part is empty (a missing month gives "1448//1"), so
    // dateOrder finds each part in its place.
    row.date = textOf(f.year) + u'/' + textOf(f.month) + u'/' + textOf(f.day);
    row.week = textOf(f.week);
    row.term = textOf(f.term);
    const auto type = data::valueNumberOf(f.type);
    if (type == 1.0) {
        row.type = kTypeMorningExercises;
        row.codes.lateType = 1;
    } else if (type == 2.0) {
        row.type = kTypeClassPeriod;
        row.codes.lateType = 2;
    }
    row.figures = figuresOf(f.duration, f.excuse);
    // A duration of 0 minutes shows "0"; only an unreadable one leaves the cell empty.
    if (row.figures.minutes)
        row.duration = QString::number(*row.figures.minutes);
    if (row.figures.excuse == Excuse::Accepted) {
        row.excuse = kExcuseYes;
        row.codes.excuse = 1;
    } else if (row.figures.excuse == Excuse::NotAccepted) {
        row.excuse = kExcuseNo;
        row.codes.excuse = 2;
    }
    // The bound comes before the cast because converting a double outside int's range is
    // undefined. A week of 3.0 gives 3; 3.5 leaves weekNo unset though the cell still shows its
    // text.
    if (const auto week = data::valueNumberOf(f.week);
        week && *week == std::trunc(*week) && std::abs(*week) < 1e9)
        row.codes.weekNo = static_cast<int>(*week);
    // A term such as 1.5 is taken as its whole part, as the term box shows it.
    if (const auto term = data::valueNumberOf(f.term); term && std::abs(*term) < 1e9)
        row.codes.term = static_cast<int>(*term);
    row.reason = textOf(f.reason);
    return row;
}

data::LatenessCorrection correctionOf(const ReportRow& row) {
    data::LatenessCorrection c;
    c.lateType = row.codes.lateType;
    c.excuse = row.codes.excuse;
    c.reason = row.reason;
    c.weekNo = row.codes.weekNo;
    c.term = row.codes.term;
    return c;
}

LatenessFields latenessFieldsOf(data::Recordset& rs) {
    std::array<QVariant, kLatenessFieldNames.size()> v;
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = data::fieldIfAny(rs, kLatenessFieldNames[i]).value_or(QVariant());
    // Filled by position: kLatenessFieldNames and the members of LatenessFields must keep the same
    // order, and since all are QVariant the compiler would not notice a swap.
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
}

ReportRow readReportRow(data::Recordset& rs) {
    return reportRowOf(latenessFieldsOf(rs));
}

void TotalsCounter::add(const RowFigures& row) {
    const qint64 minutes = row.minutes.value_or(0);
    ++m_rows;
    m_all += minutes;
    if (row.excuse == Excuse::Accepted) {
        ++m_excused;
        m_allExcused += minutes;
    } else if (row.excuse == Excuse::NotAccepted) {
        ++m_unexcused;
        m_allUnexcused += minutes;
    }
}

// Nothing is derived here, so rows must already include the excused and unexcused ones: 5, 2 and 2
// means one row with neither.
void TotalsCounter::addRows(int rows, int excused, int unexcused, qint64 minutes, qint64 minutesExcused,
                            qint64 minutesUnexcused) {
    m_rows += rows;
    m_excused += excused;
    m_unexcused += unexcused;
    m_all += minutes;
    m_allExcused += minutesExcused;
    m_allUnexcused += minutesUnexcused;
}

ReportTotals TotalsCounter::totals() const {
    ReportTotals totals{QString::number(m_rows),
                        QString::number(m_excused),
                        QString::number(m_unexcused),
                        dates::hoursMinutesText(m_all),
                        dates::hoursMinutesText(m_allExcused),
                        dates::hoursMinutesText(m_allUnexcused)};
    totals.dayCount = m_rows;
    totals.dayCountExcused = m_excused;
    totals.dayCountUnexcused = m_unexcused;
    totals.minutes = m_all;
    totals.minutesExcused = m_allExcused;
    totals.minutesUnexcused = m_allUnexcused;
    return totals;
}

ReportTotals totalsOf(const std::vector<ReportRow>& rows) {
    TotalsCounter counter;
    for (const ReportRow& r : rows)
        counter.add(r.figures);
    return counter.totals();
}

std::vector<int> dateOrder(const std::vector<ReportRow>& rows) {
    const auto dayOf = [](const ReportRow& row) {
        const QStringList parts = row.date.split(u'/');
        // Compared as numbers, 1448/9/30 comes before 1448/10/1; as text it would come after.
        return std::array<int, 3>{parts.value(0).toInt(), parts.value(1).toInt(), parts.value(2).toInt()};
    };
    std::vector<std::array<int, 3>> days;
    days.reserve(rows.size());
    for (const ReportRow& row : rows)
        days.push_back(dayOf(row));
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions, not rows: days 3, 1, 2 of one month give {1, 2, 0}.
    std::stable_sort(order.begin(), order.end(), [&days](int a, int b) { return days[a] < days[b]; });
    return order;
}

void sortByDate(std::vector<ReportRow>& rows) {
    const std::vector<int> order = dateOrder(rows);
    std::vector<ReportRow> sorted;
    sorted.reserve(rows.size());
    // The order is complete before the first move, and each position occurs in it once, so no row
    // is read after being moved from.
    for (int i : order)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

} // namespace tardel::lateness
