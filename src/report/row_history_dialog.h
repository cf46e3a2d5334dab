#pragma once

#include "lateness/row_history.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tardel::report {

// "سجل التعديلات": the story of the report's selected row (who recorded it,
// when, from which computer, and each later correction as old → new), and
// on request the student's deleted rows, struck through. It shows a history
// already read; it reads and writes nothing itself.
class RowHistoryDialog : public QDialog {
    Q_OBJECT

public:
    // rowDate is the selected row's date (Y/M/D); empty when none is selected.
    RowHistoryDialog(lateness::StudentHistory history, const QString& studentName, const QString& rowDate,
                     QWidget* parent = nullptr);

    // The lines the list shows now, and whether each is struck through.
    QStringList shownLines() const;
    QList<bool> struckThrough() const;
    void setShowDeleted(bool on);

private:
    void fillList();

    lateness::StudentHistory m_history;
    QString m_rowDate;
    QLabel* m_heading = nullptr;
    QLabel* m_state = nullptr;
    QListWidget* m_list = nullptr;
    QCheckBox* m_showDeleted = nullptr;
    QPushButton* m_closeButton = nullptr;
};

// What one write says in the list: "سجّله سارة في 1447/3/5 07:42 من جهاز PC-2".
QString historyLine(const lateness::HistoryEvent& event);

} // namespace tardel::report
