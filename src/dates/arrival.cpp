/*
 * Reads typed clock text as a time and measures how far an arrival falls after the start, in hours
 * and minutes only, so seconds never count.
 */
#include "arrival.h"

#include "data/numeric_text.h"

#include <QRegularExpression>

namespace tardel::dates {

std::variant<int, QString> lateMinutes(const QTime& start, const QTime& arrival) {
    const int startMinute = start.hour() * 60 + start.minute();
    int minutes = arrival.hour() * 60 + arrival.minute() - startMinute;
    // Start 23:30 is minute 1410 and arrival 0:10 is minute 10: the difference of -1400 becomes 40
    // minutes late.
    if (minutes <= -12 * 60)
        minutes += 24 * 60; // after midnight
    if (minutes <= 0)
        return QStringLiteral("وقت الوصول %1 ليس بعد بداية الدوام %2؛ لا تأخر.")
            .arg(arrival.toString(QStringLiteral("H:mm")), start.toString(QStringLiteral("H:mm")));
    return minutes;
}

std::optional<QTime> parseClockTime(const QString& typed) {
    const QString text = data::asciiDigits(typed.trimmed());
    static const QRegularExpression withColon(QStringLiteral(R"(^(\d{1,2})[:.](\d{2})$)"));
    // The first group gives back a digit when it must: "725" splits into 7 and 25, "1230" into 12
    // and 30.
    static const QRegularExpression digitsOnly(QStringLiteral(R"(^(\d{1,2})(\d{2})$)"));
    QRegularExpressionMatch m = withColon.match(text);
    if (!m.hasMatch())
        m = digitsOnly.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QTime time(m.captured(1).toInt(), m.captured(2).toInt());
    // The patterns check digits only, so 7:75 is refused here.
    if (!time.isValid())
        return std::nullopt;
    return time;
}

} // namespace tardel::dates
