#pragma once

#include "lateness/students.h"
#include "notices_dialog.h"
#include "platform/services.h"

#include <QWidget>
#include <optional>

// How the main window, the gate and the summary window open the notices'
// window: each hands over what it knows (the school, the selection, the
// day, or the letters it makes) and gets the dialog, or an error box
// saying what is missing.
namespace tardel::notices_window {

// The day's notice to the guardians of the selection's students late on
// the Hijri date Y/M/D. Shows the dialog modally.
void openDayNotices(QWidget* parent, const platform::Environment& env, const QString& schoolPath,
                    const lateness::Selection& selection, int year, int month, int day);

// The job for a plan of letters made by the caller; nothing (after the
// error box) when the settings name no mail server.
std::optional<NoticesDialog::Job> letterJob(QWidget* parent, const platform::Environment& env,
                                            const QString& title);
// Shows the dialog modally.
void openNotices(QWidget* parent, NoticesDialog::Job job);

// Whether the gate offers to tell parents ([notices] from_gate=true).
bool gateOffersNotices(const platform::Environment& env);

} // namespace tardel::notices_window
