/*
 * Formats percentages and checks the parts of a typed date. recordingDateError refuses a blank
 * part, then hands all three to dateRangeErrors and reports its first finding; dateRangeErrors
 * alone lets empty parts pass.
 */
#include "day_rules.h"

#include "data/numeric_text.h"

namespace tardel::lateness {

namespace {
bool outside(const QString& text, int low, int high) {
    const double n = data::leadingNumber(text);
    return n < low || n > high;
}
} // namespace

QString percentText(int late, int total) {
    if (total <= 0)
        return QStringLiteral("0  %");
    // Thousandths of a percent, exactly: late * 100000 / total, ties to even.
    const qint64 num = qint64(late) * 100000;
    qint64 q = num / total;
    // Comparing twice the remainder with the total finds the half without floating point. 1 of 64
    // is 1562.5: q is even and stays, giving 1.562. 3 of 64 is 4687.5: q is odd and rises, giving
    // 4.688.
    const qint64 twiceRest = 2 * (num % total);
    if (twiceRest > total || (twiceRest == total && (q % 2) != 0))
        ++q;
    QString text = QString::number(q / 1000);
    qint64 frac = q % 1000;
    if (frac != 0) {
        // The padding holds the decimal place: 1062 has the rest 62, written 062, and shows 1.062,
        // not 1.62. Trailing zeros then go, so 1500 shows 1.5.
        QString digits = QStringLiteral("%1").arg(frac, 3, 10, QChar(u'0'));
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return text + QStringLiteral("  %");
}

std::vector<DateFieldError> dateRangeErrors(const QString& day, const QString& month, const QString& year) {
    std::vector<DateFieldError> errors;
    if (!day.isEmpty() && outside(day, 1, 30))
        errors.push_back({DateField::Day, kDayRangeMessage});
    if (!month.isEmpty() && outside(month, 1, 12))
        errors.push_back({DateField::Month, kMonthRangeMessage});
    if (!year.isEmpty() && outside(year, 1400, 1500))
        errors.push_back({DateField::Year, kYearRangeMessage});
    return errors;
}

std::optional<QString> recordingDateError(const QString& day, const QString& month, const QString& year) {
    const QString prefix = QStringLiteral("لم يُسجَّل شيء: ");
    // Trimming makes a field of spaces count as blank, which the isEmpty tests in dateRangeErrors
    // would not.
    if (day.trimmed().isEmpty())
        return prefix + QStringLiteral("حقل اليوم فارغ.");
    if (month.trimmed().isEmpty())
        return prefix + QStringLiteral("حقل الشهر فارغ.");
    if (year.trimmed().isEmpty())
        return prefix + QStringLiteral("حقل السنة فارغ.");
    const auto errors = dateRangeErrors(day, month, year);
    if (!errors.empty())
        return prefix + errors.front().message;
    return std::nullopt;
}

} // namespace tardel::lateness
