#include "gate.h"

#include "data/database.h"
#include "data/date_index.h"
#include "data/lateness_writes.h"
#include "data/numeric_text.h"
#include "data/sql_texts.h"
#include "data/value_reads.h"
#include "dates/arrival.h"
#include "dates/day_offset.h"
#include "dates/duration.h"
#include "dates/weeks.h"
#include "direction_text.h"
#include "report_rules.h"

#include <algorithm>

namespace tardel::lateness {

namespace {

// The arrival a stored row stands for: the start of the day plus its
// duration (the table keeps no time of arrival of its own).
std::optional<QTime> arrivalOf(const QTime& dayStart, const QVariant& storedDuration) {
    const auto minutes = dates::storedDurationMinutes(storedDuration);
    if (!minutes)
        return std::nullopt;
    return dayStart.addSecs(qint64(*minutes) * 60);
}

// A stored name inside a sentence, kept from reordering what stands
// beside it: without direction controls of its own, and isolated.
QString isolated(const QString& text) {
    return QChar(0x2068) + withoutDirectionControls(text) + QChar(0x2069);
}

} // namespace

QString gateTimeText(const QTime& time) {
    return QStringLiteral("%1:%2").arg(time.hour()).arg(time.minute(), 2, 10, QChar(u'0'));
}

QString alreadyTodayMessage(const std::optional<QTime>& recordedAt) {
    if (!recordedAt)
        return QStringLiteral("سُجِّل اليوم");
    return QStringLiteral("سُجِّل اليوم عند %1").arg(gateTimeText(*recordedAt));
}

QString scannedNumber(const QString& typed) {
    // By code point: a format character beyond the first plane (a tag
    // character) is two UTF-16 units.
    QString kept;
    kept.reserve(typed.size());
    for (const char32_t c : data::asciiDigits(typed).toUcs4()) {
        if (QChar::category(c) != QChar::Other_Format)
            kept += QString::fromUcs4(&c, 1);
    }
    return kept.trimmed();
}

Gate::Gate(GateSetup setup, Clock clock) : m_setup(std::move(setup)), m_clock(std::move(clock)) {}

dates::HijriDate Gate::today() const {
    return dates::shiftedToday(m_clock().date(), m_setup.offsetIndex);
}

void Gate::readRoster() {
    auto db = data::Database::open(m_setup.schoolPath);
    const SchoolStudents students = readStudents(*db, {});
    m_roster.clear();
    for (const Student& s : students.students)
        m_roster.insert(s.number, s);
    m_rosterRead = true;
}

const Student* Gate::findStudent(const QString& number) {
    if (!m_rosterRead)
        readRoster();
    auto found = m_roster.constFind(number);
    if (found == m_roster.constEnd()) {
        // A student added to the school since the roster was read.
        readRoster();
        found = m_roster.constFind(number);
    }
    return found == m_roster.constEnd() ? nullptr : &*found;
}

ScanResult Gate::scan(const QString& typed) {
    ScanResult result;
    result.number = scannedNumber(typed);
    if (result.number.isEmpty())
        return result;
    result.settled = settleDoubtfulScan().value_or(QString());

    const QDateTime now = m_clock();
    result.arrival = QTime(now.time().hour(), now.time().minute());
    // A number nobody has is said to be unknown at any hour: before the
    // start of the day too, a wrong card must not pass for an early one.
    const Student* student = findStudent(result.number);
    if (!student) {
        result.outcome = ScanOutcome::Unknown;
        result.message = QStringLiteral("لا يوجد طالب بالرقم %1 في هذه المدرسة").arg(result.number);
        return result;
    }
    const auto late = dates::lateMinutes(m_setup.dayStart, result.arrival);
    if (std::holds_alternative<QString>(late)) {
        result.outcome = ScanOutcome::NotStarted;
        result.message = kNotStartedMessage;
        return result;
    }
    result.minutesLate = std::get<int>(late);
    result.student = *student;

    const dates::HijriDate day = dates::shiftedToday(now.date(), m_setup.offsetIndex);
    data::LatenessEntry entry;
    entry.date = day;
    entry.excuse = 0; // "-"
    entry.lateType = m_setup.lateType;
    entry.reason = QStringLiteral(""); // empty, not Null, as the main window stores an empty reason
    entry.duration = dates::durationFieldText(result.minutesLate);
    auto db = data::Database::open(m_setup.schoolPath);
    // The week and the term of today, as the main window finds them; a
    // week id of 1..20 and a term id of 1 or 2 are stored, anything else
    // leaves the field Null.
    if (const auto gregorian = dates::HijriCalendar::toDate(day.year, day.month, day.day)) {
        if (const auto match = dates::lookupWeek(lateness::readWeekRows(*db), *gregorian)) {
            if (match->weekId && *match->weekId >= 1 && *match->weekId <= 20)
                entry.weekNo = *match->weekId;
            if (match->termId && (*match->termId == 1 || *match->termId == 2))
                entry.term = *match->termId;
        }
    }

    QStringList skipped;
    try {
        skipped = data::recordLatenessAt(m_setup.schoolPath, {result.number}, entry);
    } catch (const data::DbError& e) {
        if (!e.outcomeUnknown())
            throw;
        m_last.reset();
        m_doubtful = Doubtful{result.number, *student, day, now};
        throw data::DbError(
            QStringLiteral("انقطع الاتصال بالخادم أثناء حفظ تأخر %1، فلا يُعرف أحُفظ أم لا؛ سيتحقق البرنامج "
                           "من ذلك عند الاتصال التالي قبل أي تسجيل آخر.\n%2")
                .arg(isolated(student->name.trimmed()), e.detail()),
            false, true);
    }
    if (!skipped.isEmpty()) {
        result.outcome = ScanOutcome::AlreadyToday;
        data::Recordset rs = db->openDynaset(data::studentRowsOnDateQuery(result.number, day));
        result.message = alreadyTodayMessage(
            rs.eof() ? std::nullopt : arrivalOf(m_setup.dayStart, rs.field(QStringLiteral("almodah"))));
        return result;
    }
    result.outcome = ScanOutcome::Stored;
    const Doubtful stored{result.number, *student, day, now};
    try {
        readBackStored(stored, entry.term.value_or(0), &result);
    } catch (const data::DbError&) {
        // The row is stored; only reading it back failed. The count is not
        // shown, and the row an undo needs is looked for at the next scan.
        result.termCount = -1;
        result.unexcusedCount = -1;
        m_doubtful = stored;
    }
    return result;
}

bool Gate::readBackStored(const Doubtful& scan, int term, ScanResult* result) {
    // One pass over the student's rows: the row of the day, whole, as an
    // undo checks it (the student's one row of that day: a second one is
    // never stored), and this term's rows counted as the report window and
    // the summary count them (the same reading and counter).
    const auto isNumber = [](const QVariant& value, double number) {
        const auto read = data::valueNumberOf(value);
        return read && *read == number;
    };
    auto db = data::Database::open(m_setup.schoolPath);
    TotalsCounter counter;
    m_last.reset();
    for (data::Recordset rs = data::openStudentRows(*db, scan.number); !rs.eof(); rs.moveNext()) {
        const LatenessFields fields = latenessFieldsOf(rs);
        if (isNumber(fields.year, scan.day.year) && isNumber(fields.month, scan.day.month) &&
            isNumber(fields.day, scan.day.day))
            m_last = Stored{{rs.currentRowId(), rs.currentValues()}, scan.at, scan.student};
        if (term == 0 || isNumber(fields.term, term))
            counter.add(reportRowOf(fields).figures);
    }
    if (result) {
        const ReportTotals totals = counter.totals();
        result->termCount = totals.dayCount;
        result->unexcusedCount = totals.dayCountUnexcused;
        result->level = levelOf(totals.dayCountUnexcused, m_setup.levels);
    }
    return m_last.has_value();
}

std::optional<QString> Gate::settleDoubtfulScan() {
    if (!m_doubtful)
        return std::nullopt;
    const Doubtful doubtful = *m_doubtful;
    const bool saved = readBackStored(doubtful, 0, nullptr);
    m_doubtful.reset();
    const QString who =
        QStringLiteral("%1 (%2)").arg(isolated(doubtful.student.name.trimmed()), doubtful.number);
    if (saved)
        return QStringLiteral("تبيّن أن تسجيل %1 عند %2 حُفظ.").arg(who, gateTimeText(doubtful.at.time()));
    return QStringLiteral("تبيّن أن تسجيل %1 لم يُحفظ؛ امسح بطاقته مرة أخرى.").arg(who);
}

UndoResult Gate::undoLast() {
    UndoResult result;
    result.settled = settleDoubtfulScan().value_or(QString());
    if (!m_last) {
        result.message = QStringLiteral("لا يوجد تسجيل للتراجع عنه");
        return result;
    }
    const qint64 age = m_last->at.secsTo(m_clock());
    if (age < 0 || age > kUndoSeconds) {
        m_last.reset();
        result.message = QStringLiteral("مضى على آخر تسجيل أكثر من دقيقتين؛ يُلغى من الشاشة الرئيسية");
        return result;
    }
    const Stored last = *m_last;
    try {
        data::deleteLatenessRowAt(m_setup.schoolPath, last.row);
    } catch (const data::DbError& e) {
        if (e.message() != data::kRowChangedMessage) {
            // Not done, or not known to be done: the scan stays the one to
            // undo, and trying again tells.
            if (e.outcomeUnknown())
                m_last->deleteInDoubt = true;
            throw;
        }
        // Gone since: by this undo's own deletion whose answer was lost, or
        // by another program; either way the row is no longer there.
        auto db = data::Database::open(m_setup.schoolPath);
        const bool gone = db->queryRows(data::rowByKeyQuery(QStringLiteral("numberh"), db->rowKeyIs(),
                                                            db->rowKeyValue(last.row.rowid)))
                              .empty();
        m_last.reset();
        if (!(last.deleteInDoubt && gone))
            throw;
    }
    m_last.reset();
    result.undone = true;
    result.message =
        QStringLiteral("أُلغي تسجيل %1 (%2)").arg(isolated(last.student.name.trimmed()), last.student.number);
    return result;
}

std::vector<TodayScan> Gate::todaysScans() {
    if (!m_rosterRead)
        readRoster();
    auto db = data::Database::open(m_setup.schoolPath);
    std::vector<TodayScan> scans;
    for (data::Recordset rs = db->openDynaset(db->inRecordedOrder(data::rowsOnDateQuery(today()))); !rs.eof();
         rs.moveNext()) {
        TodayScan scan;
        scan.number = data::readText(rs, QStringLiteral("numberh")).value_or(QString());
        scan.arrival = arrivalOf(m_setup.dayStart, rs.field(QStringLiteral("almodah"))).value_or(QTime());
        scan.name = m_roster.value(scan.number).name.trimmed();
        scans.push_back(scan);
    }
    // The latest recorded first among equal times, then by arrival.
    std::reverse(scans.begin(), scans.end());
    std::stable_sort(scans.begin(), scans.end(), [](const TodayScan& a, const TodayScan& b) {
        if (a.arrival.isValid() != b.arrival.isValid())
            return a.arrival.isValid();
        return a.arrival > b.arrival;
    });
    return scans;
}

} // namespace tardel::lateness
