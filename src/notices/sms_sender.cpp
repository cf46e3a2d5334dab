/*
 * Prepares one SMS for the gateway: checks the template and the text's length, fills the template
 * with percent-encoded values and hands the URL to the loaded transfer module. sendSms runs these
 * steps in that order, so a refused message neither loads the module nor reaches the network.
 * Refusals come back as a sentence in the SendOutcome.
 */
#include "sms_sender.h"

#include "message.h"
#include "transfers.h"

#include <QRegularExpression>
#include <QUrl>

namespace tardel::notices {

namespace {
// Encodes '&', '=', '+' and '#' too, so a value cannot end its parameter or start another: "a&b"
// becomes "a%26b". Other letters go as their UTF-8 bytes, which leaves plain ASCII for fromLatin1.
QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
} // namespace

// Trailing slashes are dropped so that the path is joined with exactly one.
QString sendsmsTemplate(const QString& base) {
    QString root = base.trimmed();
    while (root.endsWith(u'/'))
        root.chop(1);
    return root + QStringLiteral("/cgi-bin/sendsms?username={user}&password={password}&to={to}&text={text}"
                                 "&from={from}&charset=UTF-8&coding=2");
}

// Copies the text between placeholders as it stands and encodes only the values. With to "+9" and
// text "a&b", "t={to}&m={text}" becomes "t=%2B9&m=a%26b". A name in braces outside the five is
// left unchanged.
QString filledSmsUrl(const SmsGateway& gateway, const QString& password, const QString& to,
                     const QString& text) {
    // One pass, so a value that holds "{text}" is never filled again.
    static const QRegularExpression placeholder(QStringLiteral("\\{(to|text|from|user|password)\\}"));
    QString out;
    qsizetype last = 0;
    for (auto it = placeholder.globalMatch(gateway.urlTemplate); it.hasNext();) {
        const auto match = it.next();
        out += gateway.urlTemplate.mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        // The pattern admits five names, so the last branch can only be password; a sixth name
        // needs its own branch here.
        out += encoded(name == u"to"     ? to
                       : name == u"text" ? text
                       : name == u"from" ? gateway.from
                       : name == u"user" ? gateway.user
                                         : password);
        last = match.capturedEnd();
    }
    return out + gateway.urlTemplate.mid(last);
}

QString smsTemplateProblem(const QString& urlTemplate) {
    const QString t = urlTemplate.trimmed();
    if (!t.startsWith(QStringLiteral("http://")) && !t.startsWith(QStringLiteral("https://")))
        return QStringLiteral("عنوان بوابة الرسائل القصيرة يجب أن يبدأ بـ http:// أو https://.");
    if (!t.contains(QStringLiteral("{to}")) || !t.contains(QStringLiteral("{text}")))
        return QStringLiteral("عنوان بوابة الرسائل القصيرة يجب أن يحوي {to} و{text}.");
    for (const QChar c : t)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("عنوان بوابة الرسائل القصيرة فيه مسافة أو رمز تحكم.");
    return {};
}

SendOutcome sendSms(const SmsGateway& gateway, const QString& password, const QString& to,
                    const QString& text) {
    if (const QString problem = smsTemplateProblem(gateway.urlTemplate); !problem.isEmpty())
        return {false, problem};
    if (const QString tooLong = smsTooLong(text, gateway.partLength, gateway.maxParts); !tooLong.isEmpty())
        return {false, tooLong};
    QString problem;
    const Transfers* loaded = transfers(&problem);
    if (!loaded)
        return {false, problem};
    QByteArray url = filledSmsUrl(gateway, password, to, text).toUtf8();
    const SendOutcome outcome = loaded->sms(gateway, url);
    // Wiped here as well, because transferSms returns before its own fill when curl cannot be set
    // up.
    url.fill('\0');
    return outcome;
}

} // namespace tardel::notices
