/*
 * Opens the parents' notices for the day in the entry fields and the current selection; a date
 * that recordingDateError rejects is shown as an error and nothing opens.
 */
#include "main_window.h"
#include "notices_window/open_notices.h"
#include "rules.h"

#include <QLineEdit>

namespace tardel::main_screen {

void MainWindow::tellParentsOfTheDay() {
    const QString day = m_dayField->text(), month = m_monthField->text(), year = m_yearField->text();
    if (const auto error = recordingDateError(day, month, year)) {
        showError(*error);
        return;
    }
    notices_window::openDayNotices(this, m_env, m_schoolDbPath, currentSelection(), year.toInt(),
                                   month.toInt(), day.toInt());
}

} // namespace tardel::main_screen
