#pragma once

#include "mail_sender.h"

#include <QString>

// Hands one SMS to the provider's HTTP gateway through libcurl: a URL
// template whose {to}, {text}, {from}, {user} and {password} are filled
// URL-encoded (UTF-8), sent as GET, or as POST with the template's query as
// a form body. The gateway's reply decides: a 2xx status and, when a
// pattern is set, the pattern found in the body.
namespace tardel::notices {

enum class SmsMethod { Get, Post };

struct SmsGateway {
    QString urlTemplate;
    SmsMethod method = SmsMethod::Get;
    QString user, from;
    QString successPattern; // a regular expression the body must hold; empty: the status alone
    int partLength = 70;    // UCS-2 units in one part
    int maxParts = 1;       // a longer text is refused
    int timeoutSeconds = 30;
};

// The template of the common "sendsms" gateway form, on a base such as
// "http://sms.example:13013".
QString sendsmsTemplate(const QString& base);

// The template filled; the password in it is the caller's to keep out of
// any message.
QString filledSmsUrl(const SmsGateway& gateway, const QString& password, const QString& to,
                     const QString& text);

// A template the gateway could misread (not http or https, no {to} or
// {text}), as the sentence refusing it; empty when usable.
QString smsTemplateProblem(const QString& urlTemplate);

SendOutcome sendSms(const SmsGateway& gateway, const QString& password, const QString& to,
                    const QString& text);

} // namespace tardel::notices
