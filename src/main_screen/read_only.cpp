// A login that may only read (a principal's), and the clerk's name sent with
// each write.
#include "lateness/write_access.h"
#include "layout.h"
#include "main_window.h"
#include "platform/form_layout.h"
#include "platform/settings.h"
#include "platform/sorted_list.h"

#include <QAction>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tardel::main_screen {

void MainWindow::checkWriteAccess() {
    // An empty optional equals no path, so the first call asks even when the path is empty; later
    // calls ask again only after the school file changes.
    if (m_accessAskedOf == m_schoolDbPath)
        return;
    m_accessAskedOf = m_schoolDbPath;
    m_readOnly = !m_env.mayWriteLateness(m_schoolDbPath);
    showWriteAccess();
}

void MainWindow::showWriteAccess() {
    // The record and clear buttons also follow the checked entries; while
    // the login may only read they stay off whatever is checked.
    if (m_readOnly) {
        m_recordButton->setEnabled(false);
        m_clearButton->setEnabled(false);
    } else {
        // An empty list leaves its button on, while a filled one needs a checked entry: with 20
        // present students and none checked, recording is off.
        m_recordButton->setEnabled(m_presentList->count() == 0 || m_presentList->anyChecked());
        m_clearButton->setEnabled(m_lateList->count() == 0 || m_lateList->anyChecked());
    }
    m_gateAction->setEnabled(!m_readOnly);
    m_rosterUpdateButton->setEnabled(!m_readOnly);
    m_readOnlyNote->setVisible(m_readOnly);
    setWindowTitle(m_readOnly ? kMainCaption + QStringLiteral(" — ") + lateness::kReadOnlyNote
                              : kMainCaption);
}

void MainWindow::askClerkName() {
    // The dialog lives on the stack and owns the form and the field, so the typed text can still
    // be read after exec() returns.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("اسم الموظف"));
    dialog.setLayoutDirection(Qt::RightToLeft);
    auto* form = new QFormLayout(&dialog);
    auto* name = new QLineEdit(lateness::clerkName(), &dialog);
    name->setObjectName(QStringLiteral("clerkName"));
    name->setToolTip(QStringLiteral("يُحفظ مع كل تسجيل أو تعديل أو حذف في سجل التعديلات"));
    form->addRow(QStringLiteral("اسم الموظف"), name);
    platform::addSaveAndCancel(dialog, form);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto checked = lateness::checkedClerkName(name->text());
    // The result holds either the name to keep (index 0) or the refusal text (index 1); returning
    // here makes the std::get<0> below valid.
    if (const QString* refusal = std::get_if<1>(&checked)) {
        showError(*refusal);
        return;
    }
    const QString kept = std::get<0>(checked);
    // The file is written before the name in use changes, so a failed write leaves the earlier
    // name in force for later writes.
    if (!platform::writeClerkName(m_env.settingsFile, kept)) {
        showError(QStringLiteral("تعذر حفظ الإعدادات في %1").arg(m_env.settingsFile));
        return;
    }
    lateness::setClerkName(kept);
}

} // namespace tardel::main_screen
