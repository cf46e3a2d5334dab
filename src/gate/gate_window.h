#pragma once

#include "lateness/gate.h"
#include "platform/services.h"
#include "slip_printer.h"

#include <QDialog>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace tardel::gate {

// The gate window: the number field (gateNumber) takes what a scanner or
// the clerk types, Enter scans it; Escape or the close button (gateClose)
// closes the gate once the clerk confirms; the result is shown large, a refusal in
// red with a beep; the list beside it holds today's rows, the latest
// first; Ctrl+Z undoes the last stored scan. It owns its controls and the
// Gate; every rule is the Gate's.
class GateWindow : public QDialog {
    Q_OBJECT
public:
    // clock: the time of day of a scan (the date is the environment's
    // today); the system clock unless a test gives another.
    GateWindow(platform::Environment env, const QString& schoolPath, const QString& schoolName,
               QWidget* parent = nullptr, std::function<QTime()> clock = {});
    ~GateWindow() override;

    // Reads today's list once; false (and the error box shown) when the
    // school cannot be read.
    bool load();

    // What Enter in the number field does.
    void scanTyped();
    void undoLast();

    // Where a slip goes when slips are on: the default printer, unless a
    // test gives another.
    void setSlipPrinter(std::function<bool(const SlipContent&)> print) { m_printSlip = std::move(print); }

    // Closes the gate when the clerk says so (asked through the platform).
    void reject() override;

protected:
    // Escape empties the number field and asks whether to close the gate.
    void keyPressEvent(QKeyEvent* event) override;
    // Ctrl+Z in the number field is the gate's undo, not the field's own.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showResult(const lateness::ScanResult& result);
    void showRefusal(const QString& message);
    void showNote(const QString& message);
    // An earlier scan's settlement, said before the message of this one.
    static QString withSettled(const QString& settled, const QString& message);
    void refreshToday();
    QDateTime now() const;

    platform::Environment m_env;
    std::function<QTime()> m_clock;
    std::unique_ptr<lateness::Gate> m_gate;
    QLineEdit* m_numberField = nullptr;
    QComboBox* m_typeCombo = nullptr;
    QCheckBox* m_slipCheck = nullptr;
    QString m_schoolName;
    std::function<bool(const SlipContent&)> m_printSlip = printSlip;
    QLabel* m_dateLabel = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_detailsLabel = nullptr;
    QLabel* m_levelLabel = nullptr;
    QLabel* m_messageLabel = nullptr;
    QListWidget* m_todayList = nullptr;
};

} // namespace tardel::gate
