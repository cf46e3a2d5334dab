#pragma once

#include "dates/hijri_calendar.h"
#include "report_rules.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>
#include <vector>

// Who recorded, corrected and deleted lateness rows, as the clerk reads it:
// the database's record of writes turned into texts the report already
// uses (dates, type and excuse names, durations as h:mm). The windows and
// the export command read the record through here, never through the data
// layer. Nothing here writes; what the record holds is the database's.
namespace tardel::lateness {

// Whether the school keeps the record, and what the clerk reads about it:
// nothing when it is kept whole, that it is not kept, or what is missing.
struct RecordKeeping {
    enum class State { None, On, HalfInstalled };
    State state = State::None;
    QString sentence;
    bool kept() const { return state != State::None; }
};
inline const QString kNoRecordSentence = QStringLiteral("لا يُحفظ سجل التعديلات لهذه المدرسة.");
RecordKeeping recordKeepingAt(const QString& location);

// One field of a row that a correction changed, with the values as the
// report shows them ("" for an empty cell).
struct FieldChange {
    QString field; // "المدة", "السبب", ...
    QString before, after;
    // "المدة: 0:10 → 0:25"; an empty value reads "—".
    QString text() const;
};

// One write of a lateness row.
struct HistoryEvent {
    enum class Kind { Recorded, Changed, Deleted };
    Kind kind = Kind::Recorded;
    QDateTime at;    // UTC, as recorded
    QString time;    // in the clerk's time zone: Hijri date and hh:mm, "1447/3/5 07:42"
    QString who;     // the clerk's name, else the login, else the operating system's user
    QString where;   // the computer, else the client's address; empty when unknown
    QString student; // the student's number
    QString date;    // the row's date, Y/M/D Hijri
    // The row's cells after the write (before it, for a deletion).
    ReportRow row;
    // For a change: what changed, in the order of the report's columns.
    std::vector<FieldChange> changes;
    // "تسجيل", "تعديل", "حذف"
    QString kindText() const;
    // What the write did, in one line: "تسجيل", "حذف", or the changes joined
    // by "؛ ".
    QString whatText() const;
};

// One lateness row's story, oldest write first: from its recording (when
// the record was kept then) to its deletion, if deleted.
struct RowStory {
    QString date;
    std::vector<HistoryEvent> events;
    bool deleted() const { return !events.empty() && events.back().kind == HistoryEvent::Kind::Deleted; }
    // The row as last seen: after its last write, or as it was deleted.
    const ReportRow& lastRow() const { return events.back().row; }
};

// One student's writes. Renumbering alone (the serial number of the other
// rows, after a clearing or a deletion) is no change the clerk made and is
// left out.
struct StudentHistory {
    RecordKeeping keeping;
    std::vector<HistoryEvent> events; // oldest first
    // By row: a student has one row a date, so a row is known by its date
    // for as long as it lives; a row recorded again after a deletion is a
    // row of its own.
    std::vector<RowStory> rows;
    // The story of the living row of that date (Y/M/D), if the record has one.
    const RowStory* rowOn(const QString& date) const;
    std::vector<const RowStory*> deletedRows() const;
};

// Throws data::DbError when the record cannot be read.
StudentHistory studentHistoryAt(const QString& location, const QString& studentNumber,
                                const QTimeZone& zone = QTimeZone::systemTimeZone());

// The writes of a period (Hijri days, both included, in the clerk's time
// zone), of one clerk when clerk is not empty (a clerk's name, a login or
// an operating-system user), with the students' names.
struct ChangeLine {
    HistoryEvent event;
    QString studentName; // empty when the student is no longer on the roster
};
struct ChangeReport {
    RecordKeeping keeping;
    dates::HijriDate from, to;
    QString clerk;
    std::vector<ChangeLine> lines; // oldest first
    // "من 1447/3/1 إلى 1447/3/30 هـ — الموظف: سارة"
    QString periodText() const;
};
// Throws data::DbError when the record cannot be read; a day the calendar
// cannot place gives an empty report.
ChangeReport changesAt(const QString& location, const dates::HijriDate& from, const dates::HijriDate& to,
                       const QString& clerk = {}, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace tardel::lateness
