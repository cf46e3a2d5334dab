#pragma once

#include "platform/services.h"
#include "school_setup/school_calendar.h"

#include <QDialog>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace tardel::calendar_window {

// "أسابيع الدراسة": the school's weeks in a table (term, week, first and
// last day) that the clerk changes in place, adds to and takes holiday weeks
// out of, then saves as one list. It owns its controls and the list as read;
// the checks, the reading and the one-transaction write are the school
// calendar's (school_setup/school_calendar.h), refusals shown in the error
// box. Escape closes it, asking first when there are unsaved changes.
class CalendarWindow : public QDialog {
    Q_OBJECT

public:
    enum Column { Term, Week, FirstDay, LastDay, ColumnCount };

    CalendarWindow(platform::Environment env, QString schoolLocation, const QString& schoolName,
                   QWidget* parent = nullptr);

    // Reads the weeks; false after the error box when they could not be read.
    bool load();

    // Whether the table holds changes not yet saved.
    bool hasChanges() const { return m_changed; }

    // Checks and writes the table's weeks; false after the error box.
    bool save();

    // A login that may only read lateness rows sees the weeks and changes
    // none: the table is not edited, and adding, taking out and saving are
    // off.
    void setReadOnly(bool on);

    // The week a row shows now (its days as typed), for tests.
    int rowCount() const;
    QString shownText(int row, Column column) const;

signals:
    // The school file holds new weeks: a window that looks weeks up reads
    // them again.
    void weeksSaved();

public:
    void reject() override;

private:
    void showWeeks(const std::vector<school_setup::SchoolWeek>& weeks);
    void addRow(int row, const school_setup::SchoolWeek& week);
    void addWeek();
    void removeWeek();
    void markChanged();
    void showError(const QString& text);

    platform::Environment m_env;
    QString m_schoolLocation;
    std::vector<school_setup::SchoolWeek> m_seen; // as the file held them when read
    bool m_changed = false;
    bool m_filling = false; // the program, not the clerk, is filling the table
    bool m_readOnly = false;

    QTableWidget* m_table = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_closeButton = nullptr;
};

} // namespace tardel::calendar_window
