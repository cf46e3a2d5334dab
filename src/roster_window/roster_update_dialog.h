#pragma once

#include "platform/services.h"
#include "school_setup/roster_update.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tardel::roster_window {

// Shows the changes a roster file brings to the school (the counts, each
// change, the refused rows) and writes them when the clerk presses "تطبيق",
// in one transaction; removing the students missing from the file is the
// clerk's choice, off until asked. It owns its controls and nothing else:
// the comparison and the writing are school_setup's.
class RosterUpdateDialog : public QDialog {
    Q_OBJECT

public:
    RosterUpdateDialog(platform::Environment env, QString schoolPath, school_setup::Roster file,
                       school_setup::RosterUpdate update, QWidget* parent = nullptr);

    // Asks for a roster file, compares it with the school at schoolPath and
    // shows the changes; true when they were written. Failures go to the
    // error box.
    static bool updateSchool(QWidget* parent, const platform::Environment& env, const QString& schoolPath);

private:
    void showCounts();
    void apply();

    platform::Environment m_env;
    QString m_schoolPath;
    school_setup::Roster m_file;
    school_setup::RosterUpdate m_update;
    QLabel* m_counts = nullptr;
    QListWidget* m_changeList = nullptr;
    QListWidget* m_refusedList = nullptr;
    QCheckBox* m_removeMissingCheck = nullptr;
    QPushButton* m_applyButton = nullptr;
};

} // namespace tardel::roster_window
