/*
 * Gathers what the notices' dialog needs and opens it. The sending setup is read first, and a
 * problem there ends the attempt with an error box before any school data is read. A day's notice
 * builds its own plan and goes on to openNotices(), while letterJob() returns a job whose plan the
 * caller fills in before opening it.
 */
#include "open_notices.h"

#include "lateness/school_error.h"
#include "platform/settings.h"

namespace tardel::notices_window {

namespace {
// An empty result means the user has already been told, so callers just return.
std::optional<notices::SendingSetup> setupOrSay(QWidget* parent, const platform::Environment& env,
                                                bool mailOnly) {
    notices::SendingSetup setup = notices::sendingSetup(env.settingsFile, mailOnly);
    if (!setup.problem.isEmpty()) {
        env.platform->showError(parent, platform::kErrorTitle, setup.problem);
        return std::nullopt;
    }
    return setup;
}
} // namespace

void openDayNotices(QWidget* parent, const platform::Environment& env, const QString& schoolPath,
                    const lateness::Selection& selection, int year, int month, int day) {
    const auto setup = setupOrSay(parent, env, false);
    if (!setup)
        return;
    const QString date = QStringLiteral("%1/%2/%3").arg(year).arg(month).arg(day);
    NoticesDialog::Job job;
    job.title = QStringLiteral("تأخر يوم %1").arg(date);
    // The late students and the contacts are both read inside the try, so a SchoolError from
    // either shows its message and no dialog opens.
    try {
        const auto late = notices::lateOnDayAt(schoolPath, selection, year, month, day);
        job.plan = notices::dayNoticePlan(notices::schoolKeyOf(schoolPath), late,
                                          notices::readContactsAt(schoolPath), setup->channels,
                                          platform::readStartTime(env.settingsFile), date);
    } catch (const lateness::SchoolError& e) {
        env.platform->showError(parent, platform::kErrorTitle, e.message());
        return;
    }
    job.senders = setup->senders;
    job.recordLocation = env.dataDir;
    openNotices(parent, std::move(job));
}

std::optional<NoticesDialog::Job> letterJob(QWidget* parent, const platform::Environment& env,
                                            const QString& title) {
    const auto setup = setupOrSay(parent, env, true);
    if (!setup)
        return std::nullopt;
    NoticesDialog::Job job;
    job.title = title;
    // The plan is still empty here; a dialog opened on it as it stands would have nothing to send.
    job.senders = setup->senders;
    job.recordLocation = env.dataDir;
    return job;
}

void openNotices(QWidget* parent, NoticesDialog::Job job) {
    // The empty password source makes the dialog use the keyring or ask the clerk.
    NoticesDialog dialog(std::move(job), {}, parent);
    dialog.exec();
}

bool gateOffersNotices(const platform::Environment& env) {
    return notices::noticesFromGate(env.settingsFile);
}

} // namespace tardel::notices_window
