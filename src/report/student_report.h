#pragma once

#include "lateness/school_session.h"
#include "output/sheet.h"
#include "platform/services.h"

#include <QDialog>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "lateness/report_rules.h"

class QAction;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLineEdit;
class QLabel;
class QPushButton;
class QScrollBar;

namespace tardel::data {
class Database;
class Recordset;
} // namespace tardel::data
namespace tardel::platform {
class SheetCommands;
class SortedList;
} // namespace tardel::platform

namespace tardel::report {

class RowHistoryDialog;

// The report window: one student's lateness rows and six totals. It copies
// the roster it is given when it opens, reads the school file through its
// own database object and never writes. The grid is seven columns of cells
// inside a clipping box, moved by the scroll bar.
class StudentReportDialog : public QDialog {
    Q_OBJECT

public:
    StudentReportDialog(const QStringList& names, const QStringList& numbers, const QString& schoolDbPath,
                        const platform::Environment& env, QWidget* parent = nullptr);
    ~StudentReportDialog() override;

    // Correcting a row: the clerk's new values for a row shown with these,
    // or nothing when cancelled. The correction window by default; tests
    // answer for the clerk.
    using CorrectionEditor = std::function<std::optional<lateness::LatenessCorrection>(
        const lateness::LatenessCorrection& shown, int minutes)>;
    void setCorrectionEditor(CorrectionEditor editor) { m_correctionEditor = std::move(editor); }
    // Selects grid row r (-1: none), as a click on one of its cells does.
    void selectRow(int row);
    int selectedRow() const { return m_selectedRow; }
    // Corrects or deletes the selected row (the "السجل" menu, or the grid's
    // context menu); the grid and totals are read again afterwards.
    void editSelectedRow();
    void deleteSelectedRow();
    // Opens "سجل التعديلات" on the selected row (and the student's deleted
    // rows on request), without blocking the report; returns it.
    RowHistoryDialog* showRowHistory();
    // The grid in date order (a click on the date heading) or in the stored
    // order (the default); a selected row stays selected.
    void setDateOrder(bool on);
    bool dateOrder() const { return m_dateOrder; }
    // A login that may only read: correcting and deleting are off, and the
    // title says why. The main window, which asked the school, tells it.
    void setReadOnly(bool on);
    bool readOnly() const { return m_readOnly; }
    // Whether a correction or deletion was stored while the window was open.
    bool changedRecords() const { return m_changedRecords; }

    // The school's name, for the header of the printed record.
    void setSchoolName(const QString& name) { m_schoolName = name; }

    // What each name's tooltip says (full name, number, grade, section), by
    // roster place; the number alone for a place without one. Set before load().
    void setToolTips(const QStringList& tips) { m_toolTips = tips; }

    // Opens the database and lists the names, and shows the records of the
    // student at that roster place (the first name when none or not
    // listed); throws lateness::SchoolError when the school file cannot be opened.
    void load(int startStudent = -1);
    // Builds the grid and the totals for the selected name and term filter.
    void showStudentRecords();

    // The grid's columns, in fill order: date, week, term, type, duration,
    // excuse, reason.
    enum Column { Date, Week, Term, Type, Duration, Excuse, Reason, ColumnCount };
    // Rows of the grid in use: those of the last report, at least row 0.
    int gridRows() const { return static_cast<int>(m_rows.size()); }
    QString cellText(Column column, int row) const;
    // Where row r stands, in pixels inside the grid box: the top of row 0
    // (minus the scroll value) plus one row height per row.
    int rowTop(int row) const;
    // The cell widget that shows row r now, or nullptr when the row lies
    // outside the grid box (only the rows in sight have widgets).
    QLabel* cell(Column column, int row) const;
    // Rows that have cell widgets: those in sight, whatever the report's length.
    static constexpr int kRowsInSight = 4095 / 255 + 2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void onNameChosen();
    void onShowClicked();
    void onBackClicked();
    void onScrolled();
    void onSearchChanged();
    // The grid's keys; true when the key was the grid's.
    bool gridKeyPressed(QKeyEvent* event);
    // Selects row r, kept within the rows, and scrolls it into sight.
    void moveSelection(int row);
    void bringRowIntoSight(int row);
    void fillGridBox();
    QString currentStudentName() const;
    // The term filter's index as the clerk sees it: -1 when the text was
    // typed over and matches no item.
    int termFilterIndex() const;
    void clearGrid();
    void placeRows();
    // The first row that has cell widgets at the current scroll position.
    int firstRowInSight() const;

    QStringList m_names;
    QStringList m_numbers;
    QStringList m_toolTips;
    QString m_schoolDbPath;
    platform::Environment m_env;
    std::optional<lateness::SchoolSession> m_school;

    platform::SortedList* m_nameList = nullptr;
    QLineEdit* m_nameSearch = nullptr;
    QComboBox* m_termFilter = nullptr;
    QPushButton* m_showButton = nullptr;
    QPushButton* m_backButton = nullptr;
    QFrame* m_gridBox = nullptr;
    QScrollBar* m_gridScrollBar = nullptr;
    QLabel* m_totalDays = nullptr;
    QLabel* m_daysExcused = nullptr;
    QLabel* m_daysUnexcused = nullptr;
    QLabel* m_timeUnexcused = nullptr;
    QLabel* m_timeExcused = nullptr;
    QLabel* m_totalTime = nullptr;
    // The report's rows; the cells in sight show a window of them.
    std::vector<lateness::ReportRow> m_rows;
    bool m_gridShown = true; // the design-time row 0 is shown until a report runs
    std::array<std::array<QLabel*, kRowsInSight>, ColumnCount> m_cells{};
    // Where each column's cells sit, in twips inside the picture box.
    std::array<int, ColumnCount> m_cellLeft{};
    std::array<int, ColumnCount> m_cellWidth{}; // twips
    int m_gridBoxWidth = 1;                     // pixels, as laid out
    std::array<QString, ColumnCount> m_cellName;
    std::optional<output::Sheet> currentRecord();
    // Whether a grid row is selected; says so to the clerk when none is.
    bool hasSelectedRow();
    // The rows read by the last report, as stored (for the checks of a
    // correction), parallel to m_rows.
    std::vector<lateness::SeenRow> m_seenRows;
    int m_selectedRow = -1;
    bool m_changedRecords = false;
    CorrectionEditor m_correctionEditor;
    std::unique_ptr<platform::SheetCommands> m_recordCommands;
    QString m_schoolName;
    bool m_termTyped = false; // the term filter's text was typed, not chosen
    int m_rowTop = 0;         // row 0's top in twips; negative when scrolled
    bool m_dateOrder = false;
    QLabel* m_dateHeading = nullptr;
    bool m_readOnly = false;
    QAction* m_editAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QString m_title;
};

} // namespace tardel::report
