#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The record of every message sent to parents, never a table in the
// administration system's files: on a data folder the program's own SQLite
// file beside the school's (tardel_notices.sqlite); on the office's server a
// table of the record of changes (tardel_audit.notice_sends), written only
// through two functions that the administrator installs with it, so every
// clerk's login shares one record and none can rewrite it. Each send is two
// writes, each its own transaction: "sending" before the message leaves,
// "sent" or "failed" after. A crash between them leaves "sending": the
// message may have gone, so it counts as sent for the never-twice rule (a
// parent told twice is worse than one told once) and is listed as "لم تُعرف
// النتيجة" until the clerk sends it again on purpose. So does a message the
// server had whole and never answered for.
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

// Where a record is kept: a file of the program's own, or the table the
// administrator installs on the office's server beside the record of
// changes (tardel-copy --install-audit), shared by every clerk's login.
class RecordStore;

class SendRecord {
public:
    // The record file at path, made (with its table) when missing.
    explicit SendRecord(const QString& path);
    ~SendRecord();
    SendRecord(const SendRecord&) = delete;
    SendRecord& operator=(const SendRecord&) = delete;

    // The record of a place the program works on (a data folder or the
    // server's address): tardel_notices.sqlite in the folder, made when
    // missing; on the server the shared table, or RecordError saying it is
    // not installed. With ifThere, nothing is made and a place without a
    // record gives nullptr.
    static std::unique_ptr<SendRecord> of(const QString& location, bool ifThere = false);

    // Whether a message of this key was sent, or may have been (a
    // "sending" that never ended, or ended with no answer).
    bool alreadySent(const NoticeKey& key);
    // Written and committed before the message leaves; its id. With
    // unlessSent, nothing is written and -1 returned when alreadySent, both
    // decided in one transaction under the record's write lock.
    qint64 beginSend(const NoticeKey& key, const QString& recipient, const QString& clerk,
                     const QString& osUser, bool unlessSent = false);
    // Written and committed after it: Sent, Failed, or Sending with the
    // reason when the message may have gone (no answer after it was
    // handed over).
    void finishSend(qint64 id, SendState state, const QString& reason);
    // One student's sends of a school, newest first.
    std::vector<SendEntry> sendsOf(const QString& school, const QString& student);

    // Where the record of a data folder lives.
    static QString pathIn(const QString& folder);

private:
    explicit SendRecord(std::unique_ptr<RecordStore> store);
    std::unique_ptr<RecordStore> m_store;
};

// The school's name in the record: its file's name, or its schema on the
// server.
QString schoolKeyOf(const QString& schoolPath);

} // namespace tardel::notices
