#pragma once

#include <QByteArray>
#include <QString>

// Hands one e-mail to the office's SMTP server through libcurl. It owns no
// state between messages; the record of what was sent is the outbox's.
namespace tardel::notices {

enum class MailSecurity {
    StartTls,   // a plain connection that must switch to TLS before logging in ("starttls")
    ImplicitTls // TLS from the first byte, usually port 465 ("smtps")
};

struct MailServer {
    QString host;
    int port = 587;
    MailSecurity security = MailSecurity::StartTls;
    QString user;            // empty: the server takes mail without logging in
    QString from;            // the sender's address
    QString fromName;        // the name parents see
    QString caFile;          // the office's own authority, for a certificate it signed; empty: the system's
    int timeoutSeconds = 30; // the whole conversation, connecting included
};

// What became of one message: sent, or why not, in one Arabic sentence
// that never repeats a password.
struct SendOutcome {
    bool sent = false;
    QString reason;
    // Not sent for certain: the whole message reached the server, which then
    // gave no answer (the time ran out, the connection broke). It may have
    // gone, so it is neither sent nor failed, and goes again only on request.
    bool mayHaveGone = false;
};

// Sends message (mailBytes) to one address. The certificate is always
// checked, against caFile when given.
SendOutcome sendMail(const MailServer& server, const QString& password, const QString& to,
                     const QByteArray& message);

} // namespace tardel::notices
