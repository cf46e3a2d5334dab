#pragma once

#include "notices/notice_settings.h"
#include "notices/outbox.h"

#include <QDialog>
#include <atomic>
#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QThread;

namespace tardel::notices_window {

// "إبلاغ أولياء الأمور": how many parents a plan reaches and how many have
// no number or address, the messages one a line, then sending them on a
// thread of their own with a progress bar and a cancel button; afterwards
// each line says what became of it, and "retry failed" sends the failed
// ones again. A message the server had whole and never answered for may
// have reached the parents: only its own button sends it again. It owns the run, not the plan's making nor
// the record, which the notices library keeps.
class NoticesDialog : public QDialog {
    Q_OBJECT

public:
    struct Job {
        QString title; // "تأخر اليوم 1446/3/10", "إشعارات مستوى …"
        notices::Plan plan;
        notices::Senders senders; // without passwords: asked for when sending
        QString recordLocation;   // the data folder or the server: where the record of sends is
    };
    using PasswordSource = std::function<notices::Secret(notices::SecretFor)>;

    // passwords: the keyring unless a test gives its own.
    NoticesDialog(Job job, PasswordSource passwords = {}, QWidget* parent = nullptr);
    ~NoticesDialog() override;

    // For tests: what the dialog says, and running a send to its end.
    QString countsText() const;
    QStringList shownLines() const;
    void send();
    void retryFailed();
    // Sends again, on the clerk's request, the messages whose outcome is
    // not known.
    void sendUnknownAgain();
    void cancel();
    bool isSending() const;
    // Waits, keeping events flowing, until a run is over.
    void waitForRun();
    const std::vector<notices::DeliveryResult>& results() const { return m_results; }
    // Escape or the window's close button while sending stops the run
    // (after the message under way) instead of leaving it behind.
    void reject() override;

private:
    void start(std::vector<size_t> which, bool again = false);
    void enableRetries();
    void runFinished();
    void showLines();
    // The password the clerk types when the keyring has none; nothing when cancelled.
    std::optional<QString> askPassword(const QString& question);
    QString askPasswords(); // the problem, empty when the passwords are there

    Job m_job;
    PasswordSource m_passwords;
    std::vector<notices::DeliveryResult> m_results;
    std::vector<size_t> m_running; // the deliveries of the run under way
    std::vector<notices::DeliveryResult> m_runResults;
    QString m_runError;
    std::atomic<bool> m_cancelled{false};
    QThread* m_thread = nullptr;
    // Between a press of "send" or "retry" and its thread: the keyring may
    // show its own window meanwhile, and a second press must not start a
    // second run of the same messages.
    bool m_starting = false;

    QLabel* m_counts = nullptr;
    QListWidget* m_list = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_outcome = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPushButton* m_retryButton = nullptr;
    QPushButton* m_againButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace tardel::notices_window
