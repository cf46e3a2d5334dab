/*
 * Turns one database row into the texts of a grid row, and adds finished rows up into the report's
 * totals. The adding up reads the cell texts and not the fields, so the duration must stay a plain
 * number of minutes and the excuse must stay one of the two shared constants.
 */
#include "report_rules.h"

#include "data/database.h"
#include "dates/duration.h"

#include <cmath>

namespace tardel::report {

namespace {
std::optional<QString> textOf(data::Recordset& rs, const char* name) {
    return data::readText(rs, QString::fromLatin1(name));
}
std::optional<double> numberOf(data::Recordset& rs, const char* name) {
    return data::readNumber(rs, QString::fromLatin1(name));
}
} // namespace

ReportRow readReportRow(data::Recordset& rs) {
    ReportRow row;
    // The slashes stand even when a part is empty: 1446, 3 and 10 give "1446/3/10", three empty
    // parts give "//".
    row.date = textOf(rs, "date1_y").value_or(QString()) + u'/' + textOf(rs, "date1_m").value_or(QString()) + u'/' +
               textOf(rs, "date1_d").value_or(QString());
    row.week = textOf(rs, "week_no").value_or(QString());
    row.term = textOf(rs, "term").value_or(QString());
    const auto type = numberOf(rs, "late_reson");
    if (type == 1.0)
        row.type = kTypeMorningExercises;
    else if (type == 2.0)
        row.type = kTypeClassPeriod;
    // The duration has its own try, so a DbError here empties this cell alone and the excuse and
    // reason below are still read.
    try {
        if (const auto minutes = dates::storedDurationMinutes(rs.field(QStringLiteral("almodah"))))
            row.duration = QString::number(*minutes);
    } catch (const data::DbError&) {
    }
    const auto excuse = numberOf(rs, "is_accept");
    if (excuse == 1.0)
        row.excuse = kExcuseYes;
    else if (excuse == 2.0)
        row.excuse = kExcuseNo;
    row.reason = textOf(rs, "alsabab").value_or(QString());
    return row;
}

// A row with an empty excuse counts in the overall figures only. Rows of 10 minutes excused, 20
// unexcused and 5 with no excuse cell give 3 days, 1 and 1, and 35 minutes, 10 and 20.
ReportTotals totalsOf(const std::vector<ReportRow>& rows) {
    int excused = 0, unexcused = 0;
    qint64 all = 0, allExcused = 0, allUnexcused = 0;
    for (const ReportRow& r : rows) {
        const qint64 minutes = r.duration.toLongLong(); // an empty cell is 0
        all += minutes;
        if (r.excuse == kExcuseYes) {
            ++excused;
            allExcused += minutes;
        } else if (r.excuse == kExcuseNo) {
            ++unexcused;
            allUnexcused += minutes;
        }
    }
    // Filled by position in the order the struct declares its six texts; all are QString, so a
    // swapped pair would still compile.
    ReportTotals totals{QString::number(rows.size()),        QString::number(excused),
                        QString::number(unexcused),          dates::hoursMinutesText(all),
                        dates::hoursMinutesText(allExcused), dates::hoursMinutesText(allUnexcused)};
    totals.dayCount = static_cast<int>(rows.size());
    totals.dayCountExcused = excused;
    totals.dayCountUnexcused = unexcused;
    totals.minutes = all;
    totals.minutesExcused = allExcused;
    totals.minutesUnexcused = allUnexcused;
    return totals;
}

} // namespace tardel::report
