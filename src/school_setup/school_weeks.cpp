/*
 * Turns typed Hijri term starts and week references into checked values, and two terms into the
 * rows of the week table. Text is read through wholeNumber, and parseTermStart goes further,
 * asking for a real calendar day and a week count that has a name. termWeeks lays a term out as
 * pairs of QDate, which termsProblem compares and schoolWeeks turns back into Hijri dates.
 * schoolWeeks reports no problem itself, so termsProblem has to be asked first.
 */
#include "school_weeks.h"

#include "data/numeric_text.h"
#include "dates/weeks.h"
#include "schema.h"

namespace tardel::school_setup {

using dates::HijriCalendar;

namespace {

// Digits only once the outer spaces are gone, so "-3" and "1.5" give nothing. At most 6 digits
// keeps toInt inside the range of int.
std::optional<int> wholeNumber(const QString& text) {
    const QString plain = data::asciiDigits(text).trimmed();
    if (plain.isEmpty() || plain.size() > 6)
        return std::nullopt;
    for (const QChar c : plain)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return plain.toInt();
}

// Entry 0 of the name list is not a numbered week, so 21 names give 20.
int lastWeek() {
    return static_cast<int>(dates::weekNames().size()) - 1;
}

// The days of one term's weeks: first and last day of each.
std::vector<std::pair<QDate, QDate>> termWeeks(const TermStart& term) {
    std::vector<std::pair<QDate, QDate>> weeks;
    const auto first = HijriCalendar::toDate(term.firstDay.year, term.firstDay.month, term.firstDay.day);
    if (!first)
        return weeks;
    QDate start = *first;
    for (int k = 0; k < term.weeks; ++k) {
        // Qt counts Monday 1 ... Sunday 7; Thursday is 4.
        const int toThursday = (4 - start.dayOfWeek() + 7) % 7;
        const QDate end = start.addDays(toThursday);
        weeks.emplace_back(start, end);
        start = end.addDays(7 - 4); // the Sunday after
    }
    return weeks;
}

} // namespace

std::variant<TermStart, QString> parseTermStart(const QString& text, const QString& option) {
    const QString bad =
        QStringLiteral("بداية الفصل الدراسي (%1) تُكتب سنة/شهر/يوم هجرياً مع عدد الأسابيع إن شئت، مثل "
                       "1447/3/1:18، وليس «%2».")
            .arg(option, text);
    const QStringList parts = text.split(u':');
    if (parts.size() > 2)
        return bad;
    const auto day = parseHijriDay(parts[0]);
    if (!day)
        return bad;
    TermStart term;
    term.firstDay = *day;
    // parseHijriDay only proves three numbers, so 1447/13/1 gets this far and is refused here with
    // its own message.
    if (!isCalendarDay(term.firstDay))
        return QStringLiteral("التاريخ %1 (%2) ليس يوماً في التقويم الهجري (أم القرى).").arg(parts[0], option);
    // Without a ":weeks" part the term keeps the default count of TermStart.
    if (parts.size() == 2) {
        const auto weeks = wholeNumber(parts[1]);
        if (!weeks || *weeks < 1 || *weeks > lastWeek())
            return QStringLiteral("عدد أسابيع الفصل (%1) يكون من 1 إلى %2، وليس «%3».")
                .arg(option)
                .arg(lastWeek())
                .arg(parts[1]);
        term.weeks = *weeks;
    }
    return term;
}

std::optional<dates::HijriDate> parseHijriDay(const QString& text) {
    const QStringList date = text.split(u'/');
    if (date.size() != 3)
        return std::nullopt;
    const auto y = wholeNumber(date[0]), m = wholeNumber(date[1]), d = wholeNumber(date[2]);
    if (!y || !m || !d)
        return std::nullopt;
    return dates::HijriDate{*y, *m, *d};
}

bool isCalendarDay(const dates::HijriDate& date) {
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 30)
        return false;
    // The round trip catches day 30 of a 29-day month: if the conversion carries it into the next
    // month, the date that comes back differs.
    const auto day = HijriCalendar::toDate(date.year, date.month, date.day);
    return day && HijriCalendar::fromDate(*day) == date;
}

std::optional<std::pair<int, int>> parseTermWeek(const QString& text) {
    const QStringList parts = text.split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    const auto term = wholeNumber(parts[0]), week = wholeNumber(parts[1]);
    if (!term || !week || (*term != 1 && *term != 2) || *week < 1 || *week > lastWeek())
        return std::nullopt;
    return std::pair(*term, *week);
}

std::optional<QString> termsProblem(const TermStart& first, const TermStart& second) {
    const auto one = termWeeks(first);
    const auto two = termWeeks(second);
    // Must come before front() and back(), which need at least one week in each list.
    if (one.empty() || two.empty())
        return QStringLiteral("أول يوم في أحد الفصلين ليس في التقويم الهجري.");
    // Sharing a single day already counts as an overlap; the Friday after the last Thursday is the
    // earliest start accepted.
    if (two.front().first <= one.back().second)
        return QStringLiteral("يبدأ الفصل الدراسي الثاني (%1) قبل نهاية الأسبوع الأخير من الفصل الأول (%2).")
            .arg(HijriCalendar::labelText(second.firstDay),
                 HijriCalendar::labelText(HijriCalendar::fromDate(one.back().second)));
    return std::nullopt;
}

std::vector<schema::Week> schoolWeeks(const TermStart& first, const TermStart& second,
                                      const std::set<std::pair<int, int>>& skipped) {
    std::vector<schema::Week> rows;
    const TermStart* terms[2] = {&first, &second};
    for (int term = 1; term <= 2; ++term) {
        const auto weeks = termWeeks(*terms[term - 1]);
        for (int k = 0; k < static_cast<int>(weeks.size()); ++k) {
            if (skipped.contains({term, k + 1}))
                continue;
            const auto s = HijriCalendar::fromDate(weeks[k].first);
            const auto e = HijriCalendar::fromDate(weeks[k].second);
            // The values go in by position, week before term, while the keys of skipped are term
            // before week.
            rows.push_back({k + 1, term, s.year, s.month, s.day, e.year, e.month, e.day});
        }
    }
    return rows;
}

} // namespace tardel::school_setup
