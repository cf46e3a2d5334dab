#pragma once

#include "lateness/row_history.h"
#include "output/sheet.h"
#include "platform/services.h"

#include <QDialog>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tardel::platform {
class SheetCommands;
}

namespace tardel::change_log {

// "سجل التعديلات": every recording, correction and deletion of lateness
// rows between two Hijri days, of one clerk or of all, as the school's
// record of writes holds them; printed and saved as the other lists are.
// It reads through the lateness layer and writes no row.
class ChangesWindow : public QDialog {
    Q_OBJECT

public:
    ChangesWindow(platform::Environment env, QString schoolDbPath, QString schoolName,
                  QWidget* parent = nullptr);
    ~ChangesWindow() override;

    // Reads the writes of the typed period and clerk and shows them; says
    // what is wrong with a typed date instead. False when nothing was read.
    bool refresh();
    const std::optional<lateness::ChangeReport>& shownReport() const { return m_report; }

private:
    std::optional<output::Sheet> currentSheet();

    platform::Environment m_env;
    QString m_schoolDbPath;
    QString m_schoolName;
    std::optional<lateness::ChangeReport> m_report;
    std::unique_ptr<platform::SheetCommands> m_commands;
    QLineEdit* m_fromField = nullptr;
    QLineEdit* m_toField = nullptr;
    QLineEdit* m_clerkField = nullptr;
    QPushButton* m_showButton = nullptr;
    QLabel* m_state = nullptr;
    QTableWidget* m_table = nullptr;
};

} // namespace tardel::change_log
