/*
 * Turns a term choice or two typed Hijri dates into a period, and tells which rows lie in it.
 * Typed dates pass through one parser, which hands back either a real calendar day or the message
 * to show, and the range builder forwards the first message it meets. Term periods carry no days
 * of their own; the span of a term is worked out separately from the week table.
 */
#include "period.h"

#include "data/numeric_text.h"

#include <QStringList>
#include <algorithm>

namespace tardel::lateness {

QString HijriDay::text() const {
    return QStringLiteral("%1/%2/%3").arg(year).arg(month).arg(day);
}

Period Period::ofTerm(int termFilter) {
    Period period;
    // A filter other than 1 or 2 becomes both terms, so 3 would come back from termFilter() as 0.
    period.kind = termFilter == 1 ? Kind::FirstTerm : termFilter == 2 ? Kind::SecondTerm : Kind::BothTerms;
    return period;
}

int Period::termFilter() const {
    switch (kind) {
    case Kind::FirstTerm:
        return 1;
    case Kind::SecondTerm:
        return 2;
    case Kind::BothTerms:
    // A date range names no term, so it lets both through; contains() does the narrowing by day.
    case Kind::DateRange:
        return 0;
    }
    return 0;
}

bool Period::contains(const std::optional<HijriDay>& date) const {
    if (kind != Kind::DateRange)
        return true;
    // The missing date is ruled out first, since the comparisons dereference it.
    return date && from <= *date && *date <= to;
}

QString Period::text() const {
    switch (kind) {
    case Kind::FirstTerm:
        return QStringLiteral("الفصل الدراسي الأول");
    case Kind::SecondTerm:
        return QStringLiteral("الفصل الدراسي الثاني");
    case Kind::BothTerms:
        return QStringLiteral("الفصلين الدراسيين");
    case Kind::DateRange:
        return QStringLiteral("المدة من %1 إلى %2 هـ").arg(from.text(), to.text());
    }
    return {};
}

std::optional<DaySpan> termSpan(const std::vector<dates::WeekRow>& weeks, int termFilter) {
    // A whole number from 1 to 100000, or nothing: "6" gives 6, while 0 and 1.5 are refused. The
    // range is tested before the cast because converting a double too large for int is undefined.
    const auto whole = [](const QVariant& v) -> std::optional<int> {
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        const double d = data::leadingNumber(v.toString());
        if (d < 1 || d > 100000 || d != static_cast<int>(d))
            return std::nullopt;
        return static_cast<int>(d);
    };
    std::optional<DaySpan> span;
    for (const dates::WeekRow& w : weeks) {
        const auto term = whole(w.termId);
        const auto sy = whole(w.startY), sm = whole(w.startM), sd = whole(w.startD);
        const auto ey = whole(w.endY), em = whole(w.endM), ed = whole(w.endD);
        // One unreadable part drops the week, and an unreadable term does so even when the filter
        // is 0 and the term is not compared.
        if (!term || !sy || !sm || !sd || !ey || !em || !ed || (termFilter != 0 && *term != termFilter))
            continue;
        const HijriDay first{*sy, *sm, *sd}, last{*ey, *em, *ed};
        // The first usable week seeds the span. Starting from a default 0/0/0 instead would win
        // every min() below.
        if (!span)
            span = DaySpan{first, last};
        span->first = std::min(span->first, first);
        span->last = std::max(span->last, last);
    }
    return span;
}

std::variant<HijriDay, QString> parseHijriDay(const QString& text, const QString& fieldName) {
    const QString plain = data::asciiDigits(text).trimmed();
    const QString notADate =
        QStringLiteral("%1 غير صحيح: اكتب التاريخ الهجري بالصيغة سنة/شهر/يوم، مثل 1448/6/1").arg(fieldName);
    // Empty parts are kept, so "1448//1" still has three and is refused by the number check, while
    // "1448/6" stops at the count.
    const QStringList parts = plain.split(u'/');
    if (parts.size() != 3)
        return notADate;
    int values[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || parts[i].trimmed().isEmpty())
            return notADate;
    }
    const HijriDay day{values[0], values[1], values[2]};
    // A day of the calendar: the calendar gives the same day back (day 30
    // of a 29-day month would carry into the next month).
    const auto date = dates::HijriCalendar::toDate(day.year, day.month, day.day);
    // The month and day limits and the missing date are tested before the date is dereferenced for
    // the round trip.
    if (day.month < 1 || day.month > 12 || day.day < 1 || day.day > 30 || !date ||
        !(dates::HijriCalendar::fromDate(*date) == dates::HijriDate{day.year, day.month, day.day}))
        return QStringLiteral("%1 (%2) ليس يوماً من أيام التقويم الهجري").arg(fieldName, day.text());
    return day;
}

std::variant<Period, QString> dateRangePeriod(const QString& fromText, const QString& toText) {
    const auto from = parseHijriDay(fromText, QStringLiteral("تاريخ البداية"));
    // The start is judged first, so when both texts are wrong only its message is returned.
    if (const QString* error = std::get_if<QString>(&from))
        return *error;
    const auto to = parseHijriDay(toText, QStringLiteral("تاريخ النهاية"));
    if (const QString* error = std::get_if<QString>(&to))
        return *error;
    Period period;
    period.kind = Period::Kind::DateRange;
    period.from = std::get<HijriDay>(from);
    period.to = std::get<HijriDay>(to);
    // Equal days pass and make a range of one day.
    if (period.to < period.from)
        return QStringLiteral("تاريخ النهاية (%1) يسبق تاريخ البداية (%2)")
            .arg(period.to.text(), period.from.text());
    return period;
}

} // namespace tardel::lateness
