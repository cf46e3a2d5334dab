/*
 * Carries one finished message to an SMTP server in a single blocking libcurl transfer and turns
 * the result into a SendOutcome. libcurl pulls the message through readUpload, which also notes
 * when it has been read to its end. That note later separates a plain failure from a message the
 * server may have taken.
 */
#include "curl_common.h"
#include "transfers.h"

#include <cstring>
#include <curl/curl.h>

namespace tardel::notices {

namespace {

struct Upload {
    const QByteArray* data;
    qsizetype offset = 0;
    bool handedOver = false; // libcurl asked past the end: it holds the whole message
};

// libcurl calls this until it returns 0, which ends the message. With a 16384-byte buffer, 40000
// bytes go as 16384, 16384 and 7232; only the fourth call finds nothing left and sets handedOver.
size_t readUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    const size_t left = size_t(upload->data->size() - upload->offset);
    const size_t n = std::min(left, size * count);
    if (n == 0)
        upload->handedOver = true;
    std::memcpy(buffer, upload->data->constData() + upload->offset, n);
    upload->offset += qsizetype(n);
    return n;
}

} // namespace

SendOutcome transferMail(const MailServer& server, const QString& password, const QString& to,
                         const QByteArray& message) {
    initCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl)
        return {false, QStringLiteral("تعذر تهيئة مكتبة الإرسال.")};
    const QByteArray url = QStringLiteral("%1://%2:%3/")
                               .arg(server.security == MailSecurity::ImplicitTls ? QStringLiteral("smtps")
                                                                                 : QStringLiteral("smtp"),
                                    server.host)
                               .arg(server.port)
                               .toUtf8();
    const QByteArray from = "<" + server.from.toLatin1() + ">";
    const QByteArray rcpt = "<" + to.toLatin1() + ">";
    const QByteArray user = server.user.toUtf8();
    QByteArray secret = password.toUtf8();
    const QByteArray ca = server.caFile.toLocal8Bit();
    // libcurl does not copy this list, so it may be freed only after curl_easy_perform has
    // returned.
    curl_slist* recipients = curl_slist_append(nullptr, rcpt.constData());
    Upload upload{&message};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(server.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(server.timeoutSeconds));
    // CURLUSESSL_ALL makes the transfer fail when the server offers no STARTTLS, so login and
    // message never go over a plain connection.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, secret.constData());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);

    const CURLcode code = curl_easy_perform(curl);
    long response = 0;
    // Must come before the cleanup, which ends the handle; response stays 0 when the server never
    // replied.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    secret.fill('\0');
    if (code == CURLE_OK)
        return {true, {}};
    // After the last byte only the server's "250" was missing: it may have
    // taken the message, so trying again could tell the parents twice.
    if (upload.handedOver && isNoAnswer(int(code)))
        return {false, noAnswerAfterHandingOverSentence(), true};
    return {false, curlFailureSentence(int(code), response)};
}

} // namespace tardel::notices
