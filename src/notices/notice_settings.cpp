/*
 * Reads the mail, SMS and gate settings from an INI file, and gets passwords from a file, the
 * desktop keyring or the clerk. The mail and SMS readers tell three cases apart: not set up (no
 * value, no problem), usable (a value, no problem) and wrong (a problem beside a value that may be
 * incomplete). A caller must therefore look at problem before using the value. Passwords come back
 * as a Secret, whose problem plays the same part.
 */
#include "notice_settings.h"

#include "contacts.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#ifdef TARDEL_WITH_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace tardel::notices {

namespace {
// Reading and storing share this name and the keys below; changing either leaves passwords already
// stored where they are no longer found.
const QString kKeyringService = QStringLiteral("tardel");

QString keyringKey(SecretFor which) {
    return which == SecretFor::Mail ? QStringLiteral("mail-password") : QStringLiteral("sms-password");
}

// A whole number setting in [low, high]; fallback when unset, nothing when
// set to anything else.
std::optional<int> numberSetting(const QSettings& s, const QString& key, int fallback, int low, int high) {
    const QVariant value = s.value(key);
    if (!value.isValid() || value.toString().trimmed().isEmpty())
        return fallback;
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    // Nothing is clamped: with a range of 1 to 65535, "70000" and "58x" both give nothing, so the
    // caller can report them, while a blank value gives the fallback.
    if (!ok || n < low || n > high)
        return std::nullopt;
    return n;
}

QString text(const QSettings& s, const QString& key) {
    return s.value(key).toString().trimmed();
}
} // namespace

// The checks run on after a failure and each overwrites problem, so the last one that fails is
// reported. server is filled in even then.
MailSettings readMailSettings(const QString& settingsFile) {
    MailSettings result;
    if (!QFileInfo::exists(settingsFile))
        return result;
    const QSettings s(settingsFile, QSettings::IniFormat);
    MailServer server;
    server.host = text(s, QStringLiteral("mail/server"));
    if (server.host.isEmpty())
        return result;
    const QString security = text(s, QStringLiteral("mail/security")).toLower();
    if (security == u"smtps" || security == u"tls")
        server.security = MailSecurity::ImplicitTls;
    else if (security.isEmpty() || security == u"starttls")
        server.security = MailSecurity::StartTls;
    else
        result.problem = QStringLiteral("[mail] security يجب أن يكون starttls أو smtps.");
    // The default port follows security, so security must be read first: 465 for smtps, 587 for
    // starttls.
    const auto port = numberSetting(s, QStringLiteral("mail/port"),
                                    server.security == MailSecurity::ImplicitTls ? 465 : 587, 1, 65535);
    const auto timeout = numberSetting(s, QStringLiteral("mail/timeout_seconds"), 30, 1, 300);
    if (!port)
        result.problem = QStringLiteral("[mail] port يجب أن يكون رقماً بين 1 و65535.");
    if (!timeout)
        result.problem = QStringLiteral("[mail] timeout_seconds يجب أن يكون رقماً بين 1 و300.");
    // The 0 is used only when the port was refused, and problem is then already set.
    server.port = port.value_or(0);
    server.timeoutSeconds = timeout.value_or(30);
    server.user = text(s, QStringLiteral("mail/user"));
    server.fromName = text(s, QStringLiteral("mail/from_name"));
    server.caFile = text(s, QStringLiteral("mail/ca_file"));
    const Checked from = checkedEmail(text(s, QStringLiteral("mail/from")));
    if (isRefused(from))
        result.problem = QStringLiteral("[mail] from: ") + checkedValue(from);
    else
        server.from = checkedValue(from);
    // from is not in this list because checkedEmail has already judged it.
    for (const QString& value : {server.host, server.user, server.fromName, server.caFile})
        if (hasControlCharacters(value) || value.contains(u'\r') || value.contains(u'\n'))
            result.problem = QStringLiteral("إعدادات البريد [mail] فيها سطر جديد أو رمز تحكم.");
    for (const QChar c : server.host)
        if (c.unicode() <= 0x20 || c == u'/' || c == u'@' || c == u'?' || c == u'#')
            result.problem = QStringLiteral("[mail] server يجب أن يكون اسم خادم فقط، مثل mail.example.org.");
    result.server = server;
    return result;
}

SmsSettings readSmsSettings(const QString& settingsFile) {
    SmsSettings result;
    if (!QFileInfo::exists(settingsFile))
        return result;
    const QSettings s(settingsFile, QSettings::IniFormat);
    SmsGateway gateway;
    const QString preset = text(s, QStringLiteral("sms/preset")).toLower();
    // The known preset builds the template from base and ignores url; url is read only when preset
    // is blank.
    if (preset == u"sendsms")
        gateway.urlTemplate = sendsmsTemplate(text(s, QStringLiteral("sms/base")));
    else if (!preset.isEmpty())
        result.problem = QStringLiteral("[sms] preset المعروف هو sendsms فقط.");
    else
        gateway.urlTemplate = text(s, QStringLiteral("sms/url"));
    // No template and no problem means SMS is not set up. An unknown preset leaves the template
    // empty too, but its problem must reach the caller, so reading goes on.
    if (gateway.urlTemplate.isEmpty() && result.problem.isEmpty())
        return result;
    const QString method = text(s, QStringLiteral("sms/method")).toLower();
    // Any other method becomes Get here, but the next check reports it.
    gateway.method = method == u"post" ? SmsMethod::Post : SmsMethod::Get;
    if (!method.isEmpty() && method != u"get" && method != u"post")
        result.problem = QStringLiteral("[sms] method يجب أن يكون get أو post.");
    gateway.user = text(s, QStringLiteral("sms/user"));
    gateway.from = text(s, QStringLiteral("sms/from"));
    // Read without text(), so spaces around the pattern that QSettings returns stay part of it.
    gateway.successPattern = s.value(QStringLiteral("sms/success")).toString();
    const auto partLength = numberSetting(s, QStringLiteral("sms/part_length"), 70, 10, 1000);
    const auto maxParts = numberSetting(s, QStringLiteral("sms/max_parts"), 1, 1, 20);
    const auto timeout = numberSetting(s, QStringLiteral("sms/timeout_seconds"), 30, 1, 300);
    if (!partLength || !maxParts || !timeout)
        result.problem = QStringLiteral("[sms] part_length وmax_parts وtimeout_seconds أرقام صحيحة موجبة.");
    gateway.partLength = partLength.value_or(70);
    gateway.maxParts = maxParts.value_or(1);
    gateway.timeoutSeconds = timeout.value_or(30);
    if (const QString problem = smsTemplateProblem(gateway.urlTemplate); !problem.isEmpty())
        result.problem = problem;
    if (hasControlCharacters(gateway.user) || hasControlCharacters(gateway.from))
        result.problem = QStringLiteral("إعدادات الرسائل القصيرة [sms] فيها سطر جديد أو رمز تحكم.");
    result.gateway = gateway;
    return result;
}

bool noticesFromGate(const QString& settingsFile) {
    if (!QFileInfo::exists(settingsFile))
        return false;
    const QSettings s(settingsFile, QSettings::IniFormat);
    return s.value(QStringLiteral("notices/from_gate"), false).toBool();
}

Secret passwordFromFile(const QString& path) {
    QFile file(path);
    if (!file.exists())
        return {{}, QStringLiteral("ملف كلمة المرور غير موجود: %1").arg(path)};
    // The mode is judged before the file is opened. Any group or other bit refuses it: 0640 fails
    // on ReadGroup, 0600 passes.
    const auto perms = file.permissions();
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (perms & others)
        return {{},
                QStringLiteral("ملف كلمة المرور %1 يقرؤه غير صاحبه؛ اجعله له وحده (chmod 600).").arg(path)};
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("تعذر قراءة ملف كلمة المرور: %1").arg(path)};
    QByteArray line = file.readLine();
    // Only line ends are removed, both characters of a CRLF included; spaces at the end stay part
    // of the password.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return {{}, QStringLiteral("ملف كلمة المرور فارغ: %1").arg(path)};
    return {QString::fromUtf8(line), {}};
}

Secret passwordFromKeyring(SecretFor which) {
#ifdef TARDEL_WITH_KEYCHAIN
    QKeychain::ReadPasswordJob job(kKeyringService);
    // The job lives on the stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    job.setKey(keyringKey(which));
    // The job is asynchronous, and this local loop makes the call wait for it. Other events of the
    // thread are handled meanwhile, so a window can react, and even call in again, before this
    // returns.
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    // A missing entry gets its own sentence, naming the command that stores one; other errors
    // point to --password-file.
    if (job.error() == QKeychain::EntryNotFound)
        return {{},
                QStringLiteral("لا توجد كلمة مرور %1 في حافظة كلمات المرور؛ احفظها بالأمر "
                               "tardel notify password %2.")
                    .arg(which == SecretFor::Mail ? QStringLiteral("البريد")
                                                  : QStringLiteral("بوابة الرسائل القصيرة"),
                         which == SecretFor::Mail ? QStringLiteral("mail") : QStringLiteral("sms"))};
    if (job.error() != QKeychain::NoError)
        return {{},
                QStringLiteral("تعذر الوصول إلى حافظة كلمات المرور في سطح المكتب؛ استعمل "
                               "--password-file.")};
    return {job.textData(), {}};
#else
    // This build always answers with a problem, which makes keyringOrAsked go on to ask.
    Q_UNUSED(which);
    return {{}, QStringLiteral("هذه النسخة بلا حافظة كلمات مرور؛ استعمل --password-file.")};
#endif
}

QString storePasswordInKeyring(SecretFor which, const QString& password) {
#ifdef TARDEL_WITH_KEYCHAIN
    QKeychain::WritePasswordJob job(kKeyringService);
    job.setAutoDelete(false);
    job.setKey(keyringKey(which));
    job.setTextData(password);
    // Waits as passwordFromKeyring does, so other events are handled here too.
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    if (job.error() != QKeychain::NoError)
        return QStringLiteral("تعذر حفظ كلمة المرور في حافظة كلمات المرور في سطح المكتب.");
    return {};
#else
    Q_UNUSED(which);
    Q_UNUSED(password);
    return QStringLiteral("هذه النسخة بلا حافظة كلمات مرور.");
#endif
}

Secret keyringOrAsked(SecretFor which, const std::function<Secret(SecretFor)>& keyring,
                      const AskSecret& ask) {
    // Any keyring problem leads to the question, not just a missing entry, so a desktop without a
    // keyring can still send.
    const Secret kept = keyring(which);
    if (kept.ok())
        return kept;
    const bool mail = which == SecretFor::Mail;
    const QString what = mail ? QStringLiteral("البريد") : QStringLiteral("بوابة الرسائل القصيرة");
    const auto typed = ask(QStringLiteral("كلمة مرور %1 ليست في حافظة كلمات المرور.\n"
                                          "اكتبها لهذا الإرسال؛ لا تُحفظ في أي مكان.\n"
                                          "(الأمر tardel notify password %2 يحفظها في الحافظة.)")
                               .arg(what, mail ? QStringLiteral("mail") : QStringLiteral("sms")));
    // Cancelling and typing nothing end alike, so a typed password that is returned as ok is never
    // empty.
    if (!typed || typed->isEmpty())
        return {{}, QStringLiteral("لم تُكتب كلمة مرور %1؛ لم يُرسل شيء.").arg(what)};
    return {*typed, {}};
}

} // namespace tardel::notices
