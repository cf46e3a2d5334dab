#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <variant>
#include <vector>

namespace tardel::data {

class Database;

// Who recorded, changed or deleted a lateness row. The database keeps the
// record itself, by a trigger that runs in the write's own transaction, so a
// write is stored with its record or not at all. On the server it is
// installed by the administrator (tardel-copy --audit, --install-audit) and
// no clerk's login can change it; a school file made by the program gets it
// when the file is made, and there it is tamper-evident only: whoever may
// write the file may rewrite it. The program never creates any of it while
// it runs; it only tells the database the clerk's name (and, in a file, the
// operating system's user and the computer) on each connection, and reads
// the record back. Files of the administration system have no record and get
// none.

// Whether a school keeps the record: not at all, fully, or only in part (a
// table without its trigger, a trigger switched off, a record dropped while
// the trigger stayed), which the administrator must put right.
enum class AuditState { None, On, HalfInstalled };

struct AuditCheck {
    AuditState state = AuditState::None;
    // What is missing when half-installed, as Arabic phrases.
    QStringList missing;
};

AuditCheck auditCheck(Database& db);
// The same from the row of serverAuditPiecesQuery or fileAuditPiecesQuery
// (sql_texts.h), for the administrator's command.
AuditCheck auditCheckOf(bool server, const QVariantList& pieces);
AuditCheck auditCheckAt(const QString& location);
inline AuditState auditState(const QString& location) {
    return auditCheckAt(location).state;
}
// What the clerk reads about a half-installed record; empty otherwise.
QString auditSentence(const AuditCheck& check);

// Whether this login may add, change and delete lateness rows: on the
// server as its privileges on st_takhir say, on a file whether the file and
// its folder may be written.
bool mayWriteLateness(Database& db);
bool mayWriteLatenessAt(const QString& location);

// The clerk's name the program tells the database on each connection.
// checkedClerkName gives the name as kept (control and format characters
// removed, blanks run together, trimmed) or the Arabic sentence refusing it
// (empty after cleaning, or longer than kLongestClerkName).
inline constexpr int kLongestClerkName = 100;
std::variant<QString, QString> checkedClerkName(const QString& name);
// Sets the name (cleaned; a name that is refused leaves the operating
// system's user name); until then it is the operating system's user name.
void setClerkName(const QString& name);
QString clerkName();
// The operating system's user and the computer's name, as a file records
// them.
QString osUserName();
QString computerName();

// One write of st_takhir as the record holds it.
struct LatenessChange {
    enum class Kind { Recorded, Changed, Deleted };
    Kind kind = Kind::Recorded;
    QDateTime at;             // UTC
    QString login;            // the server's login; empty in a file
    QString clerk;            // the name the program sent; empty from other clients
    QString osUser;           // a file's: the operating system's user
    QString computer;         // a file's: the computer's name
    QString clientAddress;    // the server's: the client's address; empty over a local socket
    qint64 transactionId = 0; // the server's; 0 in a file
    QString student;
    // The row before and after (column names in lower case); before is
    // empty for a recording, after for a deletion.
    QVariantMap before, after;
    // The columns whose value differs, for a change.
    QStringList changedColumns() const;
    // A change of the row's serial number alone: the renumbering that
    // follows a clearing or a deletion of the student's other row.
    bool renumberedOnly() const;
};

// Every write of one student's rows, oldest first.
std::vector<LatenessChange> studentLatenessHistory(Database& db, const QString& studentNumber);
std::vector<LatenessChange> studentLatenessHistoryAt(const QString& location, const QString& studentNumber);
// Every write from (inclusive) to (exclusive); who, when not empty, keeps
// those of that login, clerk or operating-system user.
std::vector<LatenessChange> latenessChanges(Database& db, const QDateTime& from, const QDateTime& to,
                                            const QString& who = {});
std::vector<LatenessChange> latenessChangesAt(const QString& location, const QDateTime& from,
                                              const QDateTime& to, const QString& who = {});

} // namespace tardel::data
