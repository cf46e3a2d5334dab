/*
 * Reads the record of writes to the lateness table, checks whether that record is fully installed,
 * and settles the name writes are signed with. A location is either a server address or a file
 * path, and onServer() picks the matching query each time. History rows pass through changesOf(),
 * which turns both sources into the same LatenessChange form. The functions ending in At open the
 * database for a single call and pass it to their namesake. The clerk's name is shared by the
 * whole process and guarded by one mutex.
 */
#include "audit.h"

#include "database.h"
#include "server_address.h"
#include "sql_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSysInfo>
#include <QTimeZone>
#include <pwd.h>
#include <unistd.h>

namespace tardel::data {

namespace {

// Guards clerkValue() and clerkSet() together; hold it for any use of either. All three are
// function statics, built on first use, so they do not depend on the order in which source files
// are initialised.
QMutex& clerkMutex() {
    static QMutex m;
    return m;
}
QString& clerkValue() {
    static QString name;
    return name;
}
// Tells whether a usable name was given. While false, clerkName() falls back to the login name.
bool& clerkSet() {
    static bool set = false;
    return set;
}

bool onServer(const Database& db) {
    return isServerAddress(db.path());
}

// A time as the record keeps it, UTC, to the millisecond.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

// Turns a stored JSON row into a map with lower-case keys, so columns are found whichever way the
// source spells them. A null value, or text that is not a JSON object, gives an empty map.
QVariantMap rowOf(const QVariant& json) {
    if (json.isNull())
        return {};
    QVariantMap row = QJsonDocument::fromJson(json.toString().toUtf8()).object().toVariantMap();
    QVariantMap lower;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        QVariant value = it.value();
        // The server writes a date and time as "yyyy-MM-ddTHH:mm:ss", a file
        // as stored; one form for both.
        if (value.typeId() == QMetaType::QString) {
            QString text = value.toString();
            // The length test comes first so that the positions looked at exist.
            // "2024-03-05T07:45:00" becomes "2024-03-05 07:45:00"; text without this pattern, and
            // values that are not strings, pass unchanged.
            if (text.size() >= 16 && text[4] == u'-' && text[7] == u'-' && text[10] == u'T' &&
                text[13] == u':') {
                text[10] = u' ';
                value = text;
            }
        }
        lower.insert(it.key().toLower(), value);
    }
    return lower;
}

// "yyyy-MM-dd HH:mm:ss.zzz", read by hand: a format string parsed for
// every row is most of a long history's reading.
QDateTime utcTimeOf(const QString& text) {
    auto part = [&text](int from, int length) { return QStringView(text).mid(from, length).toInt(); };
    // Nineteen characters reach to the end of the seconds; anything shorter gives an invalid time.
    // With 19 to 22 characters the milliseconds count as 0, and "2024-03-05 07:45:12.345" gives
    // 345.
    if (text.size() < 19)
        return {};
    const int ms = text.size() >= 23 ? part(20, 3) : 0;
    return QDateTime(QDate(part(0, 4), part(5, 2), part(8, 2)),
                     QTime(part(11, 2), part(14, 2), part(17, 2), ms), Qt::UTC);
}

// Reads the columns by position, so studentHistoryQuery() and changesQuery() must both deliver
// these eleven in this order. Rows keep the order of the query. An operation other than INSERT or
// DELETE counts as a change.
std::vector<LatenessChange> changesOf(const std::vector<QVariantList>& rows) {
    std::vector<LatenessChange> out;
    out.reserve(rows.size());
    for (const QVariantList& r : rows) {
        LatenessChange c;
        const QString op = r.value(0).toString();
        c.kind = op == u"INSERT"   ? LatenessChange::Kind::Recorded
                 : op == u"DELETE" ? LatenessChange::Kind::Deleted
                                   : LatenessChange::Kind::Changed;
        c.at = utcTimeOf(r.value(1).toString());
        c.login = r.value(2).toString();
        c.clerk = r.value(3).toString();
        c.osUser = r.value(4).toString();
        c.computer = r.value(5).toString();
        c.clientAddress = r.value(6).toString();
        c.transactionId = r.value(7).toLongLong();
        c.before = rowOf(r.value(8));
        c.after = rowOf(r.value(9));
        c.student = r.value(10).toString();
        out.push_back(std::move(c));
    }
    return out;
}

QString utcText(const QDateTime& t) {
    return t.toUTC().toString(kTimeFormat);
}

} // namespace

// Empty for recordings and deletions, where there are no two rows to compare. Names come out in
// lower case and alphabetical order, since the map is sorted by key.
QStringList LatenessChange::changedColumns() const {
    QStringList columns;
    if (kind != Kind::Changed)
        return columns;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value())
            columns << it.key();
    }
    return columns;
}

// Compares with the whole list, so a second changed column makes it false, as does a recording or
// a deletion with its empty list.
bool LatenessChange::renumberedOnly() const {
    return changedColumns() == QStringList{QStringLiteral("mosalsal")};
}

// Judges the counts found in the database without touching it. On a server the pieces are table,
// function, trigger and enabled trigger; in a file they are the table and the number of triggers.
// A missing piece reads as 0. When nothing at all is found the check returns as built, which keeps
// "not installed" apart from "half installed".
AuditCheck auditCheckOf(bool server, const QVariantList& pieces) {
    AuditCheck check;
    if (server) {
        const bool table = pieces.value(0).toLongLong() > 0;
        const bool function = pieces.value(1).toLongLong() > 0;
        const bool trigger = pieces.value(2).toLongLong() > 0;
        const bool enabled = pieces.value(3).toLongLong() > 0;
        if (!table && !function && !trigger)
            return check;
        if (!table)
            check.missing << QStringLiteral("جدول السجل");
        if (!function)
            check.missing << QStringLiteral("دالة التسجيل");
        // A trigger that is there but disabled is named as such, and still makes the state half
        // installed.
        if (!trigger)
            check.missing << QStringLiteral("المشغّل على جدول التأخر");
        else if (!enabled)
            check.missing << QStringLiteral("المشغّل على جدول التأخر معطّل");
    } else {
        const bool table = pieces.value(0).toLongLong() > 0;
        const qint64 triggers = pieces.value(1).toLongLong();
        if (!table && triggers == 0)
            return check;
        if (!table)
            check.missing << QStringLiteral("جدول السجل");
        // A file needs three triggers: with the table and two of them, the text says 1 of the
        // three is missing.
        if (triggers < 3)
            check.missing << QStringLiteral("%1 من مشغّلات جدول التأخر الثلاثة").arg(3 - triggers);
    }
    check.state = check.missing.isEmpty() ? AuditState::On : AuditState::HalfInstalled;
    return check;
}

// Needs a query that answers with a row even when no piece is installed, because the first row is
// taken directly.
AuditCheck auditCheck(Database& db) {
    const bool server = onServer(db);
    return auditCheckOf(
        server, db.queryRows({server ? serverAuditPiecesQuery() : fileAuditPiecesQuery(), {}}).front());
}

AuditCheck auditCheckAt(const QString& location) {
    auto db = Database::open(location);
    return auditCheck(*db);
}

// Gives text for the half-installed state alone; callers can take an empty result as nothing to
// tell.
QString auditSentence(const AuditCheck& check) {
    if (check.state != AuditState::HalfInstalled)
        return {};
    return QStringLiteral("سجل التعديلات في هذه المدرسة مثبت جزئياً (ينقصه: %1)؛ قد لا يُسجَّل من غيّر "
                          "ماذا. أخبر مدير النظام ليعيد تثبيته.")
        .arg(check.missing.join(QStringLiteral("، ")));
}

// On a server the privilege query must answer exactly 1; a null reads as 0 and means no. For a
// file the system is asked about the path and its folder, and a missing file gives false.
bool mayWriteLateness(Database& db) {
    if (onServer(db))
        return db.queryRows({serverWritePrivilegeQuery(), {}}).front().value(0).toLongLong() == 1;
    // A file is written with a journal beside it: its folder must take one.
    const QString folder = QFileInfo(db.path()).absolutePath();
    return ::access(QFile::encodeName(db.path()).constData(), W_OK) == 0 &&
           ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

bool mayWriteLatenessAt(const QString& location) {
    auto db = Database::open(location);
    return mayWriteLateness(*db);
}

// Both alternatives are QString, so the index carries the meaning: 0 holds the cleaned name, 1 the
// sentence of refusal. They have to be built and read by index, as the type alone would be
// ambiguous.
std::variant<QString, QString> checkedClerkName(const QString& name) {
    auto refused = [](const QString& sentence) {
        return std::variant<QString, QString>(std::in_place_index<1>, sentence);
    };
    // Turns away very long input before the loop. The limit is four times the real one because
    // cleaning may still shorten the name.
    if (name.size() > 4 * kLongestClerkName)
        return refused(QStringLiteral("اسم الموظف في الإعدادات أطول من %1 حرفاً؛ اكتب اسماً أقصر.")
                           .arg(kLongestClerkName));
    QString kept;
    for (const QChar c : name) {
        const auto category = c.category();
        // Unreadable characters become spaces instead of vanishing, so the words around them do
        // not run together: "a", tab, "b" becomes "a b". simplified() then trims the ends and
        // joins runs of spaces, which is why the empty and length tests come after it.
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Other_NotAssigned || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            kept += u' ';
        else
            kept += c;
    }
    kept = kept.simplified();
    if (kept.isEmpty())
        return refused(QStringLiteral("اسم الموظف في الإعدادات فارغ أو ليس فيه حرف يُقرأ؛ اكتب اسم الموظف."));
    if (kept.size() > kLongestClerkName)
        return refused(QStringLiteral("اسم الموظف في الإعدادات أطول من %1 حرفاً؛ اكتب اسماً أقصر.")
                           .arg(kLongestClerkName));
    return std::variant<QString, QString>(std::in_place_index<0>, kept);
}

// A refused name clears the earlier one, and clerkName() goes back to the login name. Value and
// flag change under one lock, so no reader sees the flag of one call with the name of another.
void setClerkName(const QString& name) {
    const auto checked = checkedClerkName(name);
    QMutexLocker lock(&clerkMutex());
    clerkValue() = checked.index() == 0 ? std::get<0>(checked) : QString();
    clerkSet() = checked.index() == 0;
}

QString clerkName() {
    {
        QMutexLocker lock(&clerkMutex());
        if (clerkSet())
            return clerkValue();
    }
    // Reached with the lock already released, so the system lookup does not hold up other threads.
    // The login name goes through the same cleaning, and the result is empty if it is refused as
    // well.
    const auto checked = checkedClerkName(osUserName());
    return checked.index() == 0 ? std::get<0>(checked) : QString();
}

// Takes the account the process runs under and copies the name at once, as getpwuid() returns
// storage that later calls may overwrite. The environment is asked only when the account has no
// entry: USER first, then USERNAME.
QString osUserName() {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
}

QString computerName() {
    return QSysInfo::machineHostName();
}

std::vector<LatenessChange> studentLatenessHistory(Database& db, const QString& studentNumber) {
    return changesOf(db.queryRows(studentHistoryQuery(onServer(db), studentNumber)));
}

// The changes are returned by value, so they remain usable after the database opened here is gone.
std::vector<LatenessChange> studentLatenessHistoryAt(const QString& location, const QString& studentNumber) {
    auto db = Database::open(location);
    return studentLatenessHistory(*db, studentNumber);
}

// Both ends go to the query as UTC text in the record's own format, so callers may pass local
// times.
std::vector<LatenessChange> latenessChanges(Database& db, const QDateTime& from, const QDateTime& to,
                                            const QString& who) {
    return changesOf(db.queryRows(changesQuery(onServer(db), utcText(from), utcText(to), who)));
}

std::vector<LatenessChange> latenessChangesAt(const QString& location, const QDateTime& from,
                                              const QDateTime& to, const QString& who) {
    auto db = Database::open(location);
    return latenessChanges(*db, from, to, who);
}

} // namespace tardel::data
