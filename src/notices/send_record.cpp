/*
 * Keeps a durable log of message sends in an SQLite file and answers from it whether a message has
 * gone already. A send goes through beginSend, which commits a "sending" row and hands back its
 * id, and then finishSend, which turns that row into "sent" or "failed". alreadySent counts rows
 * by the five parts of the key, so beginSend can check and claim within one transaction. Each
 * SendRecord has its own named Qt connection, which its methods look up by name, so an object must
 * be used on the thread that made it. Database failures in these steps come out as RecordError.
 */
#include "send_record.h"

#include "data/server_address.h"

#include <QDir>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

namespace tardel::notices {

QString channelName(Channel channel) {
    return channel == Channel::Mail ? QStringLiteral("mail") : QStringLiteral("sms");
}

QString channelText(Channel channel) {
    return channel == Channel::Mail ? QStringLiteral("بريد") : QStringLiteral("رسالة قصيرة");
}

QString SendEntry::stateText() const {
    switch (state) {
    case SendState::Sent:
        return QStringLiteral("أُرسلت");
    case SendState::Failed:
        return QStringLiteral("تعذر الإرسال: ") + reason;
    case SendState::Sending:
        break;
    }
    return QStringLiteral("لم تُعرف النتيجة (انقطع الإرسال)");
}

namespace {
const QString kFileName = QStringLiteral("tardel_notices.sqlite");

QString stateName(SendState state) {
    return state == SendState::Sent     ? QStringLiteral("sent")
           : state == SendState::Failed ? QStringLiteral("failed")
                                        : QStringLiteral("sending");
}

// Anything but the two finished names reads as Sending, so an unfamiliar state is shown as an
// unknown result rather than as a success or a failure.
SendState stateOf(const QString& name) {
    return name == u"sent" ? SendState::Sent : name == u"failed" ? SendState::Failed : SendState::Sending;
}

// Stored in UTC with milliseconds, in the same format sendsOf parses, so the times survive the
// round trip whatever the computer's time zone.
QString timeText(const QDateTime& at) {
    return at.toUTC().toString(Qt::ISODateWithMs);
}
} // namespace

QString SendRecord::pathIn(const QString& folder) {
    return QDir(folder).filePath(kFileName);
}

QString recordPathFor(const QString& location) {
    if (!data::isServerAddress(location))
        return SendRecord::pathIn(location);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // SQLite creates a missing file but not a missing folder, so the folder has to exist before
    // the record is opened.
    QDir().mkpath(folder);
    return SendRecord::pathIn(folder);
}

QString schoolKeyOf(const QString& schoolPath) {
    // The text after the last '#' wins, otherwise the text after the last '/': "x#north" gives
    // "north" and "data/a.db" gives "a.db". With neither mark lastIndexOf returns -1, so mid
    // starts at 0 and the whole text is the key. Changing this result would detach a school from
    // its earlier rows.
    const qsizetype hash = schoolPath.lastIndexOf(u'#');
    if (hash >= 0)
        return schoolPath.mid(hash + 1);
    return schoolPath.mid(schoolPath.lastIndexOf(u'/') + 1);
}

SendRecord::SendRecord(const QString& path)
    : m_path(path), m_connection(QStringLiteral("tardel_notices_") + QUuid::createUuid().toString()) {
    // The random part of the name matters: adding a connection under a name already in use
    // replaces the old one, so two records in one process would disturb each other.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    // Lets a statement wait up to five seconds for another program's lock before it fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        throw RecordError{QStringLiteral("تعذر فتح سجل الرسائل %1: %2")
                              .arg(QDir::toNativeSeparators(path), db.lastError().text())};
    QSqlQuery q(db);
    // Each write is its own transaction, on disk before the next step.
    if (!q.exec(QStringLiteral("pragma synchronous = full")) ||
        !q.exec(QStringLiteral("create table if not exists notice_sends ("
                               " id integer primary key,"
                               " school text not null, student text not null,"
                               " kind text not null, about text not null, channel text not null,"
                               " recipient text not null,"
                               " clerk text not null, os_user text not null,"
                               " started_at text not null, finished_at text,"
                               " state text not null check (state in ('sending','sent','failed')),"
                               " reason text)")) ||
        !q.exec(QStringLiteral("create index if not exists notice_sends_key on notice_sends"
                               " (school, student, kind, about, channel)")))
        throw RecordError{QStringLiteral("تعذر تهيئة سجل الرسائل %1: %2")
                              .arg(QDir::toNativeSeparators(path), q.lastError().text())};
}

SendRecord::~SendRecord() {
    // The false keeps the lookup from reopening the file. The temporary handle is gone by the end
    // of this statement, as Qt wants no handle left when the connection is removed.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

// A "failed" row does not count, so a failed message may be tried again without forcing. One
// failed and one sent row for the same key give a count of 1, hence true.
bool SendRecord::alreadySent(const NoticeKey& key) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("select count(*) from notice_sends where school = ? and student = ? and kind = ?"
                             " and about = ? and channel = ? and state in ('sent', 'sending')"));
    // The order must follow the question marks above. A null text becomes an empty one, as
    // beginSend stores it; bound as Null it would equal no row, and an earlier send would be
    // missed.
    for (const QString& v : {key.school, key.student, key.kind, key.about, channelName(key.channel)})
        q.addBindValue(v.isNull() ? QStringLiteral("") : v);
    if (!q.exec() || !q.next())
        throw RecordError{QStringLiteral("تعذر قراءة سجل الرسائل: ") + q.lastError().text()};
    return q.value(0).toLongLong() > 0;
}

// Adds a row for each attempt and leaves earlier ones alone, so a repeated send keeps its history.
// With unlessSent false the check is skipped and the row is written even if the key was sent
// before.
qint64 SendRecord::beginSend(const NoticeKey& key, const QString& recipient, const QString& clerk,
                             const QString& osUser, bool unlessSent) {
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    // The check and the claim are one transaction under the file's write
    // lock: two programs on one record (two clerks, a window and a
    // command) cannot both find a message unsent and both send it.
    if (!q.exec(QStringLiteral("begin immediate")))
        throw RecordError{QStringLiteral("تعذر الكتابة في سجل الرسائل؛ لم يُرسل شيء: ") +
                          q.lastError().text()};
    // Covers the early return and the throws below, so the write lock is not left held. It is
    // dismissed only once the commit has succeeded.
    auto rollback = qScopeGuard([&db] { QSqlQuery(db).exec(QStringLiteral("rollback")); });
    // alreadySent uses this same connection, so its count is taken inside the open transaction and
    // no other program can write between it and the insert.
    if (unlessSent && alreadySent(key))
        return -1;
    q.prepare(QStringLiteral("insert into notice_sends (school, student, kind, about, channel, recipient,"
                             " clerk, os_user, started_at, state) values (?,?,?,?,?,?,?,?,?,'sending')"));
    for (const QString& v : {key.school, key.student, key.kind, key.about, channelName(key.channel),
                             recipient, clerk, osUser, timeText(QDateTime::currentDateTimeUtc())})
        q.addBindValue(v.isNull() ? QStringLiteral("") : v); // a null text would bind as Null
    if (!q.exec())
        throw RecordError{QStringLiteral("تعذر الكتابة في سجل الرسائل؛ لم يُرسل شيء: ") +
                          q.lastError().text()};
    // Taken before q is reused for the commit, which replaces the result the id is read from.
    const qint64 id = q.lastInsertId().toLongLong();
    if (!q.exec(QStringLiteral("commit")))
        throw RecordError{QStringLiteral("تعذر الكتابة في سجل الرسائل؛ لم يُرسل شيء: ") +
                          q.lastError().text()};
    rollback.dismiss();
    return id;
}

// Takes the id from beginSend. With no explicit transaction the update commits by itself, and an
// id without a row changes nothing and raises no error.
void SendRecord::finishSend(qint64 id, bool sent, const QString& reason) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("update notice_sends set state = ?, reason = ?, finished_at = ? where id = ?"));
    q.addBindValue(stateName(sent ? SendState::Sent : SendState::Failed));
    q.addBindValue(reason.isEmpty() ? QVariant() : QVariant(reason));
    q.addBindValue(timeText(QDateTime::currentDateTimeUtc()));
    q.addBindValue(id);
    if (!q.exec())
        throw RecordError{QStringLiteral("تعذر الكتابة في سجل الرسائل: ") + q.lastError().text()};
}

std::vector<SendEntry> SendRecord::sendsOf(const QString& school, const QString& student) {
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    // Ids grow with each insert, so descending id gives newest first without comparing times.
    q.prepare(QStringLiteral("select id, kind, about, channel, recipient, clerk, os_user, started_at,"
                             " finished_at, state, reason from notice_sends where school = ? and student = ?"
                             " order by id desc"));
    q.addBindValue(school);
    q.addBindValue(student);
    if (!q.exec())
        throw RecordError{QStringLiteral("تعذر قراءة سجل الرسائل: ") + q.lastError().text()};
    std::vector<SendEntry> entries;
    while (q.next()) {
        SendEntry e;
        e.id = q.value(0).toLongLong();
        e.key = {school, student, q.value(1).toString(), q.value(2).toString(),
                 q.value(3).toString() == u"sms" ? Channel::Sms : Channel::Mail};
        e.recipient = q.value(4).toString();
        e.clerk = q.value(5).toString();
        e.osUser = q.value(6).toString();
        e.startedAt = QDateTime::fromString(q.value(7).toString(), Qt::ISODateWithMs);
        // A send still "sending" has Null here, which becomes an empty text and then an invalid
        // QDateTime; check isValid before showing it.
        e.finishedAt = QDateTime::fromString(q.value(8).toString(), Qt::ISODateWithMs);
        e.state = stateOf(q.value(9).toString());
        e.reason = q.value(10).toString();
        entries.push_back(std::move(e));
    }
    return entries;
}

} // namespace tardel::notices
