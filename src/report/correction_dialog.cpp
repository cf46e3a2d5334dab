/*
 * Shows one lateness record in a form and reads the form back as a new record. The constructor
 * fills the fields, ask() runs the dialog and correction() collects the result; storing it is left
 * to the caller. For type, excuse, week and term the position in the combo box is the stored
 * number, so the order in which items are added is part of the data format. Numbers outside a
 * list's range open at position 0.
 */
#include "correction_dialog.h"

#include "dates/duration.h"
#include "dates/weeks.h"
#include "lateness/direction_text.h"
#include "lateness/report_rules.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace tardel::report {

// The duration shown comes from minutes; current.duration is not read here. The rows appear in the
// order they are added.
CorrectionDialog::CorrectionDialog(const QString& studentName, const QString& date,
                                   const lateness::LatenessCorrection& current, int minutes, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("تعديل سجل التأخر"));
    setLayoutDirection(Qt::RightToLeft);
    setObjectName(QStringLiteral("correctionDialog"));
    auto* form = new QFormLayout(this);

    // Whose row, of which day: the clerk sees what is being corrected.
    auto* subject = new QLabel(QStringLiteral("الطالب: %1\nالتاريخ: %2")
                                   .arg(lateness::withoutDirectionControls(studentName.simplified()), date),
                               this);
    subject->setObjectName(QStringLiteral("correctionSubject"));
    subject->setTextFormat(Qt::PlainText); // the name as stored, never as markup
    QFont bold = subject->font();
    bold.setBold(true);
    subject->setFont(bold);
    // Added without a caption, the label spans both columns of the form.
    form->addRow(subject);

    m_typeCombo = new QComboBox(this);
    m_typeCombo->setObjectName(QStringLiteral("correctionType"));
    // Position 0 is the blank choice, 1 the morning exercises and 2 the class period. Reordering
    // them would change the meaning of the numbers read back.
    m_typeCombo->addItems({QString(), lateness::kTypeMorningExercises, lateness::kTypeClassPeriod});
    // An index the list does not have would leave the box with no selection, and correction()
    // would then return -1. Falling back to 0 prevents that.
    m_typeCombo->setCurrentIndex(current.lateType >= 0 && current.lateType <= 2 ? current.lateType : 0);
    form->addRow(QStringLiteral("نوع التأخر"), m_typeCombo);

    // Minutes first (rightmost, and first on Tab), then hours, as in the
    // main window: a clerk's "25" is 25 minutes in both.
    auto* duration = new QHBoxLayout;
    m_minutesField = new QSpinBox(this);
    m_minutesField->setObjectName(QStringLiteral("correctionMinutes"));
    m_minutesField->setRange(0, 59);
    // The total is split between the two fields: 135 minutes show as 15 here and 2 in the hours.
    // The range is set before the value because setValue clamps to the range in force.
    m_minutesField->setValue(minutes % 60);
    m_minutesField->setToolTip(QStringLiteral("مدة التأخر: الدقائق (0 إلى 59)"));
    m_minutesField->setAccessibleName(QStringLiteral("المدة: الدقائق"));
    m_hoursField = new QSpinBox(this);
    m_hoursField->setObjectName(QStringLiteral("correctionHours"));
    m_hoursField->setRange(0, 23); // a duration is under 24 hours
    m_hoursField->setValue(minutes / 60);
    m_hoursField->setToolTip(QStringLiteral("مدة التأخر: الساعات"));
    m_hoursField->setAccessibleName(QStringLiteral("المدة: الساعات"));
    auto* minutesCaption = new QLabel(QStringLiteral("دقيقة"), this);
    minutesCaption->setBuddy(m_minutesField);
    auto* hoursCaption = new QLabel(QStringLiteral("ساعة"), this);
    hoursCaption->setBuddy(m_hoursField);
    duration->addWidget(m_minutesField);
    duration->addWidget(minutesCaption);
    duration->addWidget(m_hoursField);
    duration->addWidget(hoursCaption);
    // The form takes over the inner layout, while the spin boxes stay children of the dialog.
    form->addRow(QStringLiteral("المدة"), duration);

    m_excuseCombo = new QComboBox(this);
    m_excuseCombo->setObjectName(QStringLiteral("correctionExcuse"));
    // Stored as 0 for "-", 1 for yes and 2 for no, by position.
    m_excuseCombo->addItems({QStringLiteral("-"), QStringLiteral("نعم"), QStringLiteral("لا")});
    m_excuseCombo->setCurrentIndex(current.excuse >= 0 && current.excuse <= 2 ? current.excuse : 0);
    form->addRow(QStringLiteral("العذر مقبول"), m_excuseCombo);

    m_reasonField = new QLineEdit(current.reason, this); // no length limit: kept whole
    m_reasonField->setObjectName(QStringLiteral("correctionReason"));
    m_reasonField->setMaxLength(1 << 30);
    form->addRow(QStringLiteral("السبب"), m_reasonField);

    m_weekCombo = new QComboBox(this);
    m_weekCombo->setObjectName(QStringLiteral("correctionWeek"));
    m_weekCombo->addItems(dates::weekNames()); // index = week number, 0 "-"
    // The optional is tested before it is read. No week, or a number outside 1 to 20, selects "-".
    m_weekCombo->setCurrentIndex(
        current.weekNo && *current.weekNo >= 1 && *current.weekNo <= 20 ? *current.weekNo : 0);
    form->addRow(QStringLiteral("الأسبوع"), m_weekCombo);

    m_termCombo = new QComboBox(this);
    m_termCombo->setObjectName(QStringLiteral("correctionTerm"));
    m_termCombo->addItems({QStringLiteral("-"), QStringLiteral("الأول"), QStringLiteral("الثاني")});
    // The same rule as for the week, with only 1 and 2 accepted.
    m_termCombo->setCurrentIndex(current.term && (*current.term == 1 || *current.term == 2) ? *current.term
                                                                                            : 0);
    form->addRow(QStringLiteral("الفصل الدراسي"), m_termCombo);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    // Only the captions change. The buttons keep their standard roles, so Save still emits
    // accepted and Cancel rejected.
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("حفظ"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("إلغاء"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

lateness::LatenessCorrection CorrectionDialog::correction() const {
    // Starts from a fresh record, not from the one the dialog was opened with. A field added to
    // LatenessCorrection needs its own line here, or its value is lost when a correction is saved.
    lateness::LatenessCorrection c;
    c.lateType = m_typeCombo->currentIndex();
    c.excuse = m_excuseCombo->currentIndex();
    c.reason = m_reasonField->text();
    // Joins what the constructor split: 2 hours and 15 minutes give 135. The ranges of the fields
    // keep the total between 0 and 1439.
    c.duration = dates::durationFieldText(m_hoursField->value() * 60 + m_minutesField->value());
    // Position 0 writes nothing, so "-" is not turned into week number 0. The type and the excuse
    // differ: their 0 is stored as a value.
    if (m_weekCombo->currentIndex() >= 1)
        c.weekNo = m_weekCombo->currentIndex();
    // The term follows the week: only a real choice, 1 or 2, is written.
    if (m_termCombo->currentIndex() >= 1)
        c.term = m_termCombo->currentIndex();
    return c;
}

std::optional<lateness::LatenessCorrection> CorrectionDialog::ask(QWidget* parent, const QString& studentName,
                                                                  const QString& date,
                                                                  const lateness::LatenessCorrection& current,
                                                                  int minutes) {
    CorrectionDialog dialog(studentName, date, current, minutes, parent);
    // exec() blocks until the window closes. Cancel, Escape and closing the window all give no
    // value, so the caller can tell them from a save in which nothing was changed.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Read while the dialog still exists, since its fields are destroyed on return.
    return dialog.correction();
}

} // namespace tardel::report
