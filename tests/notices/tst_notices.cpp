// The notices' library against real servers: e-mail through an SMTP server
// with STARTTLS and implicit TLS, SMS through an HTTP gateway, hostile
// values refused before anything leaves, and the record's never-twice and
// crash rules.
#include "notices/contacts.h"
#include "notices/mail_sender.h"
#include "notices/message.h"
#include "notices/outbox.h"
#include "notices/send_record.h"
#include "notices/sms_sender.h"
#include "servers.h"

#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tardel;
using namespace tardel::notices;
using test::HttpRecorder;
using test::SmtpRecorder;

namespace {

// Not ASCII, so it cannot travel in a mail header as it is; mailArrivesDecoded expects it back
// unchanged, and subjectWordsStayShort doubles it to force several encoded words.
const QString kSubject = QStringLiteral("تأخر الطالب أحمد علي سعد القحطاني اليوم — إشعار من المدرسة");
// Two lines, with the characters that split or change a form field (&, = and +) and Arabic-Indic
// digits. It begins and ends without white space, because mailArrivesDecoded compares it with the
// trimmed text of the arrived message. It is longer than 70 characters, so as an SMS it needs two
// parts.
const QString kText = QStringLiteral("تأخر ابنكم أحمد علي سعد القحطاني اليوم، وصل 7:42، متأخرًا 32 دقيقة.\n"
                                     "السطر الثاني: 1 & 2 = 3 + ٤٥");

// Bytes of every value, as a PDF's binary streams hold.
QByteArray binaryPdf() {
    QByteArray pdf("%PDF-1.4\n");
    // 2048 bytes hold each of the 256 values eight times, NUL, CR and LF among them, so an
    // attachment treated as text anywhere on the way would come out different. The bytes are the
    // same on every call, which lets a test call this once to send and once more to compare.
    for (int i = 0; i < 2048; ++i)
        pdf += char(i % 256);
    return pdf + "\n%%EOF\n";
}

// Settings that succeed as they stand: the recorder's own certificate is the authority and its own
// user logs in. A test that wants a failure changes one field of the result, such as caFile, port
// or timeoutSeconds.
MailServer mailServer(const SmtpRecorder& smtp, MailSecurity security) {
    MailServer s;
    s.host = QStringLiteral("127.0.0.1");
    s.security = security;
    // The port has to follow the security, as the recorder listens for STARTTLS and implicit TLS
    // on different ports.
    s.port = security == MailSecurity::StartTls ? smtp.startTlsPort() : smtp.smtpsPort();
    s.user = SmtpRecorder::kUser;
    s.from = QStringLiteral("office@school.example");
    s.fromName = QStringLiteral("مكتب شؤون الطلاب");
    s.caFile = smtp.file(QStringLiteral("server.pem"));
    // Room enough for a slow machine; the tests that wait for an answer that never comes cut it to
    // 2 seconds.
    s.timeoutSeconds = 20;
    return s;
}

// The address given here goes into the message itself. sendMail takes the recipient once more as
// its own argument, so a caller has to give both the same one.
QByteArray message(const QString& to, const std::optional<Attachment>& attachment = std::nullopt) {
    return mailBytes({QStringLiteral("office@school.example"), QStringLiteral("مكتب شؤون الطلاب"), to,
                      kSubject, kText, attachment},
                     QDateTime::currentDateTime());
}

// The key is made of the school file, the student, the kind of notice, the day and the channel.
// The recipient is not part of it: two deliveries for S1 on one channel are the same notice to the
// record, even with different addresses. The refusal stays empty, so sendPlan takes the delivery
// as fit to send.
Delivery dayDelivery(const QString& student, Channel channel, const QString& to) {
    Delivery d;
    d.key = {QStringLiteral("raRUVI.mdb"), student, QStringLiteral("day"), QStringLiteral("1446/3/10"),
             channel};
    d.studentName = QStringLiteral("أحمد");
    d.recipient = to;
    d.subject = kSubject;
    d.text = kText;
    return d;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot with a _data twin once for each row of it.
// Each test makes the servers and the temporary folder it needs as locals, so no messages or
// records pass from one test or row to the next. A failed QVERIFY or QCOMPARE returns from the
// function it stands in, and the destructors then stop the servers.
class TestNotices : public QObject {
    Q_OBJECT

private slots:
    void mailArrivesDecoded_data();
    void mailArrivesDecoded();
    void mailFailureSentences_data();
    void mailFailureSentences();
    void silentServerGivenUpAndNotRecordedSent();
    void noAnswerAfterWholeMessageMayHaveGone_data();
    void noAnswerAfterWholeMessageMayHaveGone();
    void smsArrivesWhole_data();
    void smsArrivesWhole();
    void smsGatewayRefusal_data();
    void smsGatewayRefusal();
    void smsLength_data();
    void smsLength();
    void hostileValuesRefusedBeforeSending_data();
    void hostileValuesRefusedBeforeSending();
    void sentOnceUnlessAgain();
    void danglingSendingCountsAsSent();
    void twoProgramsClaimEachMessageOnce();
    void subjectWordsStayShort();
    void settingsRefused_data();
    void settingsRefused();
    void passwordTypedWhenKeyringHasNone_data();
    void passwordTypedWhenKeyringHasNone();
};

void TestNotices::mailArrivesDecoded_data() {
    // The column names and types have to match the QFETCH lines of the test, which finds them by
    // name while it runs.
    QTest::addColumn<MailSecurity>("security");
    QTest::addColumn<bool>("withLetter");
    QTest::newRow("starttls, text only") << MailSecurity::StartTls << false;
    QTest::newRow("starttls, letter attached") << MailSecurity::StartTls << true;
    QTest::newRow("implicit tls, letter attached") << MailSecurity::ImplicitTls << true;
}

void TestNotices::mailArrivesDecoded() {
    QFETCH(MailSecurity, security);
    QFETCH(bool, withLetter);
    SmtpRecorder smtp;
    // Without this a server that did not start would show up further down as a failed send, with a
    // misleading reason.
    QVERIFY(smtp.ready());
    std::optional<Attachment> letter;
    // With no letter the optional stays empty and the message has to arrive with no attachment at
    // all, not with an empty one.
    if (withLetter)
        letter = Attachment{asciiFileName(QStringLiteral("letter"), QStringLiteral("S1")), binaryPdf()};
    const SendOutcome outcome =
        sendMail(mailServer(smtp, security), SmtpRecorder::kPassword, QStringLiteral("parent@home.example"),
                 message(QStringLiteral("parent@home.example"), letter));
    // The reason is printed on failure, so the log tells why the sending failed and not just that
    // it did.
    QVERIFY2(outcome.sent, qPrintable(outcome.reason));
    const auto messages = smtp.messages();
    QCOMPARE(messages.size(), size_t(1));
    const QJsonObject m = messages.front();
    QCOMPARE(m.value("from").toString(), QStringLiteral("office@school.example"));
    QCOMPARE(m.value("to").toArray().first().toString(), QStringLiteral("parent@home.example"));
    QCOMPARE(m.value("subject").toString(), kSubject);
    // Trimmed because a mail body may gain a line break at its end; the break between the two
    // lines of kText still has to arrive as a single \n.
    QCOMPARE(m.value("text").toString().trimmed(), kText);
    const QJsonArray attachments = m.value("attachments").toArray();
    QCOMPARE(attachments.size(), withLetter ? 1 : 0);
    if (withLetter) {
        const QJsonObject a = attachments.first().toObject();
        QCOMPARE(a.value("filename").toString(), QStringLiteral("letter-S1.pdf"));
        QCOMPARE(a.value("type").toString(), QStringLiteral("application/pdf"));
        // The recorder hands the attachment over in base64, as a JSON string cannot hold arbitrary
        // bytes. Decoding it and comparing all of it catches a single changed byte.
        QCOMPARE(QByteArray::fromBase64(a.value("data").toString().toLatin1()), binaryPdf());
    }
}

void TestNotices::mailFailureSentences_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("authority");
    QTest::addColumn<QString>("sentence");
    // Each row breaks one thing. Here the certificate is the right one, so the connection gets as
    // far as the login; in the next row the password is right, so the certificate alone can be the
    // cause.
    QTest::newRow("wrong password") << QStringLiteral("wrong") << QStringLiteral("server.pem")
                                    << QStringLiteral("رفض خادم البريد اسم المستخدم أو كلمة المرور.");
    QTest::newRow("certificate not trusted")
        << SmtpRecorder::kPassword << QStringLiteral("other.pem")
        << QStringLiteral("شهادة الخادم غير موثوقة (لم تصدرها جهة معتمدة لدى هذا الجهاز)؛ لم يُرسل شيء.");
}

void TestNotices::mailFailureSentences() {
    QFETCH(QString, password);
    QFETCH(QString, authority);
    QFETCH(QString, sentence);
    SmtpRecorder smtp;
    QVERIFY(smtp.ready());
    // The clerk has to read the same sentence whichever way TLS begins, although the failure comes
    // at a different point of the conversation.
    for (const MailSecurity security : {MailSecurity::StartTls, MailSecurity::ImplicitTls}) {
        MailServer server = mailServer(smtp, security);
        // Replaces the server.pem that mailServer() put there; for the wrong password row it is
        // the same file again.
        server.caFile = smtp.file(authority);
        const SendOutcome outcome = sendMail(server, password, QStringLiteral("parent@home.example"),
                                             message(QStringLiteral("parent@home.example")));
        QVERIFY(!outcome.sent);
        QCOMPARE(outcome.reason, sentence);
        // The reason is shown to the clerk and written to the record, so the password must not be
        // in it.
        QVERIFY(!outcome.reason.contains(password));
    }
    // Counted after both rounds: neither kind of TLS let a message through.
    QCOMPARE(smtp.messages().size(), size_t(0));
}

void TestNotices::silentServerGivenUpAndNotRecordedSent() {
    SmtpRecorder smtp;
    QVERIFY(smtp.ready());
    QTemporaryDir folder;
    SendRecord record(SendRecord::pathIn(folder.path()));
    Senders senders;
    senders.mail = mailServer(smtp, MailSecurity::StartTls);
    // The security stays STARTTLS but the port is the one that says nothing, so the sender waits
    // for a greeting until the 2 seconds are over.
    senders.mail->port = smtp.silentPort();
    senders.mail->timeoutSeconds = 2;
    senders.mailPassword = SmtpRecorder::kPassword;
    const Delivery d =
        dayDelivery(QStringLiteral("S1"), Channel::Mail, QStringLiteral("parent@home.example"));
    // The last argument holds the "again" flag, the clerk and the system user; the two names are
    // looked for in the record below.
    const auto results =
        sendPlan({d}, record, senders, {false, QStringLiteral("سارة"), QStringLiteral("sara")});
    // Failed and not MayHaveGone: the server never got as far as taking a message, so nothing can
    // have left.
    QCOMPARE(results.front().result, Result::Failed);
    QCOMPARE(results.front().reason, QStringLiteral("لم يرد الخادم في الوقت المحدد."));
    // A failed attempt does not block the notice: a later run may send it without "again".
    QVERIFY(!record.alreadySent(d.key));
    // The attempt is kept all the same, as one entry with its state, who made it and for which
    // address.
    const auto sends = record.sendsOf(QStringLiteral("raRUVI.mdb"), QStringLiteral("S1"));
    QCOMPARE(sends.size(), size_t(1));
    QCOMPARE(sends.front().state, SendState::Failed);
    QCOMPARE(sends.front().clerk, QStringLiteral("سارة"));
    QCOMPARE(sends.front().osUser, QStringLiteral("sara"));
    QCOMPARE(sends.front().recipient, QStringLiteral("parent@home.example"));
}

// The server had the whole message and never answered: it may have gone, so
// it is neither sent nor failed; it stays "sending" with the reason, counts
// as sent, and goes again only with "again".
void TestNotices::noAnswerAfterWholeMessageMayHaveGone_data() {
    QTest::addColumn<Channel>("channel");
    QTest::addColumn<SmsMethod>("method");
    // The method means nothing for e-mail; the column just needs a value.
    QTest::newRow("e-mail") << Channel::Mail << SmsMethod::Get;
    QTest::newRow("sms, GET") << Channel::Sms << SmsMethod::Get;
    QTest::newRow("sms, POST") << Channel::Sms << SmsMethod::Post;
}

void TestNotices::noAnswerAfterWholeMessageMayHaveGone() {
    QFETCH(Channel, channel);
    QFETCH(SmsMethod, method);
    // Both servers run for each row, so the senders are set up alike and the delivery's channel
    // alone decides which one is used.
    SmtpRecorder smtp;
    HttpRecorder http;
    QVERIFY(smtp.ready() && http.ready());
    Senders senders;
    senders.mail = mailServer(smtp, MailSecurity::StartTls);
    senders.mail->timeoutSeconds = 2;
    senders.mailPassword = SmtpRecorder::kPassword;
    SmsGateway gateway;
    gateway.urlTemplate = http.base() + QStringLiteral("/mute?to={to}&text={text}");
    gateway.method = method;
    // kText does not fit in one part; with a limit of one it would be refused before the gateway
    // was asked.
    gateway.maxParts = 2;
    gateway.timeoutSeconds = 2;
    senders.sms = gateway;
    const Delivery d = dayDelivery(QStringLiteral("S1"), channel,
                                   channel == Channel::Mail ? QStringLiteral("mute@home.example")
                                                            : QStringLiteral("0500000001"));
    QTemporaryDir folder;
    SendRecord record(SendRecord::pathIn(folder.path()));
    const auto results = sendPlan({d}, record, senders, {});
    QCOMPARE(results.front().result, Result::MayHaveGone);
    // The message did reach the server once, which is what makes this case differ from the silent
    // port.
    QCOMPARE(channel == Channel::Mail ? smtp.messages().size() : http.requests().size(), size_t(1));
    QVERIFY(record.alreadySent(d.key));
    auto sends = record.sendsOf(QStringLiteral("raRUVI.mdb"), QStringLiteral("S1"));
    QCOMPARE(sends.size(), size_t(1));
    QCOMPARE(sends.front().state, SendState::Sending);
    // A finish time in an entry that is still "sending" tells that the program saw the attempt end
    // without an answer. After a crash between the two writes there is no second write, and
    // stateText() has another sentence for it, as danglingSendingCountsAsSent checks.
    QVERIFY(sends.front().finishedAt.isValid());
    QVERIFY2(sends.front().stateText().startsWith(QStringLiteral("لم تُعرف النتيجة: ")),
             qPrintable(sends.front().stateText()));
    QCOMPARE(sendPlan({d}, record, senders, {}).front().result, Result::AlreadySent);
    // The fifth count, for unknown outcomes, stands in the summary here because it is 1; the
    // summaries in sentOnceUnlessAgain, where it is zero, end after the fourth.
    QCOMPARE(resultsSummary(results),
             QStringLiteral("أُرسلت 0، تعذرت 0، سبق إرسالها 0، رُفضت 0، لم تُعرف نتيجتها 1"));
    // A server that refuses the connection had nothing: that one failed.
    if (channel == Channel::Sms) {
        // "Again" has to be true here: the key already counts as sent, and without it the answer
        // would be AlreadySent before the new address was tried.
        senders.sms->urlTemplate = QStringLiteral("http://127.0.0.1:1/send?to={to}&text={text}");
        QCOMPARE(sendPlan({d}, record, senders, {true, {}, {}}).front().result, Result::Failed);
    }
}

void TestNotices::smsArrivesWhole_data() {
    QTest::addColumn<SmsMethod>("method");
    QTest::addColumn<bool>("preset");
    // The two rows differ in both method and template, so between them they cover a ready-made URL
    // with its fixed extra fields and one with field names of the school's own.
    QTest::newRow("sendsms preset, GET") << SmsMethod::Get << true;
    QTest::newRow("own template, POST") << SmsMethod::Post << false;
}

void TestNotices::smsArrivesWhole() {
    QFETCH(SmsMethod, method);
    QFETCH(bool, preset);
    HttpRecorder http;
    QVERIFY(http.ready());
    SmsGateway gateway;
    // The own template names its fields msg, sender and key, so the test also shows that the names
    // come from the template and just the values are filled in.
    gateway.urlTemplate =
        preset ? sendsmsTemplate(http.base())
               : http.base() + QStringLiteral("/send?to={to}&msg={text}&sender={from}&key={password}");
    gateway.method = method;
    gateway.user = QStringLiteral("office");
    gateway.from = QStringLiteral("المدرسة");
    // A regular expression for the body of the gateway's answer; without a match the message does
    // not count as accepted.
    gateway.successPattern = QStringLiteral("^0: Accepted");
    gateway.maxParts = 3;
    // Each odd piece breaks a careless filling of the template. A bare & would end the field after
    // "a", a bare + would arrive as a space, and %20 has to travel as %2520 to come back as three
    // characters. The {text} inside the text must stay as it is and not be taken for a
    // placeholder.
    const QString text =
        QStringLiteral("تأخر ابنكم أحمد اليوم، وصل 7:42، متأخرًا 32 دقيقة. a&b=c+d %20 {text}");
    // The password and the number are encoded too: a bare "pa&ss word" would arrive as "pa", and
    // the + of the number as a space.
    const SendOutcome outcome =
        sendSms(gateway, QStringLiteral("pa&ss word"), QStringLiteral("+966500000001"), text);
    QVERIFY2(outcome.sent, qPrintable(outcome.reason));
    const auto requests = http.requests();
    QCOMPARE(requests.size(), size_t(1));
    const QJsonObject r = requests.front();
    // The fields are read the same way below for both methods, so the method itself is checked
    // here.
    QCOMPARE(r.value("method").toString(),
             method == SmsMethod::Get ? QStringLiteral("GET") : QStringLiteral("POST"));
    const QJsonObject fields = r.value("fields").toObject();
    QCOMPARE(fields.value(preset ? "text" : "msg").toString(), text);
    QCOMPARE(fields.value("to").toString(), QStringLiteral("+966500000001"));
    QCOMPARE(fields.value(preset ? "from" : "sender").toString(), QStringLiteral("المدرسة"));
    QCOMPARE(fields.value(preset ? "password" : "key").toString(), QStringLiteral("pa&ss word"));
    // These come from the preset alone; the own template has no field for the user, the character
    // set or the coding.
    if (preset) {
        QCOMPARE(r.value("path").toString(), QStringLiteral("/cgi-bin/sendsms"));
        QCOMPARE(fields.value("username").toString(), QStringLiteral("office"));
        QCOMPARE(fields.value("charset").toString(), QStringLiteral("UTF-8"));
        QCOMPARE(fields.value("coding").toString(), QStringLiteral("2"));
    }
}

void TestNotices::smsGatewayRefusal_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sentence");
    // The status alone is enough to refuse, and the sentence names it with what the clerk can
    // check.
    QTest::newRow("403")
        << QStringLiteral("/deny")
        << QStringLiteral(
               "رفضت بوابة الرسائل القصيرة الطلب (الرمز 403): تحقق من اسم المستخدم وكلمة المرور والصلاحية.");
    // The gateway answers here, but without the word "Accepted", so the answer must not be taken
    // for success.
    QTest::newRow("body without the success pattern")
        << QStringLiteral("/busy") << QStringLiteral("ردّ بوابة الرسائل القصيرة لا يدل على القبول.");
}

void TestNotices::smsGatewayRefusal() {
    QFETCH(QString, path);
    QFETCH(QString, sentence);
    HttpRecorder http;
    QVERIFY(http.ready());
    SmsGateway gateway;
    // The password is put in the URL on purpose: a reason that quoted the URL would give it away,
    // and the check below would find it.
    gateway.urlTemplate = http.base() + path + QStringLiteral("?to={to}&text={text}&password={password}");
    gateway.successPattern = QStringLiteral("Accepted");
    const QString password = QStringLiteral("gateway-secret");
    const SendOutcome outcome =
        sendSms(gateway, password, QStringLiteral("0500000001"), QStringLiteral("نص"));
    QVERIFY(!outcome.sent);
    QCOMPARE(outcome.reason, sentence);
    QVERIFY(!outcome.reason.contains(password));
    // The gateway was asked once; a refusal is not tried again by itself.
    QCOMPARE(http.requests().size(), size_t(1));
}

void TestNotices::smsLength_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("maxParts");
    QTest::addColumn<int>("parts");
    QTest::addColumn<bool>("refused");
    // A text of up to 70 characters goes as one part, a longer one in parts of 67. So 71 needs two
    // parts and is refused when one is allowed, 134 is exactly 2 x 67, and 135 needs a third part
    // and is refused when two are allowed.
    QTest::newRow("70 in one part") << 70 << 1 << 1 << false;
    QTest::newRow("71 needs two") << 71 << 1 << 2 << true;
    QTest::newRow("134 in two of 67") << 134 << 2 << 2 << false;
    QTest::newRow("135 needs three") << 135 << 2 << 3 << true;
}

void TestNotices::smsLength() {
    QFETCH(int, length);
    QFETCH(int, maxParts);
    QFETCH(int, parts);
    QFETCH(bool, refused);
    // An Arabic letter that takes one UTF-16 unit, so the length of the string is also the number
    // of characters counted for the message.
    const QString text(length, QChar(0x0639)); // ع
    QCOMPARE(smsParts(text, 70), parts);
    // smsTooLong returns the sentence for the clerk, or an empty string when the text fits.
    QCOMPARE(!smsTooLong(text, 70, maxParts).isEmpty(), refused);
    // A refused text never reaches the gateway, which is not even asked.
    if (refused) {
        SmsGateway gateway;
        gateway.urlTemplate = QStringLiteral("http://127.0.0.1:9/?to={to}&text={text}");
        gateway.maxParts = maxParts;
        QVERIFY(!sendSms(gateway, {}, QStringLiteral("0500000001"), text).sent);
    }
}

void TestNotices::hostileValuesRefusedBeforeSending_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("mobile");
    // The good values; each row spoils one of the three, so a refusal has one possible cause.
    const QString name = QStringLiteral("أحمد علي");
    const QString email = QStringLiteral("parent@home.example");
    const QString mobile = QStringLiteral("0500000001");
    QTest::newRow("line break in the name")
        << QStringLiteral("أحمد\r\nBcc: x@evil.example") << email << mobile;
    QTest::newRow("two @ in the address") << name << QStringLiteral("a@b@home.example") << mobile;
    QTest::newRow("header in the address")
        << name << QStringLiteral("a@home.example\r\nBcc: x@evil.example") << mobile;
    // Digits on both sides, so checking just the start or the end of the number would let it pass.
    QTest::newRow("letters in the number") << name << email << QStringLiteral("0500abc001");
    QTest::newRow("too short a number") << name << email << QStringLiteral("12345");
}

void TestNotices::hostileValuesRefusedBeforeSending() {
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, mobile);
    SmtpRecorder smtp;
    HttpRecorder http;
    QVERIFY(smtp.ready() && http.ready());
    ContactBook contacts;
    contacts.hasMobile = contacts.hasEmail = true;
    // The mobile comes before the address in a contact.
    contacts.byStudent.insert(QStringLiteral("S1"), {mobile, email});
    const std::vector<LateOnDay> late{{{QStringLiteral("S1"), name}, 32}};
    // The options are e-mail, SMS, the characters of a single part and the parts allowed; both
    // channels are on, so the student gets two deliveries.
    const Plan plan = dayNoticePlan(QStringLiteral("raRUVI.mdb"), late, contacts, {true, true, 70, 2},
                                    QTime(7, 10), QStringLiteral("1446/3/10"));
    // A refused delivery stays in the plan with its sentence instead of being dropped, so the
    // clerk can see it and the results keep the plan's order.
    QCOMPARE(plan.deliveries.size(), size_t(2));
    // At least one, as a bad address or number concerns one channel, while a bad name may concern
    // both.
    QVERIFY(plan.refused() >= 1);

    QTemporaryDir folder;
    SendRecord record(SendRecord::pathIn(folder.path()));
    Senders senders;
    senders.mail = mailServer(smtp, MailSecurity::StartTls);
    senders.mailPassword = SmtpRecorder::kPassword;
    SmsGateway gateway;
    gateway.urlTemplate = http.base() + QStringLiteral("/send?to={to}&text={text}");
    gateway.maxParts = 2;
    senders.sms = gateway;
    std::vector<DeliveryResult> results;
    // sendPlan throws when the record cannot be used; caught here, the failure carries the
    // record's own message.
    try {
        results = sendPlan(plan.deliveries, record, senders, {});
    } catch (const RecordError& e) {
        QFAIL(qPrintable(e.message));
    }
    // Results and deliveries go by the same index. A refusal in one channel must not hold back the
    // good message in the other, so a delivery without a refusal has to be sent.
    for (size_t i = 0; i < results.size(); ++i) {
        const bool refused = !plan.deliveries[i].refusal.isEmpty();
        QCOMPARE(results[i].result, refused ? Result::Refused : Result::Sent);
        if (refused)
            QCOMPARE(results[i].reason, plan.deliveries[i].refusal);
    }
    // Nothing refused reached a server, and nothing that did carries a
    // header of its own.
    const size_t refusedMail = plan.deliveries[0].refusal.isEmpty() ? 0 : 1;
    // The plan puts e-mail first and SMS second. Each count is 0 or 1, so the subtractions below
    // cannot go under zero in size_t.
    const size_t refusedSms = plan.deliveries[1].refusal.isEmpty() ? 0 : 1;
    QCOMPARE(smtp.messages().size(), 1 - refusedMail);
    QCOMPARE(http.requests().size(), 1 - refusedSms);
    // A recipient slipped in through a header would make this list longer than one.
    for (const QJsonObject& m : smtp.messages())
        QCOMPARE(m.value("to").toArray().size(), 1);
}

void TestNotices::sentOnceUnlessAgain() {
    SmtpRecorder smtp;
    QVERIFY(smtp.ready());
    QTemporaryDir folder;
    Senders senders;
    senders.mail = mailServer(smtp, MailSecurity::ImplicitTls);
    senders.mailPassword = SmtpRecorder::kPassword;
    // Same day and same channel, but two students, so these are two keys.
    const std::vector<Delivery> plan{
        dayDelivery(QStringLiteral("S1"), Channel::Mail, QStringLiteral("one@home.example")),
        dayDelivery(QStringLiteral("S2"), Channel::Mail, QStringLiteral("two@home.example"))};
    {
        SendRecord record(SendRecord::pathIn(folder.path()));
        const auto first = sendPlan(plan, record, senders, {});
        QCOMPARE(resultsSummary(first), QStringLiteral("أُرسلت 2، تعذرت 0، سبق إرسالها 0، رُفضت 0"));
    }
    // Another run, as another start of the program would make it.
    SendRecord record(SendRecord::pathIn(folder.path()));
    // The record is opened anew from the same path after the first object is gone, so what it
    // knows can come from the file alone.
    const auto second = sendPlan(plan, record, senders, {});
    QCOMPARE(resultsSummary(second), QStringLiteral("أُرسلت 0، تعذرت 0، سبق إرسالها 2، رُفضت 0"));
    // Still the two of the first run: AlreadySent means that the server was not contacted with a
    // message.
    QCOMPARE(smtp.messages().size(), size_t(2));
    // "Again" overrides the record for the one delivery given, and the server then has a third
    // message.
    const auto again = sendPlan({plan[0]}, record, senders, {true, {}, {}});
    QCOMPARE(again.front().result, Result::Sent);
    QCOMPARE(smtp.messages().size(), size_t(3));
    // A stopped run leaves the rest untried.
    Delivery other = plan[1];
    // Another day makes another key, so this notice has never been sent although the student and
    // address have.
    other.key.about = QStringLiteral("1446/3/11");
    // The callback returns false at once, which asks sendPlan to stop; the delivery after that
    // comes back as NotTried and not as failed.
    const auto stopped =
        sendPlan({plan[0], other}, record, senders, {true, {}, {}}, [](int, int) { return false; });
    QCOMPARE(stopped[1].result, Result::NotTried);
    // A delivery is claimed in the record when its turn comes, not when the run starts; otherwise
    // the untried one would now count as sent.
    QVERIFY(!record.alreadySent(other.key));
}

void TestNotices::danglingSendingCountsAsSent() {
    QTemporaryDir folder;
    const Delivery d = dayDelivery(QStringLiteral("S1"), Channel::Sms, QStringLiteral("0500000001"));
    {
        // The program stopped between the two writes: "sending" stays.
        SendRecord record(SendRecord::pathIn(folder.path()));
        // beginSend writes "sending" before anything leaves, and finishSend, which would write the
        // outcome, is never called here.
        record.beginSend(d.key, d.recipient, QStringLiteral("سارة"), QStringLiteral("sara"));
    }
    SendRecord record(SendRecord::pathIn(folder.path()));
    QVERIFY(record.alreadySent(d.key));
    Senders none; // nothing may be sent: a sender would be needed to send
    const auto results = sendPlan({d}, record, none, {});
    // After a crash nobody can tell whether the message left, so it is held back rather than
    // risked twice.
    QCOMPARE(results.front().result, Result::AlreadySent);
    const auto sends = record.sendsOf(QStringLiteral("raRUVI.mdb"), QStringLiteral("S1"));
    QCOMPARE(sends.size(), size_t(1));
    // The second run changed nothing: still one entry, still "sending", with the wording for an
    // interrupted send.
    QCOMPARE(sends.front().state, SendState::Sending);
    QCOMPARE(sends.front().stateText(), QStringLiteral("لم تُعرف النتيجة (انقطع الإرسال)"));
}

// Two programs on one record (two clerks' windows, a window and a command)
// each claim the same messages at the same moment: every message is claimed
// by exactly one of them, so none leaves twice.
void TestNotices::twoProgramsClaimEachMessageOnce() {
    QTemporaryDir folder;
    const QString path = SendRecord::pathIn(folder.path());
    // The temporary is destroyed on the same line, leaving a finished file, so the two threads
    // compete for the claims and not for creating the record.
    SendRecord{path}; // made once, before the two start
    constexpr int kMessages = 60;
    // Both threads add to these counters. They count instead of checking, so the test's own thread
    // does the comparing once both have ended.
    std::atomic<int> claimed{0};
    std::atomic<int> failures{0};
    auto claimAll = [&] {
        try {
            // Opened inside the thread, so each has a record object of its own, as two programs
            // would, and the file is all they share.
            SendRecord record(path);
            for (int i = 0; i < kMessages; ++i) {
                const Delivery d =
                    dayDelivery(QStringLiteral("S%1").arg(i), Channel::Sms, QStringLiteral("0500000001"));
                // The last argument makes looking for an earlier send and claiming one step;
                // looked up separately, both threads could find nothing and both claim. The winner
                // gets a number of zero or more, the loser a negative one.
                if (record.beginSend(d.key, d.recipient, QStringLiteral("سارة"), QStringLiteral("sara"),
                                     true) >= 0)
                    ++claimed;
            }
        } catch (const RecordError&) {
            // An exception that left the thread's function would end the whole program, so it is
            // counted and reported below.
            ++failures;
        }
    };
    // QThread::create leaves the thread object to its caller, hence the unique_ptr.
    std::unique_ptr<QThread> first(QThread::create(claimAll)), second(QThread::create(claimAll));
    first->start();
    second->start();
    QVERIFY(first->wait(60000) && second->wait(60000));
    QCOMPARE(failures.load(), 0);
    // 120 attempts for 60 keys: fewer claims than 60 would mean a message nobody sends, more would
    // mean one sent twice.
    QCOMPARE(claimed.load(), kMessages);
}

void TestNotices::subjectWordsStayShort() {
    // An encoded word may have 75 characters. Its frame takes 12 of them, which leaves 60 for
    // whole groups of base64, or 45 bytes: about 22 Arabic letters. The doubled subject is far
    // longer and has to be split.
    const QByteArray header = encodedHeader(kSubject + kSubject);
    for (const QByteArray& line : header.split('\n')) {
        // Trimming takes off the CR at the end and the space that marks a continued line.
        const QByteArray word = line.trimmed();
        QVERIFY(word.startsWith("=?UTF-8?B?") && word.endsWith("?="));
        QVERIFY2(word.size() <= 75, word.constData());
    }
    // Plain ASCII needs no encoding and stays readable in the header.
    QCOMPARE(encodedHeader(QStringLiteral("plain subject")), QByteArray("plain subject"));
}

void TestNotices::settingsRefused_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("sentence");
    // Each row replaces or adds one setting in a file that is otherwise good, and names the exact
    // sentence the clerk reads.
    QTest::newRow("sender with two @")
        << QStringLiteral("mail/from") << QStringLiteral("a@b@school.example")
        << QStringLiteral("[mail] from: عنوان البريد «a@b@school.example» غير صالح.");
    // The sentence names the section but does not repeat the value, which would bring the line
    // break into the message.
    QTest::newRow("line break in the sender's name")
        << QStringLiteral("mail/from_name") << QStringLiteral("School\r\nBcc: x@evil.example")
        << QStringLiteral("إعدادات البريد [mail] فيها سطر جديد أو رمز تحكم.");
    QTest::newRow("a URL for the server")
        << QStringLiteral("mail/server") << QStringLiteral("smtp://mail.example/")
        << QStringLiteral("[mail] server يجب أن يكون اسم خادم فقط، مثل mail.example.org.");
    QTest::newRow("unknown security") << QStringLiteral("mail/security") << QStringLiteral("ssl3")
                                      << QStringLiteral("[mail] security يجب أن يكون starttls أو smtps.");
    // Without {text} the gateway would be asked to send a message with nothing of the notice in
    // it.
    QTest::newRow("gateway without {text}")
        << QStringLiteral("sms/url") << QStringLiteral("http://gw.example/?to={to}")
        << QStringLiteral("عنوان بوابة الرسائل القصيرة يجب أن يحوي {to} و{text}.");
}

void TestNotices::settingsRefused() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, sentence);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("tardel.ini"));
    {
        // The inner scope matters: QSettings writes its values to the file when it is destroyed at
        // the latest, and sendingSetup reads that file afterwards.
        QSettings ini(file, QSettings::IniFormat);
        ini.setValue(QStringLiteral("mail/server"), QStringLiteral("mail.school.example"));
        ini.setValue(QStringLiteral("mail/from"), QStringLiteral("office@school.example"));
        ini.setValue(QStringLiteral("sms/url"), QStringLiteral("http://gw.example/?to={to}&text={text}"));
        // Set last, so that it replaces the good value when the row's key is one of the three
        // above.
        ini.setValue(key, value);
    }
    const SendingSetup setup = sendingSetup(file, false);
    QCOMPARE(setup.problem, sentence);
}

void TestNotices::passwordTypedWhenKeyringHasNone_data() {
    QTest::addColumn<bool>("inKeyring");
    // No value means the clerk closed the question, an empty string that it was confirmed with
    // nothing typed. Both end in the same sentence and no password.
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::addColumn<QString>("password"); // what is sent with; empty when nothing is
    QTest::addColumn<QString>("problem");
    // Nothing is typed here either, yet it is no cancellation, since the question is never put.
    QTest::newRow("kept in the keyring, nothing asked") << true << std::optional<QString>() << "kept"
                                                        << "";
    QTest::newRow("typed") << false << std::optional<QString>("typed") << "typed"
                           << "";
    QTest::newRow("cancelled") << false << std::optional<QString>() << ""
                               << "لم تُكتب كلمة مرور بوابة الرسائل القصيرة؛ لم يُرسل شيء.";
    QTest::newRow("left empty") << false << std::optional<QString>("") << ""
                                << "لم تُكتب كلمة مرور بوابة الرسائل القصيرة؛ لم يُرسل شيء.";
}

void TestNotices::passwordTypedWhenKeyringHasNone() {
    QFETCH(bool, inKeyring);
    QFETCH(std::optional<QString>, typed);
    QFETCH(QString, password);
    QFETCH(QString, problem);
    QStringList questions;
    const Secret secret = keyringOrAsked(
        SecretFor::Sms,
        [&](SecretFor which) {
            // Answers for the SMS password alone, so asking the keyring for the wrong one would
            // fail the first row.
            return which == SecretFor::Sms && inKeyring ? Secret{QStringLiteral("kept"), {}}
                                                        : Secret{{}, QStringLiteral("no keyring")};
        },
        [&](const QString& question) {
            questions << question;
            return typed;
        });
    QCOMPARE(secret.text, password);
    QCOMPARE(secret.problem, problem);
    // One question at the most, and none when the keyring had the password.
    QCOMPARE(questions.size(), inKeyring ? 0 : 1);
    // The question also tells the clerk the command that keeps the password for next time.
    if (!inKeyring)
        QVERIFY(questions.front().contains(QStringLiteral("tardel notify password sms")));
}

// Needs no display: the application object is made without the GUI, and the event loop is there
// for the network and the server processes.
QTEST_GUILESS_MAIN(TestNotices)
#include "tst_notices.moc"
