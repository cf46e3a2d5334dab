// The notices' window, offscreen, against the test SMTP server: the
// preview's counts, a failed run listed with its reason, "retry failed",
// a stopped run and a message whose outcome is not known.
#include "notices_window/notices_dialog.h"
#include "report/parent_messages.h"
#include "servers.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace tardel;
using notices_window::NoticesDialog;
using test::SmtpRecorder;

namespace {
// The test server's STARTTLS port, as the settings would give it.
notices::MailServer mailServerOf(const SmtpRecorder& smtp, int timeoutSeconds) {
    // The security is not set here and keeps its default, which has to go with the STARTTLS port
    // below.
    notices::MailServer server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = smtp.startTlsPort();
    server.user = SmtpRecorder::kUser;
    server.from = QStringLiteral("office@school.example");
    server.caFile = smtp.file(QStringLiteral("server.pem"));
    server.timeoutSeconds = timeoutSeconds;
    return server;
}

// One late student of the day and the parent's address, empty for none.
struct LateWithAddress {
    QString number, name;
    int minutes;
    QString email;
};

// The day's notices by e-mail through the test server, recorded in folder.
NoticesDialog::Job dayJob(const SmtpRecorder& smtp, const QTemporaryDir& folder,
                          const std::vector<LateWithAddress>& students, int timeoutSeconds) {
    notices::ContactBook contacts;
    contacts.hasEmail = true;
    std::vector<notices::LateOnDay> late;
    for (const LateWithAddress& s : students) {
        // A student without an address gets no contact entry but is still added to the late ones,
        // so the plan can count him as not reachable.
        if (!s.email.isEmpty())
            contacts.byStudent.insert(s.number, {{}, s.email});
        late.push_back({{s.number, s.name}, s.minutes});
    }
    NoticesDialog::Job job;
    // E-mail alone is on; the two numbers after it are limits for SMS and play no part here.
    job.plan = notices::dayNoticePlan(QStringLiteral("raRUVI.mdb"), late, contacts, {true, false, 70, 1},
                                      QTime(7, 10), QStringLiteral("1446/3/10"));
    job.senders.mail = mailServerOf(smtp, timeoutSeconds);
    // The folder and not the record's file. The caller's QTemporaryDir has to outlive the window,
    // so the tests declare it before the dialog.
    job.recordLocation = folder.path();
    return job;
}

// The second member is the problem; left empty, it tells the window that the password was found.
notices::Secret rightPassword(notices::SecretFor) {
    return {SmtpRecorder::kPassword, {}};
}
} // namespace

// A run goes on after the click or send() has returned, so each test calls waitForRun() before it
// reads results or counts messages. Buttons are found by object name, and renaming one in the
// window makes findChild return null here.
class TestNoticesDialog : public QObject {
    Q_OBJECT

private slots:
    void previewSendAndRetryFailed();
    void unknownOutcomeGoesAgainOnlyOnRequest();
    void stoppedRunLeavesTheRestForRetry();
    void reportShowsWhatParentsWereSent();
};

void TestNoticesDialog::previewSendAndRetryFailed() {
    SmtpRecorder smtp;
    QVERIFY(smtp.ready());
    QTemporaryDir folder;
    // S3 has no address: he has to appear in the counts but not among the lines to be sent.
    NoticesDialog::Job job = dayJob(
        smtp, folder,
        {{QStringLiteral("S1"), QStringLiteral("أحمد علي سعد القحطاني"), 32,
          QStringLiteral("one@home.example")},
         {QStringLiteral("S2"), QStringLiteral("خالد محمد فهد"), 5, QStringLiteral("two@home.example")},
         {QStringLiteral("S3"), QStringLiteral("سعد ناصر عمر الحربي"), 12, {}}},
        20);
    job.title = QStringLiteral("تأخر يوم 1446/3/10");
    // The keyring's stand-in: wrong the first time, right after the clerk
    // has put it right.
    int asked = 0;
    // The password is asked for anew at each run and not kept from the first, or the retry would
    // fail again with the wrong one. The lambda holds a reference to asked, which is declared
    // before the dialog and so outlives it.
    NoticesDialog dialog(job, [&asked](notices::SecretFor) {
        return notices::Secret{++asked == 1 ? QStringLiteral("wrong") : SmtpRecorder::kPassword, {}};
    });
    dialog.show();
    QVERIFY(dialog.countsText().startsWith(QStringLiteral("تصل رسالة إلى أولياء أمور 2 من 3 طالباً.")));
    QVERIFY(dialog.countsText().contains(QStringLiteral("بلا عنوان بريد: 1")));
    // Saves a picture of the preview when the variable names a file; otherwise the test goes on
    // without one.
    if (const QByteArray shot = qgetenv("TARDEL_NOTICES_SCREENSHOT"); !shot.isEmpty())
        dialog.grab().save(QString::fromLocal8Bit(shot));
    QCOMPARE(dialog.shownLines().size(), 2);

    auto* retry = dialog.findChild<QPushButton*>(QStringLiteral("retryFailed"));
    // Nothing has been tried yet, so there is nothing to retry.
    QVERIFY(retry && !retry->isEnabled());
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("sendNotices")), Qt::LeftButton);
    dialog.waitForRun();
    for (const QString& line : dialog.shownLines())
        QVERIFY2(line.endsWith(QStringLiteral("تعذرت: رفض خادم البريد اسم المستخدم أو كلمة المرور.")),
                 qPrintable(line));
    QVERIFY(retry->isEnabled());
    // The login failed for both, so the server has no message and the retry cannot send a second
    // copy.
    QCOMPARE(smtp.messages().size(), size_t(0));

    QTest::mouseClick(retry, Qt::LeftButton);
    dialog.waitForRun();
    for (const QString& line : dialog.shownLines())
        QVERIFY2(line.endsWith(QStringLiteral(": أُرسلت")), qPrintable(line));
    // With both sent the button has to go off again, so another click cannot repeat them.
    QVERIFY(!retry->isEnabled());
    QCOMPARE(smtp.messages().size(), size_t(2));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("noticeOutcome"))->text(),
             QStringLiteral("أُرسلت 2، تعذرت 0، سبق إرسالها 0، رُفضت 0"));
    // The window has to fit a small screen, even with its lines and the outcome filled in.
    QVERIFY(dialog.width() <= 1024 && dialog.height() <= 600);
}

// The server had the message and never answered: "retry failed" leaves it,
// and its own button sends it again.
void TestNoticesDialog::unknownOutcomeGoesAgainOnlyOnRequest() {
    SmtpRecorder smtp;
    QVERIFY(smtp.ready());
    QTemporaryDir folder;
    // S1's address is one the server takes a message for without answering; S2's is ordinary, so
    // one run ends in both outcomes.
    NoticesDialog dialog(
        dayJob(smtp, folder,
               {{QStringLiteral("S1"), QStringLiteral("أحمد علي"), 32, QStringLiteral("mute@home.example")},
                {QStringLiteral("S2"), QStringLiteral("خالد محمد"), 5, QStringLiteral("two@home.example")}},
               2),
        rightPassword);
    dialog.show();
    auto* retry = dialog.findChild<QPushButton*>(QStringLiteral("retryFailed"));
    auto* again = dialog.findChild<QPushButton*>(QStringLiteral("sendUnknownAgain"));
    // The button for unknown outcomes stays hidden until there is one, while "retry failed" is
    // shown but off.
    QVERIFY(retry && again && !again->isVisible());
    dialog.send();
    dialog.waitForRun();
    QCOMPARE(dialog.results()[0].result, notices::Result::MayHaveGone);
    QCOMPARE(dialog.results()[1].result, notices::Result::Sent);
    QVERIFY2(dialog.shownLines()[0].contains(QStringLiteral("لم تُعرف نتيجتها")),
             qPrintable(dialog.shownLines()[0]));
    // An unknown outcome is not a failure: were it retried as one, the parent could get the notice
    // twice.
    QVERIFY(!retry->isEnabled());
    QVERIFY(again->isVisible() && again->isEnabled());
    // Both messages reached the server, the unanswered one too.
    QCOMPARE(smtp.messages().size(), size_t(2));
    QTest::mouseClick(again, Qt::LeftButton);
    dialog.waitForRun();
    // Asked for, it went again (and again had no answer); the other did not.
    QCOMPARE(smtp.messages().size(), size_t(3));
    QCOMPARE(dialog.results()[0].result, notices::Result::MayHaveGone);
    // The second run had S1 alone in it, and S2 keeps the result of the first.
    QCOMPARE(dialog.results()[1].result, notices::Result::Sent);
}

// "إيقاف" pressed while the first message is on its way: that one ends as it
// ends, the others are not tried, and "retry failed" sends only them.
void TestNoticesDialog::stoppedRunLeavesTheRestForRetry() {
    SmtpRecorder smtp;
    QVERIFY(smtp.ready());
    QTemporaryDir folder;
    // The unanswered address comes first on purpose: its 2 seconds of waiting keep the run on the
    // first message while "stop" is pressed.
    NoticesDialog dialog(
        dayJob(smtp, folder,
               {{QStringLiteral("S1"), QStringLiteral("أحمد علي"), 32, QStringLiteral("mute@home.example")},
                {QStringLiteral("S2"), QStringLiteral("خالد محمد"), 5, QStringLiteral("two@home.example")},
                {QStringLiteral("S3"), QStringLiteral("سعد ناصر"), 9, QStringLiteral("three@home.example")}},
               2),
        rightPassword);
    dialog.show();
    auto* stop = dialog.findChild<QPushButton*>(QStringLiteral("cancelNotices"));
    auto* retry = dialog.findChild<QPushButton*>(QStringLiteral("retryFailed"));
    QVERIFY(stop && retry && !stop->isEnabled());
    dialog.send();
    QVERIFY(stop->isEnabled());
    // Pressed straight after send() with no event loop in between, so the run is still at its
    // beginning.
    QTest::mouseClick(stop, Qt::LeftButton);
    dialog.waitForRun();
    QCOMPARE(dialog.results()[0].result, notices::Result::MayHaveGone);
    QCOMPARE(dialog.results()[1].result, notices::Result::NotTried);
    QCOMPARE(dialog.results()[2].result, notices::Result::NotTried);
    // The message under way was not cut off by the stop: the server had it in full, so its outcome
    // is unknown and not "not tried".
    QCOMPARE(smtp.messages().size(), size_t(1));
    // "Retry failed" also takes the messages that were not tried, which is why it is on although
    // none failed.
    QVERIFY(!stop->isEnabled() && retry->isEnabled());

    QTest::mouseClick(retry, Qt::LeftButton);
    dialog.waitForRun();
    QCOMPARE(dialog.results()[0].result, notices::Result::MayHaveGone);
    QCOMPARE(dialog.results()[1].result, notices::Result::Sent);
    QCOMPARE(dialog.results()[2].result, notices::Result::Sent);
    // One from the stopped run and two from the retry; S1 was not sent again.
    QCOMPARE(smtp.messages().size(), size_t(3));
}

// The student's report reads the record and never makes one.
void TestNoticesDialog::reportShowsWhatParentsWereSent() {
    QTemporaryDir folder;
    // A full path, while the record's key holds the bare file name; the report has to match the
    // two. The school file itself is never made, so the report cannot need to open it.
    const QString school = folder.filePath(QStringLiteral("raRUVI.mdb"));
    QVERIFY(report::parentMessageLines(folder.path(), school, QStringLiteral("S1")).isEmpty());
    // Asking for a report must leave the folder as it was, without an empty record in it.
    QVERIFY(!QFile::exists(notices::SendRecord::pathIn(folder.path())));
    {
        notices::SendRecord record(notices::SendRecord::pathIn(folder.path()));
        const notices::NoticeKey key{QStringLiteral("raRUVI.mdb"), QStringLiteral("S1"),
                                     QStringLiteral("day"), QStringLiteral("1446/3/10"),
                                     notices::Channel::Mail};
        // beginSend runs first, as the argument, and returns the number of the entry that
        // finishSend then closes as sent.
        record.finishSend(record.beginSend(key, QStringLiteral("one@home.example"), QStringLiteral("سارة"),
                                           QStringLiteral("sara")),
                          notices::SendState::Sent, {});
    }
    const QStringList lines = report::parentMessageLines(folder.path(), school, QStringLiteral("S1"));
    QCOMPARE(lines.size(), 1);
    // Just the start is compared, up to the clerk's name and the comma; what follows is left open.
    QVERIFY2(lines.first().startsWith(
                 QStringLiteral("تأخر يوم 1446/3/10 — بريد إلى one@home.example: أُرسلت (سارة، ")),
             qPrintable(lines.first()));
    // The record exists by now, so this shows that the lines are chosen by student.
    QVERIFY(report::parentMessageLines(folder.path(), school, QStringLiteral("S2")).isEmpty());
}

// Widgets need a full QApplication, unlike the tests of the library, which run without a GUI.
QTEST_MAIN(TestNoticesDialog)
#include "tst_notices_dialog.moc"
