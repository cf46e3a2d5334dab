/*
 * Converts a lateness between hours and minutes, one total in minutes, the text for the duration
 * field and the form shown to people. durationMinutes yields totals from 0 to 1439, the range
 * durationFieldText needs for a valid time of day, and storedDurationMinutes takes such a total
 * back out of a stored value.
 */
#include "duration.h"

#include "data/field_types.h"

#include <QDateTime>

namespace tardel::dates {

std::optional<int> durationMinutes(int hours, int minutes) {
    if (hours < 0 || minutes < 0)
        return std::nullopt;
    const int total = hours * 60 + minutes;
    if (total >= kMinutesPerDay)
        return std::nullopt;
    return total;
}

QString durationFieldText(int totalMinutes) {
    const QTime time(totalMinutes / 60, totalMinutes % 60, 0);
    return time.toString(QStringLiteral("H:mm:ss")) +
           QDate(1900, 1, 1).toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<int> storedDurationMinutes(const QVariant& stored) {
    if (!stored.isValid() || stored.isNull())
        return std::nullopt;
    std::optional<QDateTime> value;
    if (stored.typeId() == QMetaType::QDateTime)
        value = stored.toDateTime();
    else if (stored.typeId() == QMetaType::QString)
        value = data::parseDateTimeText(stored.toString());
    // A variant of any other type never fills value, so it ends here along with text that could
    // not be read.
    if (!value || !value->isValid())
        return std::nullopt;
    // Formatted by the pattern "H:M " and read back as a time: hours and
    // minutes of the time of day, nothing else.
    const QTime t = value->time();
    return t.hour() * 60 + t.minute();
}

QString hoursMinutesText(qint64 totalMinutes) {
    const bool negative = totalMinutes < 0;
    // The sign comes off first because / and % would both give negative parts: -65 splits into 1
    // and 5, then gets a single minus in front.
    const qint64 m = negative ? -totalMinutes : totalMinutes;
    return (negative ? QStringLiteral("-") : QString()) + QString::number(m / 60) + u':' +
           QStringLiteral("%1").arg(m % 60, 2, 10, QChar(u'0'));
}

} // namespace tardel::dates
