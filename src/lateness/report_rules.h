#pragma once

#include <QString>
#include <QVariant>
#include <array>
#include <optional>
#include <vector>

namespace tardel::data {
class Recordset;
struct LatenessCorrection;
} // namespace tardel::data

// The report's cells and totals, free of widgets.
namespace tardel::lateness {

// What the totals count of a row: its duration in minutes (none when the
// stored value cannot be read) and whether its excuse was accepted
// (is_accept 1), not accepted (2) or neither.
enum class Excuse { Neither, Accepted, NotAccepted };
struct RowFigures {
    std::optional<int> minutes;
    Excuse excuse = Excuse::Neither;
};
RowFigures figuresOf(const QVariant& duration, const QVariant& excuse);
Excuse excuseOf(const QVariant& excuse);
Excuse excuseOfNumber(std::optional<double> isAccept);

// The stored codes behind a row's cells, as a correction starts from them:
// late_reson 1 or 2 (0 for anything else), is_accept 1 or 2 (0 for anything
// else), and the week and term when they hold whole numbers.
struct RowCodes {
    int lateType = 0;
    int excuse = 0;
    std::optional<int> weekNo;
    std::optional<int> term;
};

// The seven cells of one grid row, in the order they are filled, the
// figures the duration and excuse cells show, and the codes behind them.
struct ReportRow {
    QString date, week, term, type, duration, excuse, reason;
    RowFigures figures;
    RowCodes codes;
};

// The lateness types as cells show them (late_reson 1 and 2).
inline const QString kTypeMorningExercises = QStringLiteral("تأخر عن التمارين الصباحية");
inline const QString kTypeClassPeriod = QStringLiteral("تأخر عن الحصة الدراسية");

inline const QString kExcuseYes = QStringLiteral("نعم");
inline const QString kExcuseNo = QStringLiteral("لا");

// The fields of a lateness row the cells come from, as the data layer reads
// them (after fromStorage); a field that is missing is an invalid QVariant.
struct LatenessFields {
    QVariant year, month, day, week, term, type, duration, excuse, reason;
};
// The column names of those fields, in the order of LatenessFields.
inline const std::array<QString, 9> kLatenessFieldNames = {
    QStringLiteral("date1_y"), QStringLiteral("date1_m"),   QStringLiteral("date1_d"),
    QStringLiteral("week_no"), QStringLiteral("term"),      QStringLiteral("late_reson"),
    QStringLiteral("almodah"), QStringLiteral("is_accept"), QStringLiteral("alsabab")};

// The cells of one row. A field that is Null, missing or cannot be
// converted leaves its cell empty; the others are still filled. Every way
// of reading lateness rows comes through here.
ReportRow reportRowOf(const LatenessFields& fields);

// What a correction of the row starts from: its codes and its reason (the
// duration is the caller's, as the clerk sees it).
data::LatenessCorrection correctionOf(const ReportRow& row);

// The rows in the order of their dates (year, month, day as numbers), rows
// of the same date in the order given; a missing date part counts as 0.
// The report window keeps the stored order until the clerk asks for this one;
// paper is read by date.
void sortByDate(std::vector<ReportRow>& rows);
// The same order as places in rows: the first is the place of the earliest
// row, so that rows kept beside them can follow.
std::vector<int> dateOrder(const std::vector<ReportRow>& rows);

// The recordset's current row's fields.
LatenessFields latenessFieldsOf(data::Recordset& rs);

// The cells of the recordset's current row.
ReportRow readReportRow(data::Recordset& rs);

// The six totals: days all / with excuse / without, and hours:minutes all
// / with excuse / without. A duration that cannot be read counts 0 minutes;
// a row whose excuse is neither yes nor no counts only in the "all" figures.
struct ReportTotals {
    QString days, daysExcused, daysUnexcused;
    QString time, timeExcused, timeUnexcused;
    // The same figures as numbers: rows, and minutes.
    int dayCount = 0, dayCountExcused = 0, dayCountUnexcused = 0;
    qint64 minutes = 0, minutesExcused = 0, minutesUnexcused = 0;
};
class TotalsCounter {
public:
    void add(const RowFigures& row);
    // Rows counted elsewhere: how many, how many with an accepted excuse and
    // without, and their minutes (all, with, without).
    void addRows(int rows, int excused, int unexcused, qint64 minutes, qint64 minutesExcused,
                 qint64 minutesUnexcused);
    ReportTotals totals() const;

private:
    int m_rows = 0, m_excused = 0, m_unexcused = 0;
    qint64 m_all = 0, m_allExcused = 0, m_allUnexcused = 0;
};
ReportTotals totalsOf(const std::vector<ReportRow>& rows);

} // namespace tardel::lateness
