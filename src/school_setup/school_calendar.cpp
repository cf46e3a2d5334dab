/*
 * Turns the rows of a school's week table into typed weeks, lets callers edit them as a plain
 * vector, and writes the result back. The editing functions work in memory and check little, so a
 * list may be invalid while it is being changed; weeksProblem judges it as a whole, and saving
 * refuses a list that fails. A caller keeps the list it first read and passes it back with the
 * edited one, because saving compares it with the table before writing. The overloads taking a
 * location open the database, call the ones taking an open database, and turn its errors into
 * SetupError.
 */
#include "school_calendar.h"

#include "data/database.h"
#include "data/school_files.h"
#include "data/sql_texts.h"
#include "dates/weeks.h"
#include "lateness/schools.h"
#include "school_weeks.h"
#include "setup_error.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tardel::school_setup {

using dates::HijriCalendar;
using dates::HijriDate;

namespace {

// The names are indexed by week number itself, entry 0 being no week, so the highest number is the
// size less one. Term names are indexed from term - 1 instead.
int lastWeek() {
    return static_cast<int>(dates::weekNames().size()) - 1;
}

// Every part of a week is in the key, so weeks that tie are equal and two lists with the same
// weeks sort to the same sequence whatever order they came in. The comparison in saveSchoolWeeks
// relies on this.
auto orderKey(const SchoolWeek& w) {
    return std::tuple(w.term, w.number, w.first.year, w.first.month, w.first.day, w.last.year, w.last.month,
                      w.last.day);
}

// A day of the calendar as a day count, or nothing.
std::optional<QDate> dayOf(const HijriDate& date) {
    if (!isCalendarDay(date))
        return std::nullopt;
    return HijriCalendar::toDate(date.year, date.month, date.day);
}

QString span(const SchoolWeek& w) {
    return QStringLiteral("%1–%2").arg(HijriCalendar::labelText(w.first), HijriCalendar::labelText(w.last));
}

// A stored part as the lookup takes it: a whole number, or 0 for Null, text
// or anything else that is none.
int storedNumber(const QVariant& value) {
    // The limit keeps the cast to int within range: 1500000 reads as 0. Rounding keeps a double
    // just under a whole number, such as 2.9999999, from being cut to 2.
    const auto number = data::valueNumberOf(value);
    if (!number || std::fabs(*number) > 1e6)
        return 0;
    return static_cast<int>(std::nearbyint(*number));
}

// A week together with the key of its row, so that saving can address that very row even when two
// rows hold the same term and number.
struct StoredWeek {
    QVariant key;
    SchoolWeek week;
};

std::vector<StoredWeek> readStoredWeeks(data::Database& db) {
    std::vector<StoredWeek> rows;
    // The columns are read by position: the row key, term, number, then year, month and day of the
    // first day and of the last. A change to the query's column order must be made here too.
    for (const QVariantList& row : db.queryRows(data::weekRowsQuery(db.rowKey()))) {
        StoredWeek stored;
        stored.key = db.rowKeyValue(row.value(0).toLongLong());
        stored.week.term = storedNumber(row.value(1));
        stored.week.number = storedNumber(row.value(2));
        stored.week.first = {storedNumber(row.value(3)), storedNumber(row.value(4)),
                             storedNumber(row.value(5))};
        stored.week.last = {storedNumber(row.value(6)), storedNumber(row.value(7)),
                            storedNumber(row.value(8))};
        rows.push_back(std::move(stored));
    }
    return rows;
}

data::WeekCodeRow codeRow(const SchoolWeek& w) {
    return {w.term,      w.number,    w.first.year, w.first.month,
            w.first.day, w.last.year, w.last.month, w.last.day};
}

std::vector<SchoolWeek> sorted(std::vector<SchoolWeek> weeks) {
    sortWeeks(weeks);
    return weeks;
}

} // namespace

// Must accept any numbers, since weeksProblem builds the title before it has checked the term and
// week.
QString weekTitle(int term, int number) {
    const QString week =
        number >= 1 && number <= lastWeek() ? dates::weekNames().value(number) : QString::number(number);
    const QString termName = term >= 1 && term <= static_cast<int>(dates::termNames().size())
                                 ? dates::termNames().value(term - 1)
                                 : QString::number(term);
    return QStringLiteral("الأسبوع %1 من الفصل الدراسي %2").arg(week.simplified(), termName);
}

void sortWeeks(std::vector<SchoolWeek>& weeks) {
    std::stable_sort(weeks.begin(), weeks.end(),
                     [](const SchoolWeek& a, const SchoolWeek& b) { return orderKey(a) < orderKey(b); });
}

std::optional<QString> weeksProblem(const std::vector<SchoolWeek>& weeks) {
    // Each week is checked alone first. The pair loop below dereferences dayOf without testing it,
    // which holds only because this loop has returned for any day outside the calendar.
    for (const SchoolWeek& w : weeks) {
        const QString title = weekTitle(w.term, w.number);
        if (w.term != 1 && w.term != 2)
            return QStringLiteral("%1: الفصل الدراسي هو الأول أو الثاني فقط.").arg(title);
        if (w.number < 1 || w.number > lastWeek())
            return QStringLiteral("%1: رقم الأسبوع يكون من 1 إلى %2.").arg(title).arg(lastWeek());
        for (const auto& [day, which] :
             {std::pair(&w.first, QStringLiteral("أول")), std::pair(&w.last, QStringLiteral("آخر"))})
            if (!dayOf(*day))
                return QStringLiteral("%1: %2 يوم فيه (%3) ليس يوماً في التقويم الهجري (أم القرى).")
                    .arg(title, which, HijriCalendar::labelText(*day));
        if (*dayOf(w.last) < *dayOf(w.first))
            return QStringLiteral("%1: آخر يوم فيه (%2) قبل أول يوم فيه (%3).")
                .arg(title, HijriCalendar::labelText(w.last), HijriCalendar::labelText(w.first));
    }
    for (size_t i = 0; i < weeks.size(); ++i) {
        const SchoolWeek& a = weeks[i];
        for (size_t j = i + 1; j < weeks.size(); ++j) {
            const SchoolWeek& b = weeks[j];
            // Tested before the overlap, so a week listed twice gets this sentence even when its
            // two entries also share days.
            if (a.term == b.term && a.number == b.number)
                return QStringLiteral("%1 مذكور مرتين؛ لكل أسبوع من الفصل سطر واحد.")
                    .arg(weekTitle(a.term, a.number));
            // Both ends count as part of a week. Days 15-19 and 19-23 of one month collide, since
            // 15 <= 23 and 19 <= 19; with 22-26 as the second week, 22 <= 19 fails and they do
            // not.
            if (*dayOf(a.first) <= *dayOf(b.last) && *dayOf(b.first) <= *dayOf(a.last))
                return QStringLiteral("%1 (%2) يتداخل مع %3 (%4)؛ لا يكون اليوم في أسبوعين.")
                    .arg(weekTitle(a.term, a.number), span(a), weekTitle(b.term, b.number), span(b));
        }
    }
    return std::nullopt;
}

std::variant<SchoolWeek, QString> parseWeekSetting(const QString& text) {
    // The typed text is put in by the last arg call, so a percent sign and digit in it are not
    // taken for a placeholder.
    const QString bad = QStringLiteral("الأسبوع (--set) يُكتب الفصل:الأسبوع=أول يوم-آخر يوم، مثل "
                                       "1:3=1447/3/15-1447/3/19، بفصل 1 أو 2 وأسبوع من 1 إلى %1، وليس «%2».")
                            .arg(lastWeek())
                            .arg(text);
    // The example splits at = into 1:3 and 1447/3/15-1447/3/19, and the second half at - into its
    // two days. Exactly two pieces are required each time, so a missing or repeated separator is
    // refused.
    const QStringList sides = text.split(u'=');
    if (sides.size() != 2)
        return bad;
    const auto termWeek = parseTermWeek(sides[0]);
    const QStringList days = sides[1].split(u'-');
    if (!termWeek || days.size() != 2)
        return bad;
    const auto first = parseHijriDay(days[0]), last = parseHijriDay(days[1]);
    if (!first || !last)
        return bad;
    return SchoolWeek{termWeek->first, termWeek->second, *first, *last};
}

std::variant<SchoolWeek, QString> typedWeek(int term, int number, const QString& first, const QString& last) {
    SchoolWeek week{term, number, {}, {}};
    // The tuples hold pointers, so the loop fills week itself. The first day that cannot be read
    // ends it, and the sentence quotes the text as typed, before trimming.
    for (const auto& [text, day, which] : {std::tuple(&first, &week.first, QStringLiteral("أول")),
                                           std::tuple(&last, &week.last, QStringLiteral("آخر"))}) {
        const auto typed = parseHijriDay(text->trimmed());
        if (!typed)
            return QStringLiteral("%1: %2 يوم فيه يُكتب سنة/شهر/يوم، مثل 1447/3/15، وليس «%3».")
                .arg(weekTitle(term, number), which, *text);
        *day = *typed;
    }
    return week;
}

QString dayText(const HijriDate& day) {
    return day == HijriDate{} ? QString() : HijriCalendar::labelText(day);
}

SchoolWeek nextWeek(const std::vector<SchoolWeek>& weeks, int term) {
    const SchoolWeek* latest = nullptr;
    for (const SchoolWeek& w : weeks)
        if (w.term == term && (!latest || w.number > latest->number))
            latest = &w;
    if (!latest)
        return {term, 1, {}, {}};
    // After the highest named week the number stays where it is, so the result then has the number
    // of a week already in the list. When the latest week's last day is not in the calendar, the
    // number still advances and the days stay 0/0/0.
    SchoolWeek next{term, std::min(latest->number + 1, lastWeek()), {}, {}};
    const auto end = dayOf(latest->last);
    if (!end)
        return next;
    // Qt counts Monday 1 ... Sunday 7: the Sunday after, and its Thursday.
    const QDate sunday = end->addDays(7 - end->dayOfWeek() % 7);
    // With a last day on Thursday (4), 7 - 4 adds 3 days and gives Sunday. On a Sunday, 7 % 7 is 0
    // and a full week is added, so the new week never starts on the old one's last day.
    next.first = HijriCalendar::fromDate(sunday);
    next.last = HijriCalendar::fromDate(sunday.addDays(4));
    return next;
}

// Replaces the first match and leaves any later duplicate in place, unlike removeWeek, which takes
// out all of them.
void setWeek(std::vector<SchoolWeek>& weeks, const SchoolWeek& week) {
    for (SchoolWeek& w : weeks)
        if (w.term == week.term && w.number == week.number) {
            w = week;
            return;
        }
    weeks.push_back(week);
}

bool removeWeek(std::vector<SchoolWeek>& weeks, int term, int number) {
    return std::erase_if(weeks, [&](const SchoolWeek& w) { return w.term == term && w.number == number; }) >
           0;
}

QString weeksTable(const std::vector<SchoolWeek>& weeks) {
    QString table = QStringLiteral("الفصل\tالأسبوع\tأول يوم\tآخر يوم\n");
    for (const SchoolWeek& w : weeks) {
        // The name carries its own leading space because it shares a column with the number; a
        // number without a name then leaves no trailing blank.
        const QString name = w.number >= 1 && w.number <= lastWeek()
                                 ? QStringLiteral(" ") + dates::weekNames().value(w.number).simplified()
                                 : QString();
        table += QStringLiteral("%1\t%2%3\t%4\t%5\n")
                     .arg(w.term)
                     .arg(w.number)
                     .arg(name, HijriCalendar::labelText(w.first), HijriCalendar::labelText(w.last));
    }
    return table;
}

std::vector<SchoolWeek> readSchoolWeeks(data::Database& db) {
    std::vector<SchoolWeek> weeks;
    for (StoredWeek& row : readStoredWeeks(db))
        weeks.push_back(row.week);
    return weeks;
}

void saveSchoolWeeks(data::Database& db, const std::vector<SchoolWeek>& seen,
                     const std::vector<SchoolWeek>& weeks) {
    // Checked before the transaction starts. It also guarantees that no term and number occurs
    // twice in weeks, which the row matching below needs. An empty list passes, and saving it
    // deletes every row.
    if (const auto problem = weeksProblem(weeks))
        throw SetupError(*problem + QStringLiteral(" لم يُحفظ شيء."));
    data::Transaction transaction(db);
    // Read inside the transaction, so the comparison and the writes work from the same rows.
    // Leaving by an exception from here on skips the commit.
    std::vector<StoredWeek> stored = readStoredWeeks(db);
    std::vector<SchoolWeek> now;
    for (const StoredWeek& row : stored)
        now.push_back(row.week);
    // Both sides are sorted, so a different row order is no change, while an added, lost or
    // duplicated row is.
    if (sorted(now) != sorted(seen))
        throw SetupError(QStringLiteral("تغيّرت أسابيع الدراسة في ملف المدرسة منذ قُرئت (حفظها برنامج آخر)؛ "
                                        "لم يُحفظ شيء. اقرأ الأسابيع من جديد ثم غيّرها."));
    std::vector<bool> kept(stored.size(), false);
    for (const SchoolWeek& week : weeks) {
        // A row's index is found from its address within stored, so stored must not grow or shrink
        // while kept is in use. Rows already matched are passed over.
        auto row = std::find_if(stored.begin(), stored.end(), [&](const StoredWeek& s) {
            return !kept[&s - stored.data()] && s.week.term == week.term && s.week.number == week.number;
        });
        if (row == stored.end()) {
            db.execute(data::insertWeekStatement(codeRow(week)));
            continue;
        }
        kept[row - stored.begin()] = true;
        if (row->week != week)
            db.execute(data::weekDaysStatement(db.rowKeyIs(), row->key, codeRow(week)));
    }
    // Rows no week claimed are deleted. With rows 1:1, 1:2, 1:2 and the list 1:1, 1:2, 1:3, the
    // first two rows are kept, 1:3 is inserted, and the second 1:2 goes.
    for (size_t i = 0; i < stored.size(); ++i)
        if (!kept[i])
            db.execute(data::deleteWeekStatement(db.rowKeyIs(), stored[i].key));
    transaction.commit();
}

// Both an unknown school and a failed read leave as SetupError, so callers have one type to catch.
QString calendarSchoolLocation(const QString& dataDir, const QString& code) {
    try {
        const auto school = lateness::findSchool(dataDir, code, lateness::WithoutCode::FirstSchool);
        if (!school)
            throw SetupError(QStringLiteral("لا توجد مدرسة بالرمز %1 (--school) في %2.")
                                 .arg(code, data::displayPath(data::sharedDbPath(dataDir))));
        return school->path;
    } catch (const data::DbError& e) {
        throw SetupError(e.message());
    }
}

std::vector<SchoolWeek> readSchoolWeeks(const QString& schoolLocation) {
    try {
        auto db = data::Database::open(schoolLocation);
        return readSchoolWeeks(*db);
    } catch (const data::DbError& e) {
        throw SetupError(e.message());
    }
}

void saveSchoolWeeks(const QString& schoolLocation, const std::vector<SchoolWeek>& seen,
                     const std::vector<SchoolWeek>& weeks) {
    try {
        auto db = data::Database::open(schoolLocation);
        saveSchoolWeeks(*db, seen, weeks);
    } catch (const data::DbError& e) {
        throw SetupError(e.message());
    }
}

} // namespace tardel::school_setup
