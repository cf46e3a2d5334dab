#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// The record of every message sent to parents: the program's own SQLite
// file beside the school's (tardel_notices.sqlite), never a table in the
// administration system's files. Each send is two writes, each its own
// transaction: "sending" before the message leaves, "sent" or "failed"
// after. A crash between them leaves "sending": the message may have gone,
// so it counts as sent for the never-twice rule (a parent told twice is
// worse than one told once) and is listed as "لم تُعرف النتيجة" until the
// clerk sends it again on purpose.
namespace tardel::notices {

enum class Channel { Mail, Sms };
QString channelName(Channel channel); // "mail", "sms"
QString channelText(Channel channel); // "بريد", "رسالة قصيرة"

enum class SendState { Sending, Sent, Failed };

// What a message is about: the kind ("day", "letter-2") and the day or
// period it is for (the Hijri date "1446/3/10", or the period's text).
struct NoticeKey {
    QString school; // the school's file or schema name
    QString student;
    QString kind;
    QString about;
    Channel channel = Channel::Mail;
};

struct SendEntry {
    qint64 id = 0;
    NoticeKey key;
    QString recipient;
    QString clerk, osUser;
    QDateTime startedAt, finishedAt; // UTC
    SendState state = SendState::Sending;
    QString reason;
    // "أُرسل", "تعذر: …", "لم تُعرف النتيجة"
    QString stateText() const;
};

// Thrown when the record cannot be opened or written; the message then is
// not sent.
struct RecordError {
    QString message;
};

class SendRecord {
public:
    // Opens the record file, making it (and its table) when missing.
    explicit SendRecord(const QString& path);
    ~SendRecord();
    SendRecord(const SendRecord&) = delete;
    SendRecord& operator=(const SendRecord&) = delete;

    const QString& path() const { return m_path; }

    // Whether a message of this key was sent, or may have been (a dangling
    // "sending").
    bool alreadySent(const NoticeKey& key);
    // Written and committed before the message leaves; its id. With
    // unlessSent, nothing is written and -1 returned when alreadySent, both
    // decided in one transaction under the file's write lock.
    qint64 beginSend(const NoticeKey& key, const QString& recipient, const QString& clerk,
                     const QString& osUser, bool unlessSent = false);
    // Written and committed after it.
    void finishSend(qint64 id, bool sent, const QString& reason);
    // One student's sends of a school, newest first.
    std::vector<SendEntry> sendsOf(const QString& school, const QString& student);

    // Where the record of a data folder lives.
    static QString pathIn(const QString& folder);

private:
    QString m_path;
    QString m_connection;
};

// The record of a place the program works on: tardel_notices.sqlite in the
// data folder; for the office's server, in the user's own data folder (the
// server's schemas get no table of the program's).
QString recordPathFor(const QString& location);
// The school's name in the record: its file's name, or its schema on the
// server.
QString schoolKeyOf(const QString& schoolPath);

} // namespace tardel::notices
