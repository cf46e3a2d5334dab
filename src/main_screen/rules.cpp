#include "rules.h"

#include "data/numeric_text.h"

namespace tardel::main_screen {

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
    const qint64 twiceRest = 2 * (num % total);
    if (twiceRest > total || (twiceRest == total && (q % 2) != 0))
        ++q;
    QString text = QString::number(q / 1000);
    qint64 frac = q % 1000;
    if (frac != 0) {
        QString digits = QStringLiteral("%1").arg(frac, 3, 10, QChar(u'0'));
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return text + QStringLiteral("  %");
}

CounterTexts counterTexts(int present, int late) {
    const int total = present + late;
    return {QString::number(total), QString::number(present), QString::number(late), percentText(late, total)};
}

QStringList dateRangeErrors(const QString& day, const QString& month, const QString& year) {
    QStringList errors;
    if (!day.isEmpty() && outside(day, 1, 30))
        errors << kDayRangeMessage;
    if (!month.isEmpty() && outside(month, 1, 12))
        errors << kMonthRangeMessage;
    if (!year.isEmpty() && outside(year, 1400, 1500))
        errors << kYearRangeMessage;
    return errors;
}

std::optional<QString> recordingDateError(const QString& day, const QString& month, const QString& year) {
    const QString prefix = QStringLiteral("لم يُسجَّل شيء: ");
    if (day.trimmed().isEmpty())
        return prefix + QStringLiteral("حقل اليوم فارغ.");
    if (month.trimmed().isEmpty())
        return prefix + QStringLiteral("حقل الشهر فارغ.");
    if (year.trimmed().isEmpty())
        return prefix + QStringLiteral("حقل السنة فارغ.");
    const QStringList errors = dateRangeErrors(day, month, year);
    if (!errors.isEmpty())
        return prefix + errors.first();
    return std::nullopt;
}

QString alreadyLateMessage(const QStringList& names, bool othersRecorded) {
    return QStringLiteral("سُجِّل تأخر هؤلاء في هذا التاريخ من قبل (ربما في برنامج آخر)، فلم يُسجَّل لهم تأخر ثانٍ:\n") +
           names.join(u'\n') +
           (othersRecorded ? QStringLiteral("\nسُجِّل تأخر الباقين.") : QString()) +
           QStringLiteral("\nتعرض القائمتان الآن ما هو محفوظ.");
}

} // namespace tardel::main_screen
