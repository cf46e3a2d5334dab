/*
 * Starts libcurl once per process and turns a transfer's result code, together with the server's
 * response code, into an Arabic sentence, with a separate test for failures that mean silence.
 */
#include "curl_common.h"

#include <curl/curl.h>
#include <mutex>

namespace tardel::notices {

void initCurlOnce() {
    static std::once_flag once;
    // Threads that arrive together wait here until the one initialisation has finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString curlFailureSentence(int code, long response) {
    switch (code) {
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("رفض خادم البريد اسم المستخدم أو كلمة المرور.");
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("شهادة الخادم غير موثوقة (لم تصدرها جهة معتمدة لدى هذا الجهاز)؛ لم يُرسل شيء.");
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("ملف الجهة المصدِّقة في الإعدادات لا يُقرأ.");
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("الخادم لا يقبل الاتصال المشفر (STARTTLS)؛ لم يُرسل شيء.");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("تعذر إنشاء اتصال مشفر بالخادم.");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("لم يرد الخادم في الوقت المحدد.");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("اسم الخادم غير معروف.");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("تعذر الاتصال بالخادم.");
    default:
        break;
    }
    // Reached only by codes without a sentence above, so a denied login with response 535 keeps
    // its own wording. A response of 550 is quoted here; 499 or 600 falls through to libcurl's own
    // text.
    if (response >= 500 && response < 600)
        return QStringLiteral("رفض الخادم الرسالة (الرمز %1).").arg(response);
    return QStringLiteral("تعذر الإرسال: %1.").arg(QString::fromUtf8(curl_easy_strerror(CURLcode(code))));
}

bool isNoAnswer(int code) {
    // A timeout can also strike while still connecting, so true alone does not prove that the
    // message was handed over.
    return code == CURLE_OPERATION_TIMEDOUT || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING ||
           code == CURLE_SEND_ERROR || code == CURLE_PARTIAL_FILE;
}

QString noAnswerAfterHandingOverSentence() {
    return QStringLiteral("وصلت الرسالة كاملة إلى الخادم ثم لم يرد؛ ربما أُرسلت، فلن تُعاد إلا بطلب.");
}

} // namespace tardel::notices
