/*
 * Answers a caller's questions about one school by choosing a connection and handing it to the
 * readers of the lateness and data layers, so hardly any table logic lives here. Reads go through
 * database(), which opens the school per call or reuses m_open. The file stamp, the date index
 * check and the four writes take m_location instead and leave m_open alone. The free functions at
 * the top turn a data folder and a code into the location a session is built on.
 */
#include "school_session.h"

#include "data/database.h"
#include "data/numeric_text.h"
#include "data/school_files.h"
#include "data/server_address.h"
#include "data/sql_texts.h"
#include "data/value_reads.h"

#include <cmath>

namespace tardel::lateness {

namespace {

// Only whole values below a million in size pass, which keeps the cast to int in range. A value of
// 12.5 differs from its floor 12 and gives 0, and 1000000 gives 0 too. Whether the parts form a
// real date is not checked, so month 13 passes as 13.
int datePartOf(const QString& text) {
    const double value = data::leadingNumber(text);
    return value == std::floor(value) && std::abs(value) < 1e6 ? int(value) : 0;
}

} // namespace

dates::HijriDate dateOfFields(const QString& year, const QString& month, const QString& day) {
    return {datePartOf(year), datePartOf(month), datePartOf(day)};
}

std::optional<QString> schoolListMissing(const QString& dataDir) {
    const QString shared = data::sharedDbPath(dataDir);
    if (data::databaseExists(shared))
        return std::nullopt;
    return QStringLiteral("هذا الملف غير موجود ") + data::displayPath(shared);
}

QString schoolListShown(const QString& dataDir) {
    return data::displayPath(data::sharedDbPath(dataDir));
}

std::vector<Choice> readSchoolList(const QString& dataDir, Nulls nulls) {
    // Open for this call only: the list is complete in memory before the connection is released.
    auto shared = data::Database::open(data::sharedDbPath(dataDir));
    return readSchools(*shared, nulls);
}

QString schoolLocation(const QString& dataDir, const QString& code) {
    return data::schoolDbPath(dataDir, code);
}

QString defaultSchoolLocation(const QString& dataDir) {
    return data::defaultSchoolDbPath(dataDir);
}

QString defaultDataFolder() {
    return data::defaultDataDir();
}

std::optional<QString> serverAddressProblem(const QString& address) {
    // The parsed address is dropped, since only the refusal matters here. Exceptions other than
    // SchoolError pass through to the caller.
    try {
        data::parseServerAddress(address);
    } catch (const SchoolError& e) {
        return e.message();
    }
    return std::nullopt;
}

void setServerTimeLimit(int seconds) {
    data::setServerTimeLimitSeconds(seconds);
}

SchoolSession::SchoolSession(QString location, bool keepOpen)
    : m_location(std::move(location)), m_keepOpen(keepOpen) {}

// The path is read before the pointer is moved away, because members are initialised in the order
// the class declares them: m_location must stay ahead of m_open. The pointer must not be null.
SchoolSession::SchoolSession(std::shared_ptr<data::Database> open)
    : m_location(open->path()), m_keepOpen(true), m_open(std::move(open)) {}

// Without keepOpen the session holds no reference, so the caller's pointer decides how long it
// shares the connection. With it, the first call fills m_open, which is mutable because the reads
// are const. If opening throws, m_open stays empty and the next call tries again.
std::shared_ptr<data::Database> SchoolSession::database() const {
    if (!m_keepOpen)
        return data::Database::open(m_location);
    if (!m_open)
        m_open = data::Database::open(m_location);
    return m_open;
}

std::vector<Choice> SchoolSession::grades(Nulls nulls) const {
    return readGrades(*database(), nulls);
}

std::vector<Choice> SchoolSession::sections(Nulls nulls, const std::optional<QString>& gradeCode) const {
    return readSections(*database(), nulls, gradeCode);
}

ClassNames SchoolSession::classNames() const {
    return readClassNames(*database());
}

std::vector<RosterEntry> SchoolSession::roster(const Selection& selection) const {
    return readRoster(*database(), selection);
}

SchoolStudents SchoolSession::students(const Selection& selection) const {
    return readStudents(*database(), selection);
}

std::optional<Student> SchoolSession::student(const QString& number) const {
    return readStudent(*database(), number);
}

std::optional<FileStamp> SchoolSession::stamp() const {
    return data::fileStamp(m_location);
}

bool SchoolSession::datesReady() const {
    return data::dateIndexReady(m_location);
}

QSet<QString> SchoolSession::lateOn(const QStringList& numbers, const dates::HijriDate& day) const {
    return data::lateStudentsOn(*database(), numbers, day);
}

std::optional<SchoolSession::DayRow> SchoolSession::rowOn(const QString& number,
                                                          const dates::HijriDate& day) const {
    // Held in a local so the connection outlasts the statement that opens the rows; rs is declared
    // later and so is destroyed first.
    auto db = database();
    data::Recordset rs = db->openDynaset(data::studentRowsOnDateQuery(number, day));
    if (rs.eof())
        return std::nullopt;
    DayRow row;
    // Each column is read under its own catch, so one unreadable cell comes back as an empty value
    // of its type while the others keep theirs.
    const auto tolerant = [](auto read) -> decltype(read()) {
        try {
            return read();
        } catch (const SchoolError&) {
            return {};
        }
    };
    row.lateType = tolerant([&rs] { return data::readNumber(rs, QStringLiteral("late_reson")); });
    row.excuse = tolerant([&rs] { return data::readNumber(rs, QStringLiteral("is_accept")); });
    row.reason = tolerant([&rs] { return data::readText(rs, QStringLiteral("alsabab")); });
    row.duration = tolerant([&rs] { return rs.field(QStringLiteral("almodah")); });
    return row;
}

QHash<QString, ReportRow> SchoolSession::firstRowsOn(const dates::HijriDate& day,
                                                     const QSet<QString>& students) const {
    QHash<QString, ReportRow> rows;
    // Nobody to look for, so the school is not even opened.
    if (students.isEmpty())
        return rows;
    auto db = database();
    for (data::Recordset rs = db->openDynaset(data::rowsOnDateQuery(day)); !rs.eof(); rs.moveNext()) {
        const auto number = data::readText(rs, QStringLiteral("numberh"));
        // The first row wins: with student 7 asked for and rows of 7, 9 and 7, the first is
        // stored, 9 is passed over and the last is ignored.
        if (number && students.contains(*number) && !rows.contains(*number))
            rows.insert(*number, readReportRow(rs));
    }
    return rows;
}

std::vector<dates::WeekRow> SchoolSession::weeks() const {
    return lateness::readWeekRows(*database());
}

std::vector<StudentSummary> SchoolSession::summarize(const std::vector<Student>& students,
                                                     const Period& period, const LevelSettings& levels,
                                                     WithRows withRows, ChartTally* charts) const {
    // The namespace must be written out, because the member of the same name hides the free
    // function here.
    return lateness::summarize(*database(), students, period, levels, withRows, charts);
}

std::vector<SchoolSession::RecordRow> SchoolSession::studentRecord(const QString& number, int term) const {
    auto db = database();
    std::vector<RecordRow> rows;
    // Both halves of an entry come from the current row before moveNext, so the key and values
    // checked later belong to the cells shown.
    for (data::Recordset rs = data::openStudentRows(*db, number, term); !rs.eof(); rs.moveNext())
        rows.push_back({readReportRow(rs), {rs.currentRowId(), rs.currentValues()}});
    return rows;
}

Recorded SchoolSession::record(const QStringList& numbers, const LatenessEntry& entry, bool withRows) {
    Recorded recorded;
    // A null pointer tells the write that no stored rows are wanted, and recorded.stored then
    // stays empty.
    recorded.skipped =
        data::recordLatenessAt(m_location, numbers, entry, withRows ? &recorded.stored : nullptr);
    return recorded;
}

int SchoolSession::clear(const QStringList& numbers, const dates::HijriDate& day) {
    return data::clearLatenessAt(m_location, numbers, day);
}

void SchoolSession::correct(const SeenRow& seen, const LatenessCorrection& correction) {
    data::correctLatenessRowAt(m_location, seen, correction);
}

void SchoolSession::remove(const SeenRow& seen) {
    data::deleteLatenessRowAt(m_location, seen);
}

} // namespace tardel::lateness
