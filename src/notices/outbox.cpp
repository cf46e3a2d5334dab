/*
 * Builds the list of messages to send and then sends it. dayNoticePlan and letterPlan make one
 * Delivery for each contact they find, with a refusal inside it when a check fails; lines, parents
 * and refused only read that list. sendingSetup chooses the channels, readPasswords must then fill
 * in the passwords, and sendPlan works through the deliveries in order, opening a record before a
 * message goes out and closing it with the outcome. resultsSummary counts what came back.
 */
#include "outbox.h"

#include "contacts.h"
#include "data/audit.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

namespace tardel::notices {

// A student reached by both e-mail and SMS is counted once, since the set holds students, not
// messages. One whose deliveries were all refused is not counted.
int Plan::parents() const {
    QSet<QString> reached;
    for (const Delivery& d : deliveries)
        if (d.refusal.isEmpty())
            reached.insert(d.key.student);
    return int(reached.size());
}

int Plan::refused() const {
    return int(std::count_if(deliveries.begin(), deliveries.end(),
                             [](const Delivery& d) { return !d.refusal.isEmpty(); }));
}

QStringList Plan::lines() const {
    QStringList out;
    for (const Delivery& d : deliveries) {
        // simplified() folds line breaks, so a refused contact, shown as stored, cannot split the
        // line. All four values go in with one arg call, so a "%2" inside a name is left alone.
        QString line = QStringLiteral("%1 %2 → %3 (%4)")
                           .arg(d.key.student, d.studentName.simplified(), d.recipient.simplified(),
                                channelText(d.key.channel));
        if (!d.refusal.isEmpty())
            line += QStringLiteral(": مرفوض — ") + d.refusal;
        out << line;
    }
    if (!contactsNote.isEmpty())
        out << contactsNote;
    out << QStringLiteral("الطلاب: %1، أولياء أمور تصلهم رسالة: %2، رسائل مرفوضة: %3")
               .arg(students)
               .arg(parents())
               .arg(refused());
    out << QStringLiteral("بلا بريد: %1، بلا رقم جوال: %2، لا تصلهم رسالة: %3")
               .arg(withoutEmail)
               .arg(withoutMobile)
               .arg(withoutAny);
    return out;
}

namespace {

// Adds the deliveries of one student by one channel; false when the
// student has no contact on it.
bool addDelivery(Plan& plan, NoticeKey key, const QString& name, const Checked& checkedName,
                 const QString& stored, const QString& subject, const QString& text,
                 const std::optional<Attachment>& attachment, const QString& extraRefusal = {}) {
    // A blank contact adds nothing. A bad one still becomes a delivery, a refused one, and returns
    // true: the student then counts under refused, not as lacking a contact.
    if (stored.trimmed().isEmpty())
        return false;
    const Checked to = key.channel == Channel::Mail ? checkedEmail(stored) : checkedMobile(stored);
    Delivery d;
    d.key = std::move(key);
    d.studentName = name;
    d.recipient = isRefused(to) ? stored : checkedValue(to);
    // Only one reason is kept: the name's first, then the contact's, then the caller's. A bad name
    // with a text that is too long shows the name's.
    d.refusal = isRefused(checkedName) ? checkedValue(checkedName)
                : isRefused(to)        ? checkedValue(to)
                                       : extraRefusal;
    d.subject = subject;
    d.text = text;
    d.attachment = attachment;
    plan.deliveries.push_back(std::move(d));
    return true;
}

} // namespace

Plan dayNoticePlan(const QString& school, const std::vector<LateOnDay>& late, const ContactBook& contacts,
                   const Channels& channels, const QTime& start, const QString& hijriDate) {
    Plan plan;
    plan.contactsNote = contacts.missingColumnsSentence();
    plan.students = int(late.size());
    for (const LateOnDay& l : late) {
        const Checked name = checkedName(l.student.name);
        // A refused name is kept as stored so that the plan can show it; addDelivery refuses the
        // message itself.
        const QString shown = isRefused(name) ? l.student.name : checkedValue(name);
        const QString text = dayNoticeText(shown, start, l.minutes);
        const GuardianContacts c = contacts.byStudent.value(l.student.number.trimmed());
        // reached means that a contact is stored, even one that is refused. With both channels on
        // and only an e-mail stored, withoutMobile grows by 1 while withoutEmail and withoutAny
        // stay as they are.
        bool reached = false;
        if (channels.mail) {
            const bool has =
                addDelivery(plan, {school, l.student.number, QStringLiteral("day"), hijriDate, Channel::Mail},
                            shown, name, c.email, dayNoticeSubject(shown), text, std::nullopt);
            plan.withoutEmail += !has;
            reached = reached || has;
        }
        if (channels.sms) {
            const bool has =
                addDelivery(plan, {school, l.student.number, QStringLiteral("day"), hijriDate, Channel::Sms},
                            shown, name, c.mobile, {}, text, std::nullopt,
                            smsTooLong(text, channels.smsPartLength, channels.smsMaxParts));
            plan.withoutMobile += !has;
            reached = reached || has;
        }
        plan.withoutAny += !reached;
    }
    return plan;
}

Plan letterPlan(const QString& school, const std::vector<lateness::Student>& students,
                const ContactBook& contacts, int level, const QString& levelName, const QString& about,
                const std::function<Letter(const lateness::Student&)>& letterOf) {
    Plan plan;
    plan.contactsNote = contacts.missingColumnsSentence();
    plan.students = int(students.size());
    for (const lateness::Student& s : students) {
        const Checked name = checkedName(s.name);
        const QString shown = isRefused(name) ? s.name : checkedValue(name);
        const GuardianContacts c = contacts.byStudent.value(s.number.trimmed());
        // Letters go by e-mail only, so a missing address counts in both totals at once.
        if (c.email.trimmed().isEmpty()) {
            ++plan.withoutEmail;
            ++plan.withoutAny;
            continue;
        }
        Letter letter;
        // letterOf runs only when name and address pass. Otherwise letter stays empty, and
        // addDelivery refuses the delivery for that same name or address, so the empty text is
        // never sent.
        if (!isRefused(name) && !isRefused(checkedEmail(c.email)))
            letter = letterOf(s);
        addDelivery(plan, {school, s.number, QStringLiteral("letter-%1").arg(level), about, Channel::Mail},
                    shown, name, c.email, letterSubject(shown, levelName), letter.text,
                    Attachment{asciiFileName(QStringLiteral("letter"), s.number), letter.pdf});
        // Blank addresses were skipped above, so addDelivery has just appended this student's
        // delivery and back() is that one. A refusal it already has is kept.
        if (!letter.refusal.isEmpty() && !plan.deliveries.empty() && plan.deliveries.back().refusal.isEmpty())
            plan.deliveries.back().refusal = letter.refusal;
    }
    return plan;
}

std::vector<DeliveryResult> sendPlan(const std::vector<Delivery>& deliveries, SendRecord& record,
                                     const Senders& senders, const RunOptions& options,
                                     const std::function<bool(int, int)>& progress) {
    // All results start as NotTried; a run stopped after 2 of 5 deliveries leaves 3 that way.
    std::vector<DeliveryResult> results(deliveries.size());
    const int total = int(deliveries.size());
    for (int i = 0; i < total; ++i) {
        const Delivery& d = deliveries[size_t(i)];
        DeliveryResult& r = results[size_t(i)];
        QString refusal = d.refusal;
        const bool mail = d.key.channel == Channel::Mail;
        // A channel without a sender is refused like a bad delivery, which also guards the
        // dereferences of senders below.
        if (refusal.isEmpty() && mail && !senders.mail)
            refusal = QStringLiteral("لم يُضبط خادم البريد في الإعدادات.");
        if (refusal.isEmpty() && !mail && !senders.sms)
            refusal = QStringLiteral("لم تُضبط بوابة الرسائل القصيرة في الإعدادات.");
        // Runs before the refusal is acted on, so refused deliveries are recorded too, and one
        // already sent is reported as AlreadySent even if it would now be refused. If this throws,
        // the message has not gone.
        const qint64 id =
            record.beginSend(d.key, d.recipient, options.clerk.isEmpty() ? data::clerkName() : options.clerk,
                             options.osUser.isEmpty() ? data::osUserName() : options.osUser, !options.again);
        if (id < 0) {
            r = {Result::AlreadySent, QStringLiteral("سبق إرسالها")};
        } else {
            if (!refusal.isEmpty()) {
                record.finishSend(id, SendState::Failed, refusal);
                r = {Result::Refused, refusal};
            } else {
                SendOutcome outcome;
                if (mail) {
                    MailMessage m{senders.mail->from, senders.mail->fromName, d.recipient, d.subject, d.text,
                                  d.attachment};
                    outcome = sendMail(*senders.mail, senders.mailPassword, d.recipient,
                                       mailBytes(m, QDateTime::currentDateTime()));
                } else {
                    outcome = sendSms(*senders.sms, senders.smsPassword, d.recipient, d.text);
                }
                // mayHaveGone must be tested before settling on Failed, because sent is false in
                // both cases.
                const SendState state = outcome.sent          ? SendState::Sent
                                        : outcome.mayHaveGone ? SendState::Sending
                                                              : SendState::Failed;
                record.finishSend(id, state, outcome.reason);
                r = {outcome.sent          ? Result::Sent
                     : outcome.mayHaveGone ? Result::MayHaveGone
                                           : Result::Failed,
                     outcome.reason};
            }
        }
        // Asked after skipped and refused deliveries too, so the first number is a place in the
        // list, not a count of messages sent.
        if (progress && !progress(i + 1, total))
            break;
    }
    return results;
}

SendingSetup sendingSetup(const QString& settingsFile, bool mailOnly) {
    SendingSetup setup;
    const MailSettings mail = readMailSettings(settingsFile);
    const SmsSettings sms = readSmsSettings(settingsFile);
    // Problems come first because the readers fill in a server or gateway even when a setting is
    // wrong. With mailOnly an SMS problem is ignored; without it, a problem in either channel
    // stops both.
    if (!mail.problem.isEmpty() || (!mailOnly && !sms.problem.isEmpty())) {
        setup.problem = !mail.problem.isEmpty() ? mail.problem : sms.problem;
        return setup;
    }
    setup.channels.mail = mail.server.has_value();
    setup.channels.sms = !mailOnly && sms.gateway.has_value();
    if (!setup.channels.mail && !setup.channels.sms) {
        setup.problem =
            mailOnly ? QStringLiteral("لم يُضبط خادم البريد في الإعدادات ([mail] server).")
                     : QStringLiteral("لم يُضبط البريد ولا الرسائل القصيرة في الإعدادات ([mail] أو [sms]).");
        return setup;
    }
    setup.senders.mail = mail.server;
    // The plan checks the length of texts with these limits, so they must come from the gateway
    // that will send.
    if (setup.channels.sms) {
        setup.senders.sms = sms.gateway;
        setup.channels.smsPartLength = sms.gateway->partLength;
        setup.channels.smsMaxParts = sms.gateway->maxParts;
    }
    return setup;
}

QString readPasswords(Senders& senders, const std::function<Secret(SecretFor)>& read) {
    // A password is read only when it is used: transferMail logs in only with a user, and the
    // gateway's password counts only if its template has {password}. One already there is kept, so
    // a second call after an SMS problem does not ask for the mail password again.
    if (senders.mail && !senders.mail->user.isEmpty() && senders.mailPassword.isEmpty()) {
        const Secret secret = read(SecretFor::Mail);
        if (!secret.ok())
            return secret.problem;
        senders.mailPassword = secret.text;
    }
    if (senders.sms && senders.sms->urlTemplate.contains(QStringLiteral("{password}")) &&
        senders.smsPassword.isEmpty()) {
        const Secret secret = read(SecretFor::Sms);
        if (!secret.ok())
            return secret.problem;
        senders.smsPassword = secret.text;
    }
    return {};
}

QString resultsSummary(const std::vector<DeliveryResult>& results) {
    int sent = 0, failed = 0, already = 0, refused = 0, left = 0, unknown = 0;
    for (const DeliveryResult& r : results) {
        // Each comparison adds 1 or 0, and the six cover every value of Result, so the counts add
        // up to the number of results.
        sent += r.result == Result::Sent;
        failed += r.result == Result::Failed;
        already += r.result == Result::AlreadySent;
        refused += r.result == Result::Refused;
        left += r.result == Result::NotTried;
        unknown += r.result == Result::MayHaveGone;
    }
    QString text = QStringLiteral("أُرسلت %1، تعذرت %2، سبق إرسالها %3، رُفضت %4")
                       .arg(sent)
                       .arg(failed)
                       .arg(already)
                       .arg(refused);
    if (unknown > 0)
        text += QStringLiteral("، لم تُعرف نتيجتها %1").arg(unknown);
    if (left > 0)
        text += QStringLiteral("، لم تُرسل بعد الإيقاف %1").arg(left);
    return text;
}

} // namespace tardel::notices
