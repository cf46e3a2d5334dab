/*
 * Reads the database's record of lateness writes and retells it as events in the report's own
 * words. Each stored change passes through one conversion, which drops writes that show the clerk
 * nothing and builds the cells before and after with the report's rules. A student's history then
 * groups the events into one story per row, following a row by its date as corrections move it.
 * The period report keeps a flat list instead and adds the students' names. Both check first
 * whether a record is kept, and tolerate a failed read only when the record is half installed.
 */
#include "row_history.h"

#include "data/audit.h"
#include "data/database.h"
#include "data/db_error.h"
#include "data/value_reads.h"
#include "dates/duration.h"
#include "students.h"

#include <QHash>
#include <QSet>

namespace tardel::lateness {

namespace {

using data::LatenessChange;

// The columns a clerk never sets: the serial number follows the student's
// other rows, and the student's number is the row's owner.
const QSet<QString> kNotTheClerks = {QStringLiteral("mosalsal"), QStringLiteral("numberh")};

// The columns behind each report cell, so that a stored change the cell
// does not show (seconds of a duration) is no change to the clerk.
const QSet<QString> kReportColumns = {
    QStringLiteral("date1_y"), QStringLiteral("date1_m"),   QStringLiteral("date1_d"),
    QStringLiteral("week_no"), QStringLiteral("term"),      QStringLiteral("late_reson"),
    QStringLiteral("almodah"), QStringLiteral("is_accept"), QStringLiteral("alsabab")};

// A side of the change with no values gives a wholly empty row. Without this test its date would
// read "//" and pass for a value.
ReportRow rowOf(const QVariantMap& values) {
    if (values.isEmpty())
        return {};
    auto v = [&values](const QString& column) { return values.value(column); };
    // In the member order of LatenessFields. A column absent from the map becomes an invalid
    // QVariant, which leaves its cell empty.
    return reportRowOf({v(QStringLiteral("date1_y")), v(QStringLiteral("date1_m")),
                        v(QStringLiteral("date1_d")), v(QStringLiteral("week_no")), v(QStringLiteral("term")),
                        v(QStringLiteral("late_reson")), v(QStringLiteral("almodah")),
                        v(QStringLiteral("is_accept")), v(QStringLiteral("alsabab"))});
}

// The history shows and compares durations as hours and minutes, unlike the report cell, which
// holds plain minutes.
QString durationText(const ReportRow& row) {
    return row.figures.minutes ? dates::hoursMinutesText(*row.figures.minutes) : QString();
}

std::vector<FieldChange> changesBetween(const LatenessChange& change, const ReportRow& before,
                                        const ReportRow& after) {
    std::vector<FieldChange> out;
    // Compares the shown texts, so two stored values that read alike make no entry.
    auto add = [&out](const QString& field, const QString& was, const QString& is) {
        if (was != is)
            out.push_back({field, was, is});
    };
    // studentHistoryAt() looks for this very label to learn the date a row had before, so the two
    // texts must change together.
    add(QStringLiteral("التاريخ"), before.date, after.date);
    add(QStringLiteral("الأسبوع"), before.week, after.week);
    add(QStringLiteral("الفصل الدراسي"), before.term, after.term);
    add(QStringLiteral("نوع التأخير"), before.type, after.type);
    add(QStringLiteral("المدة"), durationText(before), durationText(after));
    add(QStringLiteral("العذر مقبول"), before.excuse, after.excuse);
    add(QStringLiteral("السبب"), before.reason, after.reason);
    // A column the report does not show, changed by another program: by its
    // stored name and values, so that nothing changed goes unsaid.
    for (const QString& column : change.changedColumns()) {
        // The report's columns were compared above as cells; listing them again here would repeat
        // a change, or bring back one the cells do not show.
        if (kReportColumns.contains(column) || kNotTheClerks.contains(column))
            continue;
        // Null and an empty text both read as empty, so a change from one to the other is not
        // listed.
        add(column, data::valueTextOf(change.before.value(column)).value_or(QString()),
            data::valueTextOf(change.after.value(column)).value_or(QString()));
    }
    return out;
}

QString localTimeText(const QDateTime& utc, const QTimeZone& zone) {
    if (!utc.isValid())
        return {};
    // The zone is applied before the date is taken, because it can change the day: 22:30 UTC is
    // 01:30 of the next day at UTC+3.
    const QDateTime local = utc.toTimeZone(zone);
    const dates::HijriDate day = dates::HijriCalendar::fromDate(local.date());
    return dates::HijriCalendar::labelText(day) + u' ' + local.time().toString(QStringLiteral("HH:mm"));
}

// The event as the clerk reads it; nothing for a write that changed nothing
// the clerk could see (renumbering).
std::optional<HistoryEvent> eventOf(const LatenessChange& change, const QTimeZone& zone) {
    if (change.renumberedOnly())
        return std::nullopt;
    HistoryEvent event;
    event.kind = change.kind == LatenessChange::Kind::Recorded  ? HistoryEvent::Kind::Recorded
                 : change.kind == LatenessChange::Kind::Deleted ? HistoryEvent::Kind::Deleted
                                                                : HistoryEvent::Kind::Changed;
    event.at = change.at;
    event.time = localTimeText(change.at, zone);
    // The first name that is not empty wins, from the most telling to the least.
    event.who = !change.clerk.isEmpty()   ? change.clerk
                : !change.login.isEmpty() ? change.login
                                          : change.osUser;
    // Over the server's local socket there is no address: the writer sat at
    // the server itself.
    event.where = !change.computer.isEmpty()        ? change.computer
                  : !change.clientAddress.isEmpty() ? change.clientAddress
                  : !change.login.isEmpty()         ? QStringLiteral("جهاز الخادم")
                                                    : QString();
    event.student = change.student;
    const ReportRow before = rowOf(change.before);
    const ReportRow after = rowOf(change.after);
    // A deleted row has its last cells on the before side; for the other kinds the after side is
    // the row as it now stands.
    event.row = event.kind == HistoryEvent::Kind::Deleted ? before : after;
    event.date = event.row.date;
    // Only a change can be dropped for showing nothing, such as one that altered just the seconds
    // of a duration. A recording or a deletion is an event in itself.
    if (event.kind == HistoryEvent::Kind::Changed) {
        event.changes = changesBetween(change, before, after);
        if (event.changes.empty())
            return std::nullopt;
    }
    return event;
}

RecordKeeping keepingOf(const data::AuditCheck& check) {
    // The sentence is empty only for a record kept whole; the other two states give the clerk
    // something to read.
    switch (check.state) {
    case data::AuditState::None:
        return {RecordKeeping::State::None, kNoRecordSentence};
    case data::AuditState::On:
        return {RecordKeeping::State::On, {}};
    case data::AuditState::HalfInstalled:
        return {RecordKeeping::State::HalfInstalled, data::auditSentence(check)};
    }
    return {};
}

} // namespace

RecordKeeping recordKeepingAt(const QString& location) {
    return keepingOf(data::auditCheckAt(location));
}

QString FieldChange::text() const {
    // The dash is put in only for display; before and after keep the empty text, which the date
    // lookup and the comparisons use.
    const auto shown = [](const QString& value) { return value.isEmpty() ? QStringLiteral("—") : value; };
    return QStringLiteral("%1: %2 → %3").arg(field, shown(before), shown(after));
}

QString HistoryEvent::kindText() const {
    switch (kind) {
    case Kind::Recorded:
        return QStringLiteral("تسجيل");
    case Kind::Changed:
        return QStringLiteral("تعديل");
    case Kind::Deleted:
        return QStringLiteral("حذف");
    }
    return {};
}

QString HistoryEvent::whatText() const {
    // A recording or a deletion has no list of changes, so its kind says it all.
    if (kind != Kind::Changed)
        return kindText();
    QStringList parts;
    for (const FieldChange& change : changes)
        parts << change.text();
    return parts.join(QStringLiteral("؛ "));
}

const RowStory* StudentHistory::rowOn(const QString& date) const {
    // Searched from the newest story back, so a row recorded again is found before earlier ones of
    // the same date. The result points into rows and lasts only as long as that vector is
    // unchanged.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (it->date == date && !it->deleted())
            return &*it;
    }
    return nullptr;
}

std::vector<const RowStory*> StudentHistory::deletedRows() const {
    std::vector<const RowStory*> out;
    for (const RowStory& story : rows) {
        // The pointers lead into rows, so the history must outlive them and its rows must not be
        // added to meanwhile.
        if (story.deleted())
            out.push_back(&story);
    }
    return out;
}

StudentHistory studentHistoryAt(const QString& location, const QString& studentNumber,
                                const QTimeZone& zone) {
    StudentHistory history;
    history.keeping = recordKeepingAt(location);
    // With no record there is nothing to query; the caller still gets the sentence that says so.
    if (!history.keeping.kept())
        return history;
    std::vector<LatenessChange> changes;
    try {
        changes = data::studentLatenessHistoryAt(location, studentNumber);
    } catch (const data::DbError&) {
        // A record half there may have lost its table: the sentence says
        // what is missing, and there is nothing to list.
        if (history.keeping.state != RecordKeeping::State::HalfInstalled)
            throw;
    }
    for (const LatenessChange& change : changes) {
        // The events keep the order of the changes read, and the grouping below depends on the
        // oldest coming first.
        if (auto event = eventOf(change, zone))
            history.events.push_back(std::move(*event));
    }
    // The living row of each date, by its place in rows.
    QHash<QString, size_t> living;
    for (const HistoryEvent& event : history.events) {
        // A change or a deletion belongs to the row of the date it had
        // before; a row recorded before the record was kept starts here.
        QString key = event.date;
        // event.date is the date after the write, while the row is still filed under the old one.
        // For a row moved from 1447/3/5 to 1447/3/6 the key becomes 1447/3/5; if the date did not
        // change, the key stays as it is.
        if (event.kind == HistoryEvent::Kind::Changed) {
            for (const FieldChange& change : event.changes) {
                if (change.field == u"التاريخ")
                    key = change.before;
            }
        }
        size_t place = 0;
        // A recording opens a new story even if its date is already taken. A change or a deletion
        // opens one only when no living row is known under the key.
        if (event.kind == HistoryEvent::Kind::Recorded || !living.contains(key)) {
            history.rows.push_back({key, {}});
            place = history.rows.size() - 1;
        } else {
            place = living.value(key);
        }
        // The old date is freed before the new one is filed. After a deletion nothing is filed
        // again, so a later recording on that date cannot join the deleted row's story.
        living.remove(key);
        // Taken after any push_back, which may move the stories in memory. For the same reason
        // living holds places and not pointers.
        RowStory& story = history.rows[place];
        // Copied, because the same event also stays in history.events.
        story.events.push_back(event);
        story.date = event.date;
        if (event.kind != HistoryEvent::Kind::Deleted)
            living.insert(story.date, place);
    }
    return history;
}

QString ChangeReport::periodText() const {
    QString text = QStringLiteral("من %1 إلى %2 هـ")
                       .arg(dates::HijriCalendar::labelText(from), dates::HijriCalendar::labelText(to));
    if (!clerk.isEmpty())
        text += QStringLiteral(" — الموظف: %1").arg(clerk);
    return text;
}

ChangeReport changesAt(const QString& location, const dates::HijriDate& from, const dates::HijriDate& to,
                       const QString& clerk, const QTimeZone& zone) {
    ChangeReport report;
    report.from = from;
    report.to = to;
    // A name of spaces alone becomes empty, which asks for every clerk and leaves the name out of
    // periodText().
    report.clerk = clerk.simplified();
    report.keeping = recordKeepingAt(location);
    const auto first = dates::HijriCalendar::toDate(from.year, from.month, from.day);
    const auto last = dates::HijriCalendar::toDate(to.year, to.month, to.day);
    // The report returned here already carries its days, clerk and keeping, so its heading can be
    // written though it has no lines. Past this point both dates can be dereferenced.
    if (!report.keeping.kept() || !first || !last)
        return report;
    // The clerk's days: from the first one's midnight to the midnight after
    // the last, where the clerk is.
    const QDateTime start(*first, QTime(0, 0), zone);
    const QDateTime end(last->addDays(1), QTime(0, 0), zone);
    std::vector<LatenessChange> changes;
    try {
        // The bounds are midnights in the clerk's zone turned into UTC: at UTC+3 a day starts at
        // 21:00 UTC the evening before.
        changes = data::latenessChangesAt(location, start.toUTC(), end.toUTC(), report.clerk);
    } catch (const data::DbError&) {
        // A failure is passed over only for a half-installed record, whose sentence already
        // explains the empty list. With a whole record it must reach the caller, or a failed read
        // would look like a period without writes.
        if (report.keeping.state != RecordKeeping::State::HalfInstalled)
            throw;
    }
    QHash<QString, QString> names;
    std::shared_ptr<data::Database> db;
    for (const LatenessChange& change : changes) {
        auto event = eventOf(change, zone);
        if (!event)
            continue;
        // Each student is looked up once, however many lines they have. One who is not found is
        // remembered with an empty name, so the search is not repeated.
        if (!names.contains(event->student)) {
            // Opened at the first name needed, so a period without visible events does not open
            // the database here.
            if (!db)
                db = data::Database::open(location);
            const auto student = readStudent(*db, event->student);
            names.insert(event->student, student ? student->name.simplified() : QString());
        }
        // The name is looked up by change.student because the event, with its own copy of the
        // number, has just been moved from.
        report.lines.push_back({std::move(*event), names.value(change.student)});
    }
    return report;
}

} // namespace tardel::lateness
