/*
 * Passes one message to the loaded transfer functions, or returns the loading problem as the
 * reason of an unsent outcome.
 */
#include "mail_sender.h"

#include "transfers.h"

namespace tardel::notices {

SendOutcome sendMail(const MailServer& server, const QString& password, const QString& to,
                     const QByteArray& message) {
    QString problem;
    const Transfers* loaded = transfers(&problem);
    if (!loaded)
        return {false, problem};
    return loaded->mail(server, password, to, message);
}

} // namespace tardel::notices
