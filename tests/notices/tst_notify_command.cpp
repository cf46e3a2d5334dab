// "tardel notify" as a separate process, against the real test servers:
// what --dry-run lists, what arrives, that nothing goes twice, and the
// refusals of arguments, settings and password files.
#include "fixture.h"
#include "school.h"
#include "servers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace tardel;
using test::HttpRecorder;
using test::SmtpRecorder;

namespace {

// A data folder whose school keeps the guardians' contacts:
//   S1 e-mail and mobile, late 1446/3/8, 9 and 10 (32 minutes on the 10th), excuse not accepted
//   S2 e-mail only, late on the 10th
//   S3 neither, late on the 10th
//   S4 a "mobile" with letters in it, late on the 10th
void makeSchool(test::Fixture& f, bool withContacts = true) {
    f.shared({});
    schema::Writer w(f.path(QStringLiteral("raRUVI.mdb")));
    // The flag is used twice and must agree: here for the tables, and below for whether the
    // students' contact fields are filled.
    w.createSchoolTables(true, withContacts);
    w.addGrades({{1, QStringLiteral("الأول")}});
    w.addSections({{1, 1, QStringLiteral("أ")}});
    auto s1 = test::student(QStringLiteral("S1"), QStringLiteral("أحمد"), QStringLiteral("علي"),
                            QStringLiteral("سعد"), QStringLiteral("القحطاني"));
    // A null last part makes a name of three parts, beside the four-part names of the others.
    auto s2 = test::student(QStringLiteral("S2"), QStringLiteral("خالد"), QStringLiteral("محمد"),
                            QStringLiteral("فهد"), QVariant());
    auto s3 = test::student(QStringLiteral("S3"), QStringLiteral("سعد"), QStringLiteral("ناصر"),
                            QStringLiteral("عمر"), QStringLiteral("الحربي"));
    auto s4 = test::student(QStringLiteral("S4"), QStringLiteral("فهد"), QStringLiteral("عمر"),
                            QStringLiteral("علي"), QStringLiteral("الشمري"));
    if (withContacts) {
        s1.guardianEmail = QStringLiteral("one@home.example");
        s1.guardianMobile = QStringLiteral("0500000001");
        s2.guardianEmail = QStringLiteral("two@home.example");
        s4.guardianMobile = QStringLiteral("05abc00004");
    }
    w.addStudents({s1, s2, s3, s4});
    // The late days, the 8th to the 10th, all fall in the second week, which runs from the 8th to
    // the 14th.
    w.addWeeks({{1, 1, 1446, 3, 1, 1446, 3, 7}, {2, 1, 1446, 3, 8, 1446, 3, 14}});
    // S1 alone has three late days; the others have one each. The letters test relies on this when
    // it expects a single mail.
    w.addLateness({test::latenessRow(QStringLiteral("S1"), 1, 1446, 3, 8, 10, 2),
                   test::latenessRow(QStringLiteral("S1"), 2, 1446, 3, 9, 10, 2),
                   test::latenessRow(QStringLiteral("S1"), 3, 1446, 3, 10, 32, 2),
                   test::latenessRow(QStringLiteral("S2"), 1, 1446, 3, 10, 5, 2),
                   test::latenessRow(QStringLiteral("S3"), 1, 1446, 3, 10, 5, 2),
                   test::latenessRow(QStringLiteral("S4"), 1, 1446, 3, 10, 5, 2)});
}

// A settings folder of its own, for the program's runs.
class Config {
public:
    // The servers must be ready before this runs, because their port, certificate file and base
    // address are written into the settings. If the file cannot be opened the constructor just
    // returns, and the trouble shows later in the program's own output.
    Config(const SmtpRecorder& smtp, const HttpRecorder& http) {
        QDir().mkpath(m_dir.filePath(QStringLiteral("tardel")));
        QFile ini(m_dir.filePath(QStringLiteral("tardel/tardel.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return;
        // The port fills %1 first. The call with three strings then fills %2, %3 and %4 in one
        // pass, so a percent sign inside a path or address is not taken for another place marker.
        ini.write(
            QStringLiteral("[day]\nstart=07:10\n"
                           "[mail]\nserver=127.0.0.1\nport=%1\nsecurity=starttls\nuser=%2\n"
                           "from=office@school.example\nfrom_name=School\nca_file=%3\ntimeout_seconds=20\n"
                           "[sms]\npreset=sendsms\nbase=%4\nuser=office\nfrom=School\nsuccess=Accepted\n")
                .arg(smtp.startTlsPort())
                .arg(SmtpRecorder::kUser, smtp.file(QStringLiteral("server.pem")), http.base())
                .toUtf8());
    }
    // The folder lies directly under the temporary path, so the relative path is its bare name,
    // such as "tardel-notify-" with six characters after it.
    QString name() const { return QDir(QDir::tempPath()).relativeFilePath(m_dir.path()); }
    // A password file with the given permissions.
    QString passwordFile(const QString& name, const QString& password,
                         QFileDevice::Permissions permissions) const {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(password.toUtf8() + '\n');
        f.close();
        // Set explicitly once the file is written, so the mode does not depend on the umask of
        // whoever runs the tests. The refusal of a file others may read needs exactly these bits.
        f.setPermissions(permissions);
        return path;
    }

private:
    // The folder goes away with the object, so a Config has to live until the last run that uses
    // its settings or password files.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/tardel-notify-XXXXXX")};
};

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Puts "notify" before the arguments and waits for the program's status and output. Two calls are
// two processes, so what the second knows of the first comes from files in the data folder or the
// settings folder.
test::ProgramRun notify(const Config& config, const QStringList& args) {
    return test::runProgram(QStringLiteral(TARDEL_EXE), QStringList{QStringLiteral("notify")} + args,
                            config.name());
}

} // namespace

// Each test starts both servers, builds a school, writes settings that point at those servers, and
// runs the program. It then compares three things: the exit status, the printed text, and what the
// servers received. The order matters: servers first, since the settings hold their addresses, and
// the school before the run that reads it.
class TestNotifyCommand : public QObject {
    Q_OBJECT

private slots:
    void dryRunListsAndSendsNothing();
    void daySentOnceThenSkipped();
    void lettersCarryThePdf();
    void schoolWithoutContactsSaysSo();
    void refusals_data();
    void refusals();
};

void TestNotifyCommand::dryRunListsAndSendsNothing() {
    SmtpRecorder smtp;
    HttpRecorder http;
    QVERIFY(smtp.ready() && http.ready());
    test::Fixture f;
    makeSchool(f);
    const Config config(smtp, http);
    const auto run =
        notify(config, {QStringLiteral("day"), QStringLiteral("--date"), QStringLiteral("1446/3/10"),
                        QStringLiteral("--data-dir"), f.dir(), QStringLiteral("--dry-run")});
    // S4's refused number does not spoil the status here; a real run with the same refusal ends in
    // 1.
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QVERIFY(run.out.contains(QStringLiteral("S1 أحمد علي سعد القحطاني → one@home.example (بريد)")));
    QVERIFY(run.out.contains(QStringLiteral("S1 أحمد علي سعد القحطاني → 0500000001 (رسالة قصيرة)")));
    QVERIFY(run.out.contains(QStringLiteral("S4 فهد عمر علي الشمري → 05abc00004 (رسالة قصيرة): مرفوض")));
    // The two reached are S1 and S2. S3 has no contact at all, and S4's one contact is the refused
    // number.
    QVERIFY(run.out.contains(QStringLiteral("الطلاب: 4، أولياء أمور تصلهم رسالة: 2، رسائل مرفوضة: 1")));
    // Without an e-mail: S3 and S4. Without a mobile: S2 and S3, since S4's bad number counts as
    // present. S3 alone is in both groups, which gives the final 1.
    QVERIFY(run.out.contains(QStringLiteral("بلا بريد: 2، بلا رقم جوال: 2، لا تصلهم رسالة: 1")));
    QCOMPARE(smtp.messages().size(), size_t(0));
    QCOMPARE(http.requests().size(), size_t(0));
    // Were a record made here, a later real run could take the listed notices for sent.
    QVERIFY(!QFile::exists(f.path(QStringLiteral("tardel_notices.sqlite"))));
}

void TestNotifyCommand::daySentOnceThenSkipped() {
    SmtpRecorder smtp;
    HttpRecorder http;
    QVERIFY(smtp.ready() && http.ready());
    test::Fixture f;
    makeSchool(f);
    const Config config(smtp, http);
    // The date's value stands at index 2; the second run replaces it by that position, so new
    // arguments belong after it.
    const QStringList args{
        QStringLiteral("day"),
        QStringLiteral("--date"),
        QStringLiteral("1446/3/10"),
        QStringLiteral("--data-dir"),
        f.dir(),
        QStringLiteral("--password-file"),
        config.passwordFile(QStringLiteral("mail.pw"), SmtpRecorder::kPassword, kOwnerOnly),
        QStringLiteral("--sms-password-file"),
        config.passwordFile(QStringLiteral("sms.pw"), QStringLiteral("gw"), kOwnerOnly)};
    const auto first = notify(config, args);
    // S4's number is refused, so the run does not end in success.
    QCOMPARE(first.status, 1);
    QVERIFY(first.err.contains(QStringLiteral("S4")));
    // Three sent: S1 by mail and by SMS, S2 by mail. The one refused is S4's SMS.
    QVERIFY(first.out.contains(QStringLiteral("أُرسلت 3، تعذرت 0، سبق إرسالها 0، رُفضت 1")));
    const auto mails = smtp.messages();
    QCOMPARE(mails.size(), size_t(2));
    QCOMPARE(mails[0].value("subject").toString(), QStringLiteral("تأخر الطالب أحمد علي سعد القحطاني اليوم"));
    // 7:42 is the settings' start of day, 07:10, plus the 32 minutes recorded for S1 on the 10th.
    QCOMPARE(mails[0].value("text").toString().trimmed(),
             QStringLiteral("تأخر ابنكم أحمد علي سعد القحطاني اليوم، وصل 7:42، متأخرًا 32 دقيقة."));
    const auto sms = http.requests();
    QCOMPARE(sms.size(), size_t(1));
    QCOMPARE(sms[0].value("fields").toObject().value("text").toString(),
             QStringLiteral("تأخر ابنكم أحمد علي سعد القحطاني اليوم، وصل 7:42، متأخرًا 32 دقيقة."));
    QVERIFY(!first.err.contains(QStringLiteral("gw")) && !first.out.contains(SmtpRecorder::kPassword));

    // The same day written with a leading zero is the same day.
    QStringList sameDay = args;
    sameDay[2] = QStringLiteral("1446/03/10");
    const auto second = notify(config, sameDay);
    // The three that went are skipped by the record. S4's number never went, so it is refused anew
    // rather than counted as sent before.
    QVERIFY(second.out.contains(QStringLiteral("أُرسلت 0، تعذرت 0، سبق إرسالها 3، رُفضت 1")));
    QCOMPARE(smtp.messages().size(), size_t(2));
    QCOMPARE(http.requests().size(), size_t(1));
    const auto again = notify(config, args + QStringList{QStringLiteral("--again")});
    QVERIFY(again.out.contains(QStringLiteral("أُرسلت 3")));
    // --again sends the two mails once more on top of the earlier two, which makes 4.
    QCOMPARE(smtp.messages().size(), size_t(4));
}

void TestNotifyCommand::lettersCarryThePdf() {
    SmtpRecorder smtp;
    HttpRecorder http;
    QVERIFY(smtp.ready() && http.ready());
    test::Fixture f;
    makeSchool(f);
    const Config config(smtp, http);
    const auto run =
        notify(config, {QStringLiteral("letters"), QStringLiteral("--level"), QStringLiteral("1"),
                        QStringLiteral("--term"), QStringLiteral("1"), QStringLiteral("--data-dir"), f.dir(),
                        QStringLiteral("--password-file"),
                        config.passwordFile(QStringLiteral("mail.pw"), SmtpRecorder::kPassword, kOwnerOnly)});
    QVERIFY2(run.status == 0, qPrintable(run.err + run.out));
    const auto mails = smtp.messages();
    // S2, who has an address but one late day, gets no letter; S1 with three does.
    QCOMPARE(mails.size(), size_t(1));
    QCOMPARE(mails[0].value("to").toArray().first().toString(), QStringLiteral("one@home.example"));
    QVERIFY(mails[0].value("subject").toString().startsWith(
        QStringLiteral("إشعار تأخر الطالب أحمد علي سعد القحطاني")));
    QVERIFY(!mails[0].value("text").toString().trimmed().isEmpty());
    const QJsonObject pdf = mails[0].value("attachments").toArray().first().toObject();
    QCOMPARE(pdf.value("filename").toString(), QStringLiteral("letter-S1.pdf"));
    // The attachment arrives as base64 and is decoded first; "%PDF" is how a PDF file begins, so
    // this tells a real document from an empty or wrong one.
    QVERIFY(QByteArray::fromBase64(pdf.value("data").toString().toLatin1()).startsWith("%PDF"));
}

void TestNotifyCommand::schoolWithoutContactsSaysSo() {
    SmtpRecorder smtp;
    HttpRecorder http;
    QVERIFY(smtp.ready() && http.ready());
    test::Fixture f;
    // Without contacts the run still succeeds and says why nobody is reached; the 4 below is the
    // whole school.
    makeSchool(f, false);
    const Config config(smtp, http);
    const auto run =
        notify(config, {QStringLiteral("day"), QStringLiteral("--date"), QStringLiteral("1446/3/10"),
                        QStringLiteral("--data-dir"), f.dir(), QStringLiteral("--dry-run")});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QVERIFY(run.out.contains(QStringLiteral("لا توجد أرقام جوال ولا عناوين بريد لأولياء الأمور")));
    QVERIFY(run.out.contains(QStringLiteral("لا تصلهم رسالة: 4")));
}

// Each row holds the arguments, whether to add a readable password file, the exit status and a
// piece of the expected sentence. The file itself is made in the test body, because the settings
// folder exists only there.
void TestNotifyCommand::refusals_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("openPasswordFile");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("date with letters")
        << QStringList{QStringLiteral("day"), QStringLiteral("--date"), QStringLiteral("1446/3/x")} << false
        << 2 << QStringLiteral("التاريخ (--date) يُكتب سنة/شهر/يوم");
    QTest::newRow("level 5") << QStringList{QStringLiteral("letters"), QStringLiteral("--level"),
                                            QStringLiteral("5"), QStringLiteral("--term"),
                                            QStringLiteral("1")}
                             << false << 2 << QStringLiteral("المستوى (--level) يجب أن يكون 1 أو 2 أو 3.");
    QTest::newRow("unknown kind") << QStringList{QStringLiteral("week")} << false << 2
                                  << QStringLiteral("استعمل: tardel notify day|letters|password");
    // The arguments are otherwise valid, so the file's permissions are the one ground left for
    // refusal.
    QTest::newRow("password file others may read")
        << QStringList{QStringLiteral("day"), QStringLiteral("--date"), QStringLiteral("1446/3/10")} << true
        << 2 << QStringLiteral("يقرؤه غير صاحبه");
}

void TestNotifyCommand::refusals() {
    QFETCH(QStringList, args);
    QFETCH(bool, openPasswordFile);
    QFETCH(int, status);
    QFETCH(QString, sentence);
    SmtpRecorder smtp;
    HttpRecorder http;
    QVERIFY(smtp.ready() && http.ready());
    test::Fixture f;
    makeSchool(f);
    const Config config(smtp, http);
    // Added to every row, so that even the rows meant to fail on their arguments point at the
    // temporary school and not at a real data folder.
    args << QStringLiteral("--data-dir") << f.dir();
    if (openPasswordFile)
        args << QStringLiteral("--password-file")
             << config.passwordFile(QStringLiteral("mail.pw"), SmtpRecorder::kPassword,
                                    kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const auto run = notify(config, args);
    // Status 2 marks a command that was refused outright, unlike the 1 of a run that sent some
    // notices and refused others.
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(sentence), qPrintable(run.err));
    // A refusal has to come before the first message, so both servers must have stayed empty.
    QCOMPARE(smtp.messages().size(), size_t(0));
    QCOMPARE(http.requests().size(), size_t(0));
}

// The tests start another process and need no window, so a core application without a display is
// enough.
QTEST_GUILESS_MAIN(TestNotifyCommand)
#include "tst_notify_command.moc"
