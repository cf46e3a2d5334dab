/*
 * Logs each send in one of two stores behind RecordStore: FileStore keeps a SQLite file,
 * ServerStore uses a shared table through data::Database. SendRecord::of picks the store from the
 * location, and the public methods for sends pass straight on to it. A send calls beginSend first,
 * which commits a 'sending' row and returns its id, then finishSend with that id to set the
 * outcome. Both stores build key values with keyValues and read rows back through entryOf, so the
 * column order must agree among all of them. Database errors reach the caller as RecordError.
 */
#include "send_record.h"

#include "data/database.h"
#include "data/server_address.h"
#include "data/sql_texts.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <QUuid>

namespace tardel::notices {

QString channelName(Channel channel) {
    return channel == Channel::Mail ? QStringLiteral("mail") : QStringLiteral("sms");
}

QString channelText(Channel channel) {
    return channel == Channel::Mail ? QStringLiteral("بريد") : QStringLiteral("رسالة قصيرة");
}

// Sending covers two cases, told apart by reason: with a reason, the send ended without a known
// result; with none, no end was recorded for it. Both leave the switch for the lines after it.
QString SendEntry::stateText() const {
    switch (state) {
    case SendState::Sent:
        return QStringLiteral("أُرسلت");
    case SendState::Failed:
        return QStringLiteral("تعذر الإرسال: ") + reason;
    case SendState::Sending:
        break;
    }
    if (!reason.isEmpty())
        return QStringLiteral("لم تُعرف النتيجة: ") + reason;
    return QStringLiteral("لم تُعرف النتيجة (انقطع الإرسال)");
}

namespace {
const QString kFileName = QStringLiteral("tardel_notices.sqlite");

// These words are stored, and the table's check constraint allows no others. A new state needs a
// word here, in the constraint and in stateOf.
QString stateName(SendState state) {
    return state == SendState::Sent     ? QStringLiteral("sent")
           : state == SendState::Failed ? QStringLiteral("failed")
                                        : QStringLiteral("sending");
}

// A word that is neither "sent" nor "failed" reads as Sending, so an unfamiliar row is shown as
// having an unknown result, not as a success or a failure.
SendState stateOf(const QString& name) {
    return name == u"sent" ? SendState::Sent : name == u"failed" ? SendState::Failed : SendState::Sending;
}

// Stored in UTC so that rows written under different local zones compare: 10:05 at UTC+3 is kept
// as 07:05.
QString timeText(const QDateTime& at) {
    return at.toUTC().toString(Qt::ISODateWithMs);
}
} // namespace

QString SendRecord::pathIn(const QString& folder) {
    return QDir(folder).filePath(kFileName);
}

// The part after the last '#' wins, else the part after the last '/': "a/b#north" gives "north"
// and "a/b.db" gives "b.db". With neither, lastIndexOf gives -1 and mid(0) returns the whole text.
// Rows are found by this key, so a changed rule would no longer match rows already written.
QString schoolKeyOf(const QString& schoolPath) {
    const qsizetype hash = schoolPath.lastIndexOf(u'#');
    if (hash >= 0)
        return schoolPath.mid(hash + 1);
    return schoolPath.mid(schoolPath.lastIndexOf(u'/') + 1);
}

// What SendRecord needs of a place to keep rows. In beginSend, who holds recipient, clerk and
// osUser in that order, as SendRecord::beginSend builds it; the stores bind it by position.
class RecordStore {
public:
    virtual ~RecordStore() = default;
    virtual bool alreadySent(const NoticeKey& key) = 0;
    virtual qint64 beginSend(const NoticeKey& key, const QStringList& who, bool unlessSent) = 0;
    virtual void finishSend(qint64 id, SendState state, const QString& reason) = 0;
    virtual std::vector<SendEntry> sendsOf(const QString& school, const QString& student) = 0;
};

namespace {

const QString kNotWritten = QStringLiteral("تعذر الكتابة في سجل الرسائل؛ لم يُرسل شيء: ");
const QString kNotRead = QStringLiteral("تعذر قراءة سجل الرسائل: ");

// The key's values as bound; a null text would bind as Null.
QVariantList keyValues(const NoticeKey& key) {
    // The order is that of the placeholders in kKeyIs and of the first five columns of the insert;
    // change all of them together. The columns are declared not null, so a null QString is bound
    // as an empty text.
    QVariantList values;
    for (const QString& v : {key.school, key.student, key.kind, key.about, channelName(key.channel)})
        values << (v.isNull() ? QStringLiteral("") : v);
    return values;
}

// Reads a row by position: id, kind, about, channel, recipient, clerk, os_user, started_at,
// finished_at, state, reason. Both sendsOf queries select in this order. School and student are
// not selected, as the query already fixed them, and come from the caller.
SendEntry entryOf(const QString& school, const QString& student, const QVariantList& row) {
    SendEntry e;
    e.id = row.value(0).toLongLong();
    e.key = {school, student, row.value(1).toString(), row.value(2).toString(),
             row.value(3).toString() == u"sms" ? Channel::Sms : Channel::Mail};
    e.recipient = row.value(4).toString();
    e.clerk = row.value(5).toString();
    e.osUser = row.value(6).toString();
    e.startedAt = QDateTime::fromString(row.value(7).toString(), Qt::ISODateWithMs);
    // Marks the parsed clock time as UTC without shifting it. The server's text carries no zone
    // and would otherwise be taken as local time.
    e.startedAt.setTimeZone(QTimeZone::utc());
    // A send with no recorded end has null here in the file and '' from the server; both give an
    // empty text, and finishedAt stays invalid.
    if (!row.value(8).toString().isEmpty()) {
        e.finishedAt = QDateTime::fromString(row.value(8).toString(), Qt::ISODateWithMs);
        e.finishedAt.setTimeZone(QTimeZone::utc());
    }
    e.state = stateOf(row.value(9).toString());
    e.reason = row.value(10).toString();
    return e;
}

const QString kKeyIs =
    QStringLiteral("school = ? and student = ? and kind = ? and about = ? and channel = ?");

// The record file of a data folder. The check and the claim are one
// transaction under the file's write lock.
class FileStore final : public RecordStore {
public:
    // Each store opens a connection under a name of its own, since Qt keeps connections in a
    // registry by name and a second store with the same name would replace the first. The table
    // and index are created only if missing, so opening an existing file keeps its rows.
    explicit FileStore(const QString& path)
        : m_path(path), m_connection(QStringLiteral("tardel_notices_") + QUuid::createUuid().toString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(path);
        // In milliseconds: a writer that meets another program's lock waits up to five seconds
        // before its statement fails.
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
    // The temporary handle is gone by the end of the first statement. removeDatabase needs that,
    // as Qt warns and breaks queries when a connection is removed while a handle to it is in use.
    ~FileStore() override {
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }

    // Failed rows are not counted, so a message whose only rows are 'failed' may be tried again.
    // beginSend calls this inside its transaction, on the same connection, so the count holds
    // until the insert.
    bool alreadySent(const NoticeKey& key) override {
        QSqlQuery q = bound(QStringLiteral("select count(*) from notice_sends where ") + kKeyIs +
                                QStringLiteral(" and state in ('sent', 'sending')"),
                            keyValues(key));
        if (!q.exec() || !q.next())
            throw RecordError{kNotRead + q.lastError().text()};
        return q.value(0).toLongLong() > 0;
    }

    qint64 beginSend(const NoticeKey& key, const QStringList& who, bool unlessSent) override {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlQuery q(db);
        // Two programs on one record (two clerks, a window and a command)
        // cannot both find a message unsent and both send it.
        if (!q.exec(QStringLiteral("begin immediate")))
            throw RecordError{kNotWritten + q.lastError().text()};
        // Undoes the transaction on each way out before the commit: the -1 return and the throws.
        // Without it the write lock would stay held and the next "begin immediate" on this
        // connection would fail.
        auto rollback = qScopeGuard([&db] { QSqlQuery(db).exec(QStringLiteral("rollback")); });
        if (unlessSent && alreadySent(key))
            return -1;
        // Nine values for nine placeholders: five of the key, three from who, then the start time.
        // The state is written into the SQL itself.
        QVariantList values = keyValues(key);
        for (const QString& v : who)
            values << (v.isNull() ? QStringLiteral("") : v);
        values << timeText(QDateTime::currentDateTimeUtc());
        q = bound(QStringLiteral("insert into notice_sends (school, student, kind, about, channel, recipient,"
                                 " clerk, os_user, started_at, state) values (?,?,?,?,?,?,?,?,?,'sending')"),
                  values);
        if (!q.exec())
            throw RecordError{kNotWritten + q.lastError().text()};
        // Read before the commit, because q is used again for it and would lose the insert's
        // result.
        const qint64 id = q.lastInsertId().toLongLong();
        if (!q.exec(QStringLiteral("commit")))
            throw RecordError{kNotWritten + q.lastError().text()};
        rollback.dismiss();
        return id;
    }

    // An empty reason is stored as null, which entryOf reads back as an empty text. The id must be
    // one that beginSend returned, not its -1.
    void finishSend(qint64 id, SendState state, const QString& reason) override {
        QSqlQuery q = bound(QStringLiteral("update notice_sends set state = ?, reason = ?, finished_at = ?"
                                           " where id = ?"),
                            {stateName(state), reason.isEmpty() ? QVariant() : QVariant(reason),
                             timeText(QDateTime::currentDateTimeUtc()), id});
        if (!q.exec())
            throw RecordError{QStringLiteral("تعذر الكتابة في سجل الرسائل: ") + q.lastError().text()};
    }

    std::vector<SendEntry> sendsOf(const QString& school, const QString& student) override {
        QSqlQuery q = bound(QStringLiteral("select id, kind, about, channel, recipient, clerk, os_user,"
                                           " started_at, finished_at, state, reason from notice_sends"
                                           " where school = ? and student = ? order by id desc"),
                            {school, student});
        if (!q.exec())
            throw RecordError{kNotRead + q.lastError().text()};
        std::vector<SendEntry> entries;
        while (q.next()) {
            QVariantList row;
            // Eleven is the number of columns selected above; a column added there must be counted
            // here and read in entryOf.
            for (int i = 0; i < 11; ++i)
                row << q.value(i);
            entries.push_back(entryOf(school, student, row));
        }
        return entries;
    }

private:
    // Values are bound by position, so they must come in the order of the question marks. Passing
    // false fetches the handle without trying to reopen the connection. Errors show when the
    // caller runs exec.
    QSqlQuery bound(const QString& sql, const QVariantList& values) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        return q;
    }

    QString m_path;
    QString m_connection;
};

// The shared record on the office's server. Clerks' logins may read its
// table but write it only through the two functions installed with it: the
// claim locks the table, checks and inserts in one call (so two clerks
// never both send one message), and the end of a send may be written only
// by the login that claimed it, and only once.
class ServerStore final : public RecordStore {
public:
    explicit ServerStore(std::shared_ptr<data::Database> db) : m_db(std::move(db)) {}

    // A count gives one row even when nothing matches, so front() has a row to read.
    bool alreadySent(const NoticeKey& key) override {
        return rows(data::SqlText{QStringLiteral("select count(*) from tardel_audit.notice_sends where ") +
                                      kKeyIs + QStringLiteral(" and state in ('sent', 'sending')"),
                                  keyValues(key)},
                    kNotRead)
                   .front()
                   .value(0)
                   .toLongLong() > 0;
    }

    // Sends the same eight values as the file store's insert has before its time, then unlessSent
    // as the ninth. The check is left to the claim call: calling alreadySent first would let
    // another clerk claim between the two.
    qint64 beginSend(const NoticeKey& key, const QStringList& who, bool unlessSent) override {
        QVariantList values = keyValues(key);
        for (const QString& v : who)
            values << (v.isNull() ? QStringLiteral("") : v);
        values << unlessSent;
        return rows({data::noticeClaimQuery(), values}, kNotWritten).front().value(0).toLongLong();
    }

    // A false answer means the row was not updated, and is raised as an error so that the caller
    // does not take the outcome as recorded.
    void finishSend(qint64 id, SendState state, const QString& reason) override {
        const QString error = QStringLiteral("تعذر الكتابة في سجل الرسائل: ");
        if (!rows({data::noticeFinishQuery(), {id, stateName(state), reason}}, error)
                 .front()
                 .value(0)
                 .toBool())
            throw RecordError{error + QStringLiteral("لم يُجد السطر الذي بدأ به هذا الإرسال.")};
    }

    // Times are turned into the text form entryOf parses, in UTC with milliseconds, and nulls into
    // '' so that both stores hand it rows of one shape.
    std::vector<SendEntry> sendsOf(const QString& school, const QString& student) override {
        std::vector<SendEntry> entries;
        for (const QVariantList& row :
             rows({QStringLiteral("select id, kind, about, channel, recipient, clerk, os_user,"
                                  " to_char(started_at at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS'),"
                                  " coalesce(to_char(finished_at at time zone 'UTC',"
                                  " 'YYYY-MM-DD\"T\"HH24:MI:SS.MS'), ''), state, coalesce(reason, '')"
                                  " from tardel_audit.notice_sends where school = ? and student = ?"
                                  " order by id desc"),
                   {school, student}},
                  kNotRead))
            entries.push_back(entryOf(school, student, row));
        return entries;
    }

private:
    // Turns DbError into RecordError, so callers of SendRecord have one error type to catch. The
    // failure text goes in front and tells whether reading or writing failed.
    std::vector<QVariantList> rows(const data::SqlText& sql, const QString& failure) {
        try {
            return m_db->queryRows(sql);
        } catch (const data::DbError& e) {
            throw RecordError{failure + e.message()};
        }
    }

    std::shared_ptr<data::Database> m_db;
};

} // namespace

SendRecord::SendRecord(const QString& path) : m_store(std::make_unique<FileStore>(path)) {}
SendRecord::SendRecord(std::unique_ptr<RecordStore> store) : m_store(std::move(store)) {}
SendRecord::~SendRecord() = default;

// With ifThere, nullptr means only that the file or the installed table is absent; a server that
// cannot be reached or queried still throws RecordError.
std::unique_ptr<SendRecord> SendRecord::of(const QString& location, bool ifThere) {
    if (!data::isServerAddress(location)) {
        const QString path = pathIn(location);
        if (ifThere && !QFileInfo::exists(path))
            return nullptr;
        return std::unique_ptr<SendRecord>(new SendRecord(path));
    }
    try {
        // The school's own schema is replaced by public: the record is shared between schools, and
        // a row's school column tells them apart.
        auto db = data::Database::open(data::inSchema(location, QStringLiteral("public")));
        if (!db->queryRows({data::noticeRecordInstalledQuery(), {}}).front().value(0).toBool()) {
            if (ifThere)
                return nullptr;
            // Passes the catch below untouched, as that takes only DbError.
            throw RecordError{QStringLiteral(
                "لا يحفظ الخادم سجل الرسائل المشترك بين الموظفين بعد؛ لم يُرسل شيء. يثبّته مسؤول الخادم "
                "بالأمر tardel-copy --install-audit.")};
        }
        // Written with new because this constructor is private and std::make_unique could not call
        // it.
        return std::unique_ptr<SendRecord>(new SendRecord(std::make_unique<ServerStore>(std::move(db))));
    } catch (const data::DbError& e) {
        throw RecordError{QStringLiteral("تعذر فتح سجل الرسائل على الخادم: ") + e.message()};
    }
}

bool SendRecord::alreadySent(const NoticeKey& key) {
    return m_store->alreadySent(key);
}

qint64 SendRecord::beginSend(const NoticeKey& key, const QString& recipient, const QString& clerk,
                             const QString& osUser, bool unlessSent) {
    return m_store->beginSend(key, {recipient, clerk, osUser}, unlessSent);
}

void SendRecord::finishSend(qint64 id, SendState state, const QString& reason) {
    m_store->finishSend(id, state, reason);
}

std::vector<SendEntry> SendRecord::sendsOf(const QString& school, const QString& student) {
    return m_store->sendsOf(school, student);
}

} // namespace tardel::notices
