#pragma once

#include "lateness/school_session.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace tardel::report {

// The small window in which the clerk corrects one stored row: lateness
// type, duration (hours under 24, minutes), excuse, reason, week and term.
// The student and the date are named at the top and cannot be changed here:
// changing them is clearing and recording again.
class CorrectionDialog : public QDialog {
    Q_OBJECT

public:
    CorrectionDialog(const QString& studentName, const QString& date,
                     const lateness::LatenessCorrection& current, int minutes, QWidget* parent = nullptr);
    lateness::LatenessCorrection correction() const;

    // Shows the window; the correction when the clerk pressed "حفظ".
    static std::optional<lateness::LatenessCorrection> ask(QWidget* parent, const QString& studentName,
                                                           const QString& date,
                                                           const lateness::LatenessCorrection& current,
                                                           int minutes);

private:
    QComboBox* m_typeCombo;
    QSpinBox* m_hoursField;
    QSpinBox* m_minutesField;
    QComboBox* m_excuseCombo;
    QLineEdit* m_reasonField;
    QComboBox* m_weekCombo;
    QComboBox* m_termCombo;
};

} // namespace tardel::report
