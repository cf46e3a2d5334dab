/*
 * Takes a roster from a picked file to the school in two stages: the file is read and compared
 * before any window exists, then the result is shown and, if the clerk agrees, written. The static
 * entry point drives the first stage and moves the roster and the comparison into a modal dialog,
 * which keeps both until it closes. The check box state feeds the counts, the apply button and the
 * write alike, so what is announced and what is written rest on the same choice. The dialog result
 * carries the outcome back to the caller.
 */
#include "roster_update_dialog.h"

#include "platform/wrapping_label.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tardel::roster_window {

using namespace school_setup;

namespace {
const QString kTitle = QStringLiteral("تحديث قائمة الطلاب");
} // namespace

// The arguments are moved into the members, so the body must read m_update, not the emptied
// parameter.
RosterUpdateDialog::RosterUpdateDialog(platform::Environment env, QString schoolPath, Roster file,
                                       RosterUpdate update, QWidget* parent)
    : QDialog(parent), m_env(std::move(env)), m_schoolPath(std::move(schoolPath)), m_file(std::move(file)),
      m_update(std::move(update)) {
    setObjectName(QStringLiteral("rosterUpdateDialog"));
    setWindowTitle(kTitle);
    setLayoutDirection(Qt::RightToLeft);
    auto* layout = new QVBoxLayout(this);

    m_counts = new platform::WrappingLabel(this);
    m_counts->setObjectName(QStringLiteral("rosterCounts"));
    QFont bold = m_counts->font();
    bold.setBold(true);
    m_counts->setFont(bold);
    layout->addWidget(m_counts);

    m_changeList = new QListWidget(this);
    m_changeList->setObjectName(QStringLiteral("rosterChanges"));
    m_changeList->setAccessibleName(QStringLiteral("التغييرات"));
    for (const RosterChange& change : m_update.changes)
        m_changeList->addItem(change.text());
    // An update without changes still gets one line, so this list can hold an item that stands for
    // no change.
    if (m_update.changes.empty())
        m_changeList->addItem(QStringLiteral("لا تغيير: قائمة طلاب المدرسة توافق الملف."));
    layout->addWidget(m_changeList, 3);

    // The refused rows are named so the clerk can correct the file; the
    // other changes are written without them.
    if (!m_update.refused.empty()) {
        // The caption and list exist only when rows were refused; otherwise m_refusedList stays
        // null.
        auto* refusedCaption =
            new QLabel(QStringLiteral("صفوف مرفوضة لا تُكتب (%1):").arg(m_update.refused.size()), this);
        layout->addWidget(refusedCaption);
        m_refusedList = new QListWidget(this);
        m_refusedList->setObjectName(QStringLiteral("rosterRefused"));
        m_refusedList->setAccessibleName(QStringLiteral("الصفوف المرفوضة"));
        refusedCaption->setBuddy(m_refusedList);
        // The dash is added only with a name: a refused row 7 without one reads "السطر 7: " and
        // the reason, nothing more.
        for (const RefusedRow& r : m_update.refused)
            m_refusedList->addItem(QStringLiteral("السطر %1: ").arg(r.line) + r.reasonText() +
                                   (r.name.isEmpty() ? QString() : QStringLiteral(" — ") + r.name));
        layout->addWidget(m_refusedList, 1);
    }

    m_removeMissingCheck = new QCheckBox(QStringLiteral("حذف الطلاب غير الموجودين في الملف"), this);
    m_removeMissingCheck->setObjectName(QStringLiteral("removeMissing"));
    m_removeMissingCheck->setToolTip(
        QStringLiteral("يُحذف الطالب من قائمة الطلاب فقط، وتبقى سجلات تأخره كما هي"));
    // With no missing students the box cannot be ticked, so it stays off and apply() passes false.
    m_removeMissingCheck->setEnabled(m_update.count(ChangeKind::Missing) > 0);
    layout->addWidget(m_removeMissingCheck);

    auto* buttons = new QDialogButtonBox(this);
    m_applyButton = buttons->addButton(QStringLiteral("تطبيق"), QDialogButtonBox::AcceptRole);
    m_applyButton->setObjectName(QStringLiteral("applyRosterUpdate"));
    QPushButton* close = buttons->addButton(QStringLiteral("إغلاق"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeRosterUpdate"));
    // Enter alone never writes: writing is a press of "تطبيق".
    m_applyButton->setAutoDefault(false);
    // A button box shown in a dialog without a default button makes its first accept button the
    // default, which here would be the writing one. Naming the close button prevents that.
    close->setDefault(true);
    // Connected to the click itself, not to the box's accepted signal, because apply() decides
    // whether the dialog ends accepted or rejected.
    connect(m_applyButton, &QPushButton::clicked, this, [this] { apply(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_removeMissingCheck, &QCheckBox::toggled, this, [this] { showCounts(); });
    // The first call sets the label text and the apply button's state; it reads the check box and
    // touches both other controls, so it must come after all three are created.
    showCounts();

    // Within a 1024×600 screen, whatever the length of the lists.
    resize(640, 440);
    setMaximumSize(1000, 560);
}

void RosterUpdateDialog::showCounts() {
    const bool removeMissing = m_removeMissingCheck->isChecked();
    m_counts->setText(countsText(m_update, removeMissing));
    m_applyButton->setEnabled(m_update.writes(removeMissing));
}

// accept() is reached only when applyToSchool() returns without throwing, so an accepted dialog
// means the write went through.
void RosterUpdateDialog::apply() {
    try {
        applyToSchool(m_schoolPath, m_file, m_update, m_removeMissingCheck->isChecked());
        accept();
    } catch (const SetupError& e) {
        // What is shown may be out of date (another clerk's update): the
        // clerk starts again from the file.
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
        reject();
    }
}

bool RosterUpdateDialog::updateSchool(QWidget* parent, const platform::Environment& env,
                                      const QString& schoolPath) {
    const QString path =
        env.platform->askOpenPath(parent, kTitle, env.platform->documentsFolder(),
                                  QStringLiteral("قوائم الطلاب (*.csv *.xlsx *.xls);;جميع الملفات (*)"));
    // A cancelled file choice ends quietly, without an error box.
    if (path.isEmpty())
        return false;
    // Declared outside the try block because the dialog takes them over after it.
    Roster file;
    RosterUpdate update;
    try {
        auto rows = openRosterFile(path);
        file = readRoster(*rows);
        update = compareWithSchool(schoolPath, file);
    } catch (const RosterError& e) {
        env.platform->showError(parent, platform::kErrorTitle, e.message());
        return false;
    } catch (const SetupError& e) {
        env.platform->showError(parent, platform::kErrorTitle, e.message());
        return false;
    }
    RosterUpdateDialog dialog(env, schoolPath, std::move(file), std::move(update), parent);
    // False covers closing the window as well as a failed write, which apply() has already
    // reported.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace tardel::roster_window
