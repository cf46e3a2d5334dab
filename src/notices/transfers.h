#pragma once

#include "mail_sender.h"
#include "sms_sender.h"

#include <QByteArray>
#include <QString>

// The carrying of one e-mail or one SMS to its server, the only code that
// links libcurl. It is built as the module tardel-senders.so, which the
// notices library loads the first time something is sent: a start that
// sends nothing (the daily window, most commands) maps neither libcurl nor
// the TLS, SSH and HTTP/2 libraries it brings. sendMail and sendSms check
// what they can first and call through here.
namespace tardel::notices {

struct Transfers {
    SendOutcome (*mail)(const MailServer& server, const QString& password, const QString& to,
                        const QByteArray& message);
    // url is the filled template; it is overwritten once sent, as it may
    // hold the password.
    SendOutcome (*sms)(const SmsGateway& gateway, QByteArray& url);
};

// The module's transfers, loaded the first time; nullptr with the Arabic
// sentence in problem when the module is missing or does not load.
const Transfers* transfers(QString* problem);

// The module's side (mail_transfer.cpp, sms_transfer.cpp).
SendOutcome transferMail(const MailServer& server, const QString& password, const QString& to,
                         const QByteArray& message);
SendOutcome transferSms(const SmsGateway& gateway, QByteArray& url);

} // namespace tardel::notices

// The module's one entry. The number changes with Transfers, so a module
// left from another version is refused instead of called wrongly.
#define TARDEL_TRANSFERS_ENTRY "tardel_transfers_1"
extern "C" const tardel::notices::Transfers* tardel_transfers_1();
