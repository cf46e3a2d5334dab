#pragma once

#include "mail_sender.h"
#include "sms_sender.h"

#include <QString>
#include <functional>
#include <optional>

// The office's settings for telling parents, from tardel.ini:
//   [mail]  server, port, security (starttls | smtps), user, from, from_name,
//           ca_file, timeout_seconds
//   [sms]   preset=sendsms with base=http://host:port, or url= a template
//           with {to} {text} {from} {user} {password}; method (get | post),
//           user, from, success (a pattern the reply must hold),
//           part_length (70), max_parts (1), timeout_seconds
//   [notices] from_gate (true: the gate offers to tell parents)
// Passwords are never in the file: they come from the desktop's keyring, or
// from a file named on the command line (passwordFromFile).
namespace tardel::notices {

// The mail server; nothing when [mail] names no server. problem says what
// is wrong with a setting that is given (empty when all is well).
struct MailSettings {
    std::optional<MailServer> server;
    QString problem;
};
MailSettings readMailSettings(const QString& settingsFile);

struct SmsSettings {
    std::optional<SmsGateway> gateway;
    QString problem;
};
SmsSettings readSmsSettings(const QString& settingsFile);

// Whether the gate offers to tell parents after its scans.
bool noticesFromGate(const QString& settingsFile);

// A secret as read: the text, or the Arabic sentence saying why there is none.
struct Secret {
    QString text;
    QString problem;
    bool ok() const { return problem.isEmpty(); }
};

// The first line of a file that only its owner may read (a file that the
// group or others may read or write is refused, as ssh refuses a key).
Secret passwordFromFile(const QString& path);

// Which password: the mail server's or the SMS gateway's.
enum class SecretFor { Mail, Sms };
// From the desktop's keyring (service "tardel"); a problem when there is no
// keyring or no password in it.
Secret passwordFromKeyring(SecretFor which);
// Keeps it there; the sentence why not, empty on success.
QString storePasswordInKeyring(SecretFor which, const QString& password);

// What a window sends with: the keyring's password, or, when the keyring has
// none or cannot be reached, the one the clerk types when asked. The typed
// one is kept nowhere. ask gets the question and returns what was typed, or
// nothing when the clerk cancelled.
using AskSecret = std::function<std::optional<QString>(const QString& question)>;
Secret keyringOrAsked(SecretFor which, const std::function<Secret(SecretFor)>& keyring, const AskSecret& ask);

} // namespace tardel::notices
