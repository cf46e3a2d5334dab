#pragma once

#include "platform/services.h"
#include "start_window.h"

#include <QWizard>

namespace tardel::start_window {

struct WizardState;

// Makes a new school in four pages: its name, code and folder; its roster
// file; the preview of what will be stored (every refused row listed, and
// going on without them only when the clerk ticks it); the two terms'
// first days and weeks. Nothing is written before the last page's
// "Finish", and then all or nothing (school_setup::makeSchool). It holds
// the pages' fields and the roster read; every rule is the school set-up
// library's.
class NewSchoolWizard : public QWizard {
    Q_OBJECT
public:
    NewSchoolWizard(platform::Environment env, const QString& folder, PathPicker pickFile,
                    PathPicker pickFolder, QWidget* parent = nullptr);
    ~NewSchoolWizard() override;

    // The folder the school was made in, once the wizard is accepted.
    QString madeFolder() const;

    // The pages, by their order.
    enum Step { SchoolStep, RosterStep, PreviewStep, CalendarStep };

private:
    std::unique_ptr<WizardState> m_pages;
};

} // namespace tardel::start_window
