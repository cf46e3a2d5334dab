/*
 * Holds the display names of weeks and terms, and finds which stored week a date falls in.
 * lookupWeek builds each row's start and end from their Hijri parts, compares them as QDate values
 * and returns the row's week and term numbers. Stored values may be numbers or text, so they pass
 * through wholeNumber first.
 */
#include "weeks.h"

#include "data/numeric_text.h"
#include "hijri_calendar.h"

#include <cmath>

namespace tardel::dates {

const QStringList& weekNames() {
    // The dash at index 0 lets a week number serve directly as the index: week 1 is at 1, week 20
    // at 20.
    static const QStringList names = {
        QStringLiteral("-"),          QStringLiteral("الأول"),      QStringLiteral("الثاني"),
        QStringLiteral("الثالث"),     QStringLiteral("الرابع"),     QStringLiteral("الخامس"),
        QStringLiteral("السادس"),     QStringLiteral("السابع"),     QStringLiteral("الثامن"),
        QStringLiteral("التاسع"),     QStringLiteral("العاشر"),     QStringLiteral("الحادي عشر"),
        QStringLiteral("الثاني عشر"), QStringLiteral("الثالث عشر"), QStringLiteral("الرابع عشر"),
        QStringLiteral("الخامس عشر"), QStringLiteral("السادس عشر"), QStringLiteral("السابع  عشر"),
        QStringLiteral("الثامن عشر"), QStringLiteral("التاسع عشر"), QStringLiteral("العشرون"),
    };
    return names;
}

const QStringList& termNames() {
    // No placeholder here, unlike weekNames: the first term is at index 0.
    static const QStringList names = {QStringLiteral("الأول"), QStringLiteral("الثاني")};
    return names;
}

namespace {

// A whole number from a stored value: numbers as they are (rounded), text
// only when it holds a number.
std::optional<int> wholeNumber(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    bool ok = false;
    double d = 0;
    if (v.typeId() == QMetaType::QString)
        d = v.toString().trimmed().toDouble(&ok);
    else
        d = v.toDouble(&ok);
    // The bound keeps the cast below within the range of int, where a larger double would be
    // undefined behaviour.
    if (!ok || !std::isfinite(d) || std::fabs(d) > 1e9)
        return std::nullopt;
    // Halves round to even under the default rounding mode: 2.5 gives 2, 3.5 gives 4.
    return static_cast<int>(std::nearbyint(d));
}

std::optional<QDate> dateOf(const QVariant& y, const QVariant& m, const QVariant& d) {
    const auto year = wholeNumber(y);
    const auto month = wholeNumber(m);
    const auto day = wholeNumber(d);
    if (!year || !month || !day)
        return std::nullopt;
    return HijriCalendar::toDate(*year, *month, *day);
}

} // namespace

std::optional<WeekMatch> lookupWeek(const std::vector<WeekRow>& rows, const QDate& date) {
    std::optional<WeekMatch> found;
    for (const WeekRow& row : rows) {
        const auto start = dateOf(row.startY, row.startM, row.startD);
        const auto end = dateOf(row.endY, row.endM, row.endD);
        // Both end days belong to the week. A row with an unreadable date is passed over and does
        // not stop the search.
        if (!start || !end || date < *start || date > *end)
            continue;
        // term_id is read as text and then taken for its number.
        std::optional<int> term;
        // A blank term leaves term empty, so the caller can tell it from a term numbered 0.
        if (row.termId.isValid() && !row.termId.isNull() && !row.termId.toString().trimmed().isEmpty())
            term = static_cast<int>(data::leadingNumber(row.termId.toString()));
        // The loop runs on after a match, so where weeks overlap the last matching row wins and
        // row order matters. An unreadable id still counts as a match, with no week number in it.
        found = WeekMatch{wholeNumber(row.id), term};
    }
    return found;
}

} // namespace tardel::dates
