#pragma once

#include "data/date_index.h"
#include "data/lateness_writes.h"
#include "data/recordset.h"
#include "dates/hijri_date.h"
#include "dates/weeks.h"
#include "report_rules.h"
#include "school_error.h"
#include "students.h"
#include "summary.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

// The one door of the windows, the gate and the commands to a school's
// data: its lists (schools, grades, sections), its roster, the day's split
// and the lateness writes, with typed dates. What lies behind it (a file or
// the office's server, statements, row keys, the index of the dates) is the
// data layer's, and no window includes a header of it.
namespace tardel::lateness {

// The values every row of one recording gets, a correction of one row, and
// a row as a window saw it (its key and every column), as the writes take
// them.
using LatenessEntry = data::LatenessEntry;
using LatenessCorrection = data::LatenessCorrection;
using SeenRow = data::SeenRow;
using FileStamp = data::FileStamp;

// The date the three date fields name, each as its leading number the way
// the school system reads them ("05" is 5; empty text or no number is 0,
// which matches no stored row).
dates::HijriDate dateOfFields(const QString& year, const QString& month, const QString& day);

// The data folder's list of schools (MAR1 of ZIZ3.mdb) and the files the
// codes name. schoolListMissing says, in the clerk's words, that ZIZ3.mdb
// is not there.
std::optional<QString> schoolListMissing(const QString& dataDir);
// ZIZ3.mdb's path as messages show it.
QString schoolListShown(const QString& dataDir);
std::vector<Choice> readSchoolList(const QString& dataDir, Nulls nulls);
// The school file of a code (refused when the code would leave the data
// folder), and the one used when MAR1 lists no school.
QString schoolLocation(const QString& dataDir, const QString& code);
QString defaultSchoolLocation(const QString& dataDir);

// The data folder when none is named: C:\varo95\ on Windows, "varo95" in
// the home folder elsewhere.
QString defaultDataFolder();
// Why an address of the office's server cannot be used (its rules and
// sentences), or nothing when it can.
std::optional<QString> serverAddressProblem(const QString& address);
// How long a call to the server may take before the clerk is told.
void setServerTimeLimit(int seconds);

// The lateness writes' result: the students skipped for a row they already
// had on the date (another program recorded them meanwhile), and the rows
// stored, by the key an undo or correction addresses them with.
struct Recorded {
    QStringList skipped;
    std::vector<SeenRow> stored; // asked for only (record's withRows)
};

// One school (a file, or its schema on the server). Each call opens what it
// needs and closes it again, unless the session keeps one connection open
// for its life (keepOpen: one split, one report window, one command). Every
// call throws SchoolError for the engine's failures.
class SchoolSession {
public:
    // keepOpen: the connection stays open for the session's life (a window
    // that reads one student after another); otherwise each call opens and
    // closes its own.
    explicit SchoolSession(QString location, bool keepOpen = false);
    // On a school already open (the commands, tests and benchmarks), kept open.
    explicit SchoolSession(std::shared_ptr<data::Database> open);

    const QString& location() const { return m_location; }
    // Opens the school now (kept when the session keeps it open): a school
    // that cannot be opened throws here, before anything else is done.
    void open() const { database(); }

    // The grades (st_sofoof) and the sections of a grade, or of every grade
    // (st_fosool), in the table's order.
    std::vector<Choice> grades(Nulls nulls) const;
    std::vector<Choice> sections(Nulls nulls, const std::optional<QString>& gradeCode = std::nullopt) const;
    ClassNames classNames() const;

    std::vector<RosterEntry> roster(const Selection& selection) const;
    SchoolStudents students(const Selection& selection) const;
    std::optional<Student> student(const QString& number) const;

    // What the school held when looked at (files only): two equal stamps
    // mean nothing but lateness rows changed in it.
    std::optional<FileStamp> stamp() const;
    // Whether the split can answer without first reading a large table
    // whole (which then goes on beside the window).
    bool datesReady() const;
    // Which of the students have a row on the date.
    QSet<QString> lateOn(const QStringList& numbers, const dates::HijriDate& day) const;
    // A student's first row on the date, as the entry panel shows it: the
    // stored codes as numbers, the reason as text (each missing when it
    // cannot be read) and the duration as stored.
    struct DayRow {
        std::optional<double> lateType, excuse;
        std::optional<QString> reason;
        QVariant duration;
    };
    std::optional<DayRow> rowOn(const QString& number, const dates::HijriDate& day) const;
    // The cells of each given student's first row on the date, in one
    // reading of the day's rows.
    QHash<QString, ReportRow> firstRowsOn(const dates::HijriDate& day, const QSet<QString>& students) const;
    // The school's weeks (week_code), for the week and term of a date.
    std::vector<dates::WeekRow> weeks() const;
    // The students' summaries over the period (summary.h).
    std::vector<StudentSummary> summarize(const std::vector<Student>& students, const Period& period,
                                          const LevelSettings& levels, WithRows withRows = WithRows::No,
                                          ChartTally* charts = nullptr) const;
    // A student's rows, every date (term 0) or one term, in recorded order,
    // as the report shows them and as a correction or deletion checks them.
    struct RecordRow {
        ReportRow shown;
        SeenRow seen;
    };
    std::vector<RecordRow> studentRecord(const QString& number, int term = 0) const;

    // One row per student number, each numbered after the student's earlier
    // rows, in one transaction; a student with a row on the date already
    // gets none. Tried again while another program keeps the file busy.
    // withRows: the rows stored are read back in the same transaction.
    Recorded record(const QStringList& numbers, const LatenessEntry& entry, bool withRows = false);
    // The first row of each student on the date, the rest renumbered; how
    // many rows were deleted.
    int clear(const QStringList& numbers, const dates::HijriDate& day);
    // Exactly that row, after checking it still holds what was seen.
    void correct(const SeenRow& seen, const LatenessCorrection& correction);
    void remove(const SeenRow& seen);

private:
    std::shared_ptr<data::Database> database() const;

    QString m_location;
    bool m_keepOpen = false;
    mutable std::shared_ptr<data::Database> m_open;
};

} // namespace tardel::lateness
