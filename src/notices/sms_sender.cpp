#include "sms_sender.h"

#include "curl_common.h"
#include "message.h"

#include <QRegularExpression>
#include <QUrl>
#include <curl/curl.h>

namespace tardel::notices {

namespace {
size_t keepBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<QByteArray*>(user);
    // A gateway's answer is a line or two; more is not read.
    if (body->size() < 64 * 1024)
        body->append(data, qsizetype(size * count));
    return size * count;
}

QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}
} // namespace

QString sendsmsTemplate(const QString& base) {
    QString root = base.trimmed();
    while (root.endsWith(u'/'))
        root.chop(1);
    return root + QStringLiteral("/cgi-bin/sendsms?username={user}&password={password}&to={to}&text={text}"
                                 "&from={from}&charset=UTF-8&coding=2");
}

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
    initCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl)
        return {false, QStringLiteral("تعذر تهيئة مكتبة الإرسال.")};
    QByteArray url = filledSmsUrl(gateway, password, to, text).toUtf8();
    QByteArray form;
    if (gateway.method == SmsMethod::Post) {
        const qsizetype query = url.indexOf('?');
        if (query >= 0) {
            form = url.mid(query + 1);
            url.truncate(query);
        }
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(form.size()));
    }
    QByteArray body;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(gateway.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(gateway.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Past this point of a transfer the request is on its way; the gateway
    // sends as soon as it has read it.
    curl_off_t pretransfer = 0;
    curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    curl_easy_cleanup(curl);
    url.fill('\0');
    form.fill('\0');
    if (code != CURLE_OK && pretransfer > 0 && status == 0 && isNoAnswer(int(code)))
        return {false, noAnswerAfterHandingOverSentence(), true};
    if (code != CURLE_OK)
        return {false, curlFailureSentence(int(code), 0)};
    if (status == 401 || status == 403)
        return {false, QStringLiteral("رفضت بوابة الرسائل القصيرة الطلب (الرمز %1): تحقق من اسم المستخدم "
                                      "وكلمة المرور والصلاحية.")
                           .arg(status)};
    if (status < 200 || status >= 300)
        return {false, QStringLiteral("لم تقبل بوابة الرسائل القصيرة الرسالة (الرمز %1).").arg(status)};
    if (!gateway.successPattern.isEmpty()) {
        const QRegularExpression pattern(gateway.successPattern);
        if (!pattern.isValid() || !pattern.match(QString::fromUtf8(body)).hasMatch())
            return {false, QStringLiteral("ردّ بوابة الرسائل القصيرة لا يدل على القبول.")};
    }
    return {true, {}};
}

} // namespace tardel::notices
