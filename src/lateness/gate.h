#pragma once

#include "data/lateness_writes.h"
#include "dates/hijri_calendar.h"
#include "levels.h"
#include "students.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>
#include <vector>

// The morning gate: a student's number, scanned from a card or typed, is
// recorded at once as a lateness of today with the arrival time taken from
// the clock. No widgets here; the gate window only shows what a scan gives.
namespace tardel::lateness {

inline const QString kNotStartedMessage = QStringLiteral("لم يبدأ الدوام بعد");

// The gate's default lateness type (late_reson): late for the morning
// exercises.
inline constexpr int kDefaultGateLateType = 1;

// What a gate is set up with once, when it opens.
struct GateSetup {
    QString schoolPath;   // the school database: a file, or a schema on the server
    QTime dayStart{7, 0}; // the start of the school day (settings)
    int lateType = kDefaultGateLateType;
    int offsetIndex = 2; // the saved day offset (date.txt): today shifted by index - 2 days
    LevelSettings levels;
};

enum class ScanOutcome {
    Stored,       // a row was stored
    Empty,        // nothing typed
    NotStarted,   // a student of the school, before the start of the school day; nothing stored
    AlreadyToday, // the student has a row today already; nothing stored
    Unknown,      // no student with that number in the school; nothing stored
};

struct ScanResult {
    ScanOutcome outcome = ScanOutcome::Empty;
    QString message;        // for every outcome but Stored: what the clerk reads
    QString number;         // as looked up (scannedNumber)
    Student student;        // Stored and AlreadyToday
    QTime arrival;          // the clock at the scan
    int minutesLate = 0;    // Stored
    int termCount = 0;      // Stored: the student's lateness this term, this one included; -1 when it
                            // could not be read after the row was stored
    int unexcusedCount = 0; // Stored: of those, the ones without an accepted excuse (what the level
                            // is reached by); -1 with termCount
    int level = 0;          // Stored: the level reached (without an accepted excuse)
    QString settled;        // what became known of an earlier scan whose saving was in doubt
};

// One row of today, as the gate's list shows it.
struct TodayScan {
    QTime arrival; // the start of the day plus the stored duration; invalid when it cannot be read
    QString number;
    QString name;
};

// "7:25": hours without, minutes with a leading zero.
QString gateTimeText(const QTime& time);

// "سُجِّل اليوم عند 7:25" for a row whose duration gives that arrival.
QString alreadyTodayMessage(const std::optional<QTime>& recordedAt);

// The longest student number a scan can be: the school system keeps numberh
// in a text field, which holds at most 255 characters.
inline constexpr int kMaxStudentNumberLength = 255;

// What a scan is looked up by, and shown as: the typed text with its
// Arabic-Indic and Persian digits made ASCII, without the invisible format
// characters (Unicode category Cf: joiners, direction marks, embeddings,
// overrides, isolates, the byte-order mark) that a scanner, a pasted text
// or a keyboard layout may slip in, and without blanks at either end.
// Nothing else is changed: the lookup is exact.
QString scannedNumber(const QString& typed);

// How long a stored scan may be undone.
inline constexpr int kUndoSeconds = 120;

struct UndoResult {
    bool undone = false;
    QString message; // why nothing was undone, or whose scan was
    QString settled; // what became known of an earlier scan whose saving was in doubt
};

// One gate on one school. Each scan reads the clock, looks the student up
// in the school's roster (read once, and again when a number is not found,
// for a student added since), and stores the row through the same write as
// the main window: numbered after the student's earlier rows, one
// transaction under the write lock that also finds a row of today another
// gate or clerk stored meanwhile, tried again while another program keeps
// the database busy. Throws data::DbError for the engine's failures.
class Gate {
public:
    using Clock = std::function<QDateTime()>;
    explicit Gate(
        GateSetup setup, Clock clock = [] { return QDateTime::currentDateTime(); });

    ScanResult scan(const QString& typed);

    // Deletes exactly the row of the last stored scan, when it was stored no
    // more than kUndoSeconds ago, and numbers the student's remaining rows
    // 1..n again, as clearing does. A row another program changed or removed
    // meanwhile is left alone (data::DbError with kRowChangedMessage). An
    // undo that failed otherwise (the server out of reach) can be tried
    // again: the scan stays the one to undo.
    UndoResult undoLast();

    // When the connection broke while a scan was being saved, nobody knows
    // whether its row was stored: the gate says so once, and before it says
    // anything else reads the student's row of that day back. Returns what
    // it found (saved, and then the scan an undo takes back; or not saved),
    // nothing when no scan is in doubt; throws data::DbError while the
    // server is still out of reach, and the scan stays in doubt. Every scan
    // and undo does this first.
    std::optional<QString> settleDoubtfulScan();

    // Today's rows of the school, every program's, the latest arrival first.
    std::vector<TodayScan> todaysScans();

    // Today's shifted Hijri date.
    dates::HijriDate today() const;

    const GateSetup& setup() const { return m_setup; }
    // The lateness type of the scans from now on.
    void setLateType(int lateType) { m_setup.lateType = lateType; }

private:
    const Student* findStudent(const QString& number);
    void readRoster();

    GateSetup m_setup;
    Clock m_clock;
    QHash<QString, Student> m_roster;
    bool m_rosterRead = false;
    struct Stored {
        data::SeenRow row;
        QDateTime at;
        Student student;
        bool deleteInDoubt = false; // an undo's deletion was sent and not confirmed
    };
    std::optional<Stored> m_last;
    struct Doubtful {
        QString number;
        Student student;
        dates::HijriDate day;
        QDateTime at;
    };
    std::optional<Doubtful> m_doubtful;
    // Finds the row of the student's day just stored, for an undo, and
    // counts the student's term; false when it could not be read.
    bool readBackStored(const Doubtful& scan, int term, ScanResult* result);
};

} // namespace tardel::lateness
