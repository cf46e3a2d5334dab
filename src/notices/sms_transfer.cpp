/*
 * Carries one filled URL to the gateway with libcurl and judges the reply. transferSms sets up the
 * request, runs it, reads the status and timing before freeing the handle, and then tests the
 * results from transport errors to status to body. Success needs each test passed.
 */
#include "curl_common.h"
#include "transfers.h"

#include <QRegularExpression>
#include <curl/curl.h>

namespace tardel::notices {

namespace {
// The full size is returned even when the block is dropped, since curl takes a smaller count as a
// write error and aborts the transfer. The limit is tested before appending, so the last block
// kept may carry the body past 64 KiB.
size_t keepBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<QByteArray*>(user);
    // A gateway's answer is a line or two; more is not read.
    if (body->size() < 64 * 1024)
        body->append(data, qsizetype(size * count));
    return size * count;
}
} // namespace

SendOutcome transferSms(const SmsGateway& gateway, QByteArray& url) {
    initCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl)
        return {false, QStringLiteral("تعذر تهيئة مكتبة الإرسال.")};
    QByteArray form;
    if (gateway.method == SmsMethod::Post) {
        const qsizetype query = url.indexOf('?');
        // Splits at the first '?': "send?to=1&text=a" leaves "send" as the URL and "to=1&text=a"
        // as the body. Without a '?', the body is empty.
        if (query >= 0) {
            form = url.mid(query + 1);
            url.truncate(query);
        }
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // curl keeps this pointer and does not copy the data, so form must stay alive and
        // unchanged until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(form.size()));
    }
    QByteArray body;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(gateway.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(gateway.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed; its 3xx status is refused below like others outside 2xx.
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
    // No status although the transfer had begun: the gateway may have the message, so the third
    // value sets this apart from a plain failure.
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
