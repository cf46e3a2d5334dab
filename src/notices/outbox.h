#pragma once

#include "mail_sender.h"
#include "message.h"
#include "notice_settings.h"
#include "recipients.h"
#include "send_record.h"
#include "sms_sender.h"

#include <QTime>
#include <functional>
#include <optional>
#include <vector>

// From who should be told to what was sent: the plan (one delivery per
// message, each checked before anything leaves) and the run that sends it,
// one message at a time, keeping the never-twice rule and the record. The
// preview, the command's --dry-run and the window's list all read the plan.
namespace tardel::notices {

struct Delivery {
    NoticeKey key;
    QString studentName;
    QString recipient;     // the checked address or number; as stored when refused
    QString refusal;       // why it cannot be sent (a hostile value, a text too long); empty: it can
    QString subject, text; // subject: e-mail only
    std::optional<Attachment> attachment;
};

struct Plan {
    std::vector<Delivery> deliveries;
    int students = 0;      // how many the messages are about
    int withoutEmail = 0;  // with e-mail on, students without an address
    int withoutMobile = 0; // with SMS on, students without a number
    int withoutAny = 0;    // students no message can reach
    QString contactsNote;  // the school keeps no contacts at all; empty otherwise
    int parents() const;   // students with at least one delivery that can go
    int refused() const;
    // The lines --dry-run prints: one a delivery, then the counts.
    QStringList lines() const;
};

// Which channels are on: the e-mail's and the SMS's settings exist.
struct Channels {
    bool mail = false;
    bool sms = false;
    int smsPartLength = 70, smsMaxParts = 1;
};

// The day's notices of the students late on a Hijri date (the school's day
// starting at start).
Plan dayNoticePlan(const QString& school, const std::vector<LateOnDay>& late, const ContactBook& contacts,
                   const Channels& channels, const QTime& start, const QString& hijriDate);

// A level letter for one student: the e-mail's text and the letter's PDF.
struct Letter {
    QString text;
    QByteArray pdf;
    QString refusal = {}; // the letter could not be made: its message is refused, never sent empty
};
// The letters of a level, by e-mail only (a letter is a page, not an SMS).
// about names what the letter covers (the period's text); letterOf is asked
// for the students with an address only.
Plan letterPlan(const QString& school, const std::vector<lateness::Student>& students,
                const ContactBook& contacts, int level, const QString& levelName, const QString& about,
                const std::function<Letter(const lateness::Student&)>& letterOf);

// The senders with their passwords; a channel without its settings is off.
struct Senders {
    std::optional<MailServer> mail;
    QString mailPassword;
    std::optional<SmsGateway> sms;
    QString smsPassword;
};

// The channels and senders the settings turn on (passwords not yet read),
// or the sentence saying what is missing or wrong. mailOnly: for letters.
struct SendingSetup {
    Channels channels;
    Senders senders;
    QString problem;
};
SendingSetup sendingSetup(const QString& settingsFile, bool mailOnly);
// Reads the passwords the senders need through read; the problem, empty
// when they are all there.
QString readPasswords(Senders& senders, const std::function<Secret(SecretFor)>& read);

// MayHaveGone: the server had the whole message and never answered; it is
// kept as "sending" (counted as sent) and goes again only on request.
enum class Result { Sent, Failed, AlreadySent, Refused, NotTried, MayHaveGone };

struct DeliveryResult {
    Result result = Result::NotTried;
    QString reason;
};

struct RunOptions {
    bool again = false;    // send even what the record says was sent
    QString clerk, osUser; // empty: the clerk's name and the user the data layer has
};

// Sends every delivery in order and returns one result each. A refused
// delivery is recorded as failed with its reason and not sent; one already
// sent is skipped unless again. progress(done, total) is asked after each
// message; false stops the run (the rest stay NotTried). Throws RecordError
// when the record cannot be written: nothing is sent without its record.
std::vector<DeliveryResult> sendPlan(const std::vector<Delivery>& deliveries, SendRecord& record,
                                     const Senders& senders, const RunOptions& options,
                                     const std::function<bool(int, int)>& progress = {});

// "أُرسلت 12، تعذرت 1، سبق إرسالها 3، رُفضت 2"
QString resultsSummary(const std::vector<DeliveryResult>& results);

} // namespace tardel::notices
