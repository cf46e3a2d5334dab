/*
 * Shows a plan's messages, sends a chosen subset of them on a worker thread and writes each
 * outcome back into its line. The send, retry and send-again buttons gather delivery indices and
 * pass them to start(), which gets the passwords, copies the deliveries and launches the thread;
 * runFinished() then brings the results back. m_results runs parallel to the plan's deliveries, so
 * one index names a message, its line and its outcome. A non-null m_thread means a run is under
 * way, and until it ends m_runResults and m_runError belong to the worker.
 */
#include "notices_dialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace tardel::notices_window {

namespace {
// NotTried ends in an empty string, which tells showLines() that there is no outcome to show and
// the plan's own refusal may take its place.
QString resultText(const notices::DeliveryResult& r) {
    switch (r.result) {
    case notices::Result::Sent:
        return QStringLiteral("أُرسلت");
    case notices::Result::Failed:
        return QStringLiteral("تعذرت: ") + r.reason;
    case notices::Result::AlreadySent:
        return QStringLiteral("سبق إرسالها");
    case notices::Result::Refused:
        return QStringLiteral("مرفوضة: ") + r.reason;
    case notices::Result::MayHaveGone:
        return QStringLiteral("لم تُعرف نتيجتها: ") + r.reason;
    case notices::Result::NotTried:
        break;
    }
    return {};
}
} // namespace

// The result slots are counted from m_job, not from the moved-from argument; this relies on m_job
// being declared before m_results.
NoticesDialog::NoticesDialog(Job job, PasswordSource passwords, QWidget* parent)
    : QDialog(parent), m_job(std::move(job)), m_passwords(std::move(passwords)),
      m_results(m_job.plan.deliveries.size()) {
    // Without a keyring, or with no password in it, the clerk types it.
    if (!m_passwords)
        m_passwords = [this](notices::SecretFor which) {
            return notices::keyringOrAsked(which, notices::passwordFromKeyring,
                                           [this](const QString& question) { return askPassword(question); });
        };
    setObjectName(QStringLiteral("noticesDialog"));
    setWindowTitle(QStringLiteral("إبلاغ أولياء الأمور — ") + m_job.title);
    setLayoutDirection(Qt::RightToLeft);
    auto* layout = new QVBoxLayout(this);
    m_counts = new QLabel(countsText(), this);
    m_counts->setObjectName(QStringLiteral("noticeCounts"));
    m_counts->setWordWrap(true);
    // Plain text keeps a contacts note holding < or & from being read as markup.
    m_counts->setTextFormat(Qt::PlainText);
    layout->addWidget(m_counts);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("noticeList"));
    layout->addWidget(m_list, 1);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("noticeProgress"));
    m_progress->setRange(0, int(m_job.plan.deliveries.size()));
    m_progress->setValue(0);
    m_progress->hide();
    layout->addWidget(m_progress);
    m_outcome = new QLabel(this);
    m_outcome->setObjectName(QStringLiteral("noticeOutcome"));
    m_outcome->setWordWrap(true);
    m_outcome->setTextFormat(Qt::PlainText);
    layout->addWidget(m_outcome);
    auto* buttons = new QHBoxLayout;
    m_sendButton = new QPushButton(QStringLiteral("إرسال"), this);
    m_sendButton->setObjectName(QStringLiteral("sendNotices"));
    m_retryButton = new QPushButton(QStringLiteral("إعادة إرسال ما تعذر"), this);
    m_retryButton->setObjectName(QStringLiteral("retryFailed"));
    m_retryButton->setEnabled(false);
    m_againButton = new QPushButton(QStringLiteral("إرسال ما لم تُعرف نتيجته مرة أخرى"), this);
    m_againButton->setObjectName(QStringLiteral("sendUnknownAgain"));
    m_againButton->setToolTip(
        QStringLiteral("ربما وصلت هذه الرسائل إلى أولياء الأمور؛ لا تُرسل مرة أخرى إلا بطلبك."));
    m_againButton->setEnabled(false);
    m_againButton->hide();
    m_cancelButton = new QPushButton(QStringLiteral("إيقاف"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelNotices"));
    m_cancelButton->setEnabled(false);
    m_closeButton = new QPushButton(QStringLiteral("إغلاق"), this);
    m_closeButton->setObjectName(QStringLiteral("closeNotices"));
    buttons->addWidget(m_sendButton);
    buttons->addWidget(m_retryButton);
    buttons->addWidget(m_againButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(m_closeButton);
    layout->addLayout(buttons);
    connect(m_sendButton, &QPushButton::clicked, this, &NoticesDialog::send);
    connect(m_retryButton, &QPushButton::clicked, this, &NoticesDialog::retryFailed);
    connect(m_againButton, &QPushButton::clicked, this, &NoticesDialog::sendUnknownAgain);
    connect(m_cancelButton, &QPushButton::clicked, this, &NoticesDialog::cancel);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // A plan that reaches no parent can be looked at but not sent.
    m_sendButton->setEnabled(m_job.plan.parents() > 0);
    showLines();
    resize(760, 460); // fits a 1024×600 screen
}

NoticesDialog::~NoticesDialog() {
    // The worker uses this object's members, so they must not go before it ends. The flag is
    // raised before the wait so that the run can stop early instead of going through all its
    // messages.
    if (m_thread) {
        m_cancelled = true;
        m_thread->wait();
        delete m_thread;
    }
}

void NoticesDialog::reject() {
    // The window stays open after this; a later request closes it, once runFinished() has cleared
    // m_thread.
    if (m_thread) {
        cancel();
        return;
    }
    QDialog::reject();
}

QString NoticesDialog::countsText() const {
    const notices::Plan& p = m_job.plan;
    // Each arg() fills the lowest marker left, so the calls must keep the order of the numbers:
    // with 18 parents and 20 students the first sentence reads 18 of 20.
    QString text =
        QStringLiteral("تصل رسالة إلى أولياء أمور %1 من %2 طالباً.\nبلا عنوان بريد: %3، بلا رقم جوال: "
                       "%4، لا تصلهم رسالة: %5، رسائل مرفوضة: %6.")
            .arg(p.parents())
            .arg(p.students)
            .arg(p.withoutEmail)
            .arg(p.withoutMobile)
            .arg(p.withoutAny)
            .arg(p.refused());
    if (!p.contactsNote.isEmpty())
        text += u'\n' + p.contactsNote;
    return text;
}

QStringList NoticesDialog::shownLines() const {
    QStringList lines;
    for (int i = 0; i < m_list->count(); ++i)
        lines << m_list->item(i)->text();
    return lines;
}

void NoticesDialog::showLines() {
    m_list->clear();
    const auto& deliveries = m_job.plan.deliveries;
    for (size_t i = 0; i < deliveries.size(); ++i) {
        const notices::Delivery& d = deliveries[i];
        // The three texts go into one arg() call, which fills the markers in a single pass;
        // chained calls would take a "%2" inside a name for a marker.
        QString line = QStringLiteral("%1 — %2 (%3)")
                           .arg(d.studentName.simplified(), d.recipient.simplified(),
                                notices::channelText(d.key.channel));
        // An outcome wins over the plan's refusal, so a line never carries both.
        const QString result = resultText(m_results[i]);
        if (!result.isEmpty())
            line += QStringLiteral(": ") + result;
        else if (!d.refusal.isEmpty())
            line += QStringLiteral(": مرفوضة: ") + d.refusal;
        m_list->addItem(line);
    }
}

bool NoticesDialog::isSending() const {
    return m_thread != nullptr;
}

// Cancelling gives nullopt, while accepting an empty field gives an empty string, so the two stay
// distinct. exec() runs its own event loop, so other events reach this window in the meantime.
std::optional<QString> NoticesDialog::askPassword(const QString& question) {
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("كلمة المرور"));
    dialog.setLabelText(question);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QStringLiteral("إرسال"));
    dialog.setCancelButtonText(QStringLiteral("إلغاء"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

// Runs on the window's thread before the worker exists, because m_passwords may open a dialog.
QString NoticesDialog::askPasswords() {
    return notices::readPasswords(m_job.senders, m_passwords);
}

// Takes the indices 0 to size - 1 without filtering, so deliveries the plan refused go along too.
void NoticesDialog::send() {
    std::vector<size_t> all(m_job.plan.deliveries.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    start(std::move(all));
}

void NoticesDialog::retryFailed() {
    // Checked here as well as in start(), because the passwords are cleared first and a running
    // worker reads them from m_job.senders.
    if (m_thread || m_starting)
        return;
    // The clerk may have put a wrong password right in the meantime.
    m_job.senders.mailPassword.clear();
    m_job.senders.smsPassword.clear();
    std::vector<size_t> failed;
    // MayHaveGone is left out because the message may have arrived. With the results Sent, Failed,
    // MayHaveGone, NotTried this gathers the indices 1 and 3.
    for (size_t i = 0; i < m_results.size(); ++i)
        if (m_results[i].result == notices::Result::Failed ||
            m_results[i].result == notices::Result::NotTried)
            failed.push_back(i);
    start(std::move(failed));
}

void NoticesDialog::sendUnknownAgain() {
    if (m_thread || m_starting)
        return;
    std::vector<size_t> unknown;
    for (size_t i = 0; i < m_results.size(); ++i)
        if (m_results[i].result == notices::Result::MayHaveGone)
            unknown.push_back(i);
    // The passwords already in m_job.senders are kept, unlike in retryFailed(). The true is handed
    // on to sendPlan() and marks this as a deliberate repeat.
    start(std::move(unknown), true);
}

void NoticesDialog::cancel() {
    // Only raises the flag, which the worker reads when it reports progress; the buttons change
    // later, in runFinished().
    m_cancelled = true;
}

// The values in which are indices into the plan's deliveries. An empty list, or a run already
// starting or under way, returns without any message.
void NoticesDialog::start(std::vector<size_t> which, bool again) {
    if (m_thread || m_starting || which.empty())
        return;
    m_starting = true;
    // Remembered so that a password problem puts the buttons back as they were: after a cancelled
    // first send, send is on again and retry stays off.
    const bool sendOn = m_sendButton->isEnabled(), retryOn = m_retryButton->isEnabled(),
               againOn = m_againButton->isEnabled();
    m_sendButton->setEnabled(false);
    m_retryButton->setEnabled(false);
    m_againButton->setEnabled(false);
    const QString problem = askPasswords();
    m_starting = false;
    // Closed while the keyring was asked: nothing is sent.
    if (m_thread || !isVisible())
        return;
    if (!problem.isEmpty()) {
        m_outcome->setText(problem);
        m_sendButton->setEnabled(sendOn);
        m_retryButton->setEnabled(retryOn);
        m_againButton->setEnabled(againOn);
        return;
    }
    // The order of m_running is kept in the deliveries copied below, and runFinished() needs it to
    // match each result to its message.
    m_running = std::move(which);
    m_runResults.clear();
    m_runError.clear();
    // Cleared before the thread starts; a flag left from a stopped run would stop this one at its
    // first report.
    m_cancelled = false;
    // The list is not empty here, so the maximum is at least 1; a range of 0 to 0 would show a
    // busy bar.
    m_progress->setRange(0, int(m_running.size()));
    m_progress->setValue(0);
    m_progress->show();
    m_sendButton->setEnabled(false);
    m_retryButton->setEnabled(false);
    m_closeButton->setEnabled(false);
    m_cancelButton->setEnabled(true);
    m_outcome->setText(QStringLiteral("جارٍ الإرسال…"));
    std::vector<notices::Delivery> deliveries;
    for (const size_t i : m_running)
        deliveries.push_back(m_job.plan.deliveries[i]);
    // The record's connection is made on the sending thread and stays there.
    m_thread = QThread::create([this, again, deliveries = std::move(deliveries)] {
        // An exception must not leave the thread's function, as that would end the program. When a
        // RecordError comes, m_runResults stays empty and the earlier outcomes stand.
        try {
            const auto record = notices::SendRecord::of(m_job.recordLocation);
            m_runResults =
                notices::sendPlan(deliveries, *record, m_job.senders, {again, {}, {}}, [this](int done, int) {
                    // Widgets may be touched only on the window's thread, so the new value is
                    // posted there. The bar is the call's context, so the call is dropped if the
                    // bar is gone.
                    QMetaObject::invokeMethod(
                        m_progress, [this, done] { m_progress->setValue(done); }, Qt::QueuedConnection);
                    return !m_cancelled.load();
                });
        } catch (const notices::RecordError& e) {
            m_runError = e.message;
        }
    });
    // The signal is emitted on the worker and this object lives on the window's thread, so
    // runFinished() is queued there and finds the worker's results complete.
    connect(m_thread, &QThread::finished, this, &NoticesDialog::runFinished);
    m_thread->start();
}

void NoticesDialog::runFinished() {
    m_thread->deleteLater();
    // Cleared before anything else is updated: this is what lets waitForRun() return and a new run
    // start.
    m_thread = nullptr;
    // Maps run positions back to plan positions: with m_running holding 1 and 4, the second result
    // goes to m_results[4]. Checking both sizes covers a run that brought back fewer results, or
    // none.
    for (size_t k = 0; k < m_runResults.size() && k < m_running.size(); ++k)
        m_results[m_running[k]] = m_runResults[k];
    showLines();
    m_progress->hide();
    m_cancelButton->setEnabled(false);
    m_closeButton->setEnabled(true);
    // Looks at the whole plan and not just this run, so sending the unknown ones again does not
    // take away the retry of those that failed. The send button stays off after a run.
    bool anyFailed = false, anyUnknown = false;
    for (const notices::DeliveryResult& r : m_results) {
        anyFailed = anyFailed || r.result == notices::Result::Failed || r.result == notices::Result::NotTried;
        anyUnknown = anyUnknown || r.result == notices::Result::MayHaveGone;
    }
    m_retryButton->setEnabled(anyFailed);
    m_againButton->setVisible(anyUnknown);
    m_againButton->setEnabled(anyUnknown);
    m_outcome->setText(m_runError.isEmpty() ? notices::resultsSummary(m_results) : m_runError);
}

// Call it on the window's thread, where runFinished() is delivered. It returns at once when no run
// is under way.
void NoticesDialog::waitForRun() {
    // The run's end arrives as a queued call (runFinished), which wakes this.
    while (m_thread)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace tardel::notices_window
