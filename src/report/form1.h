#pragma once

#include "platform/services.h"

#include <QDialog>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;

namespace tardel::data {
class Database;
class Recordset;
}
namespace tardel::platform {
class SortedList;
}

namespace tardel::report {

// The report window: one student's lateness rows and six totals. It copies
// the roster it is given when it opens, reads the school file through its
// own database object and never writes. The grid is seven columns of cells
// inside a clipping box, moved by the scroll bar.
class Form1 : public QDialog {
    Q_OBJECT

public:
    Form1(const QStringList& names, const QStringList& numbers, const QString& schoolDbPath,
          const platform::Environment& env, QWidget* parent = nullptr);
    ~Form1() override;

    // Opens the database and lists the names; throws data::DbError when the
    // school file cannot be opened.
    void Form_Load();
    // Builds the grid and the totals for the selected name and term filter.
    void CALL_GYAB();

    // The grid's column arrays, in fill order: date, week, term, type,
    // duration, excuse, reason.
    enum Column { Date, Week, Term, Type, Duration, Excuse, Reason, ColumnCount };
    int gridRows() const { return static_cast<int>(m_cells[0].size()); }
    QLabel* cell(Column column, int row) const { return m_cells[column][row]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void List1_Click();
    void Command1_Click();
    void Command2_Click();
    void VScroll1_Change();
    // The term filter's index as the clerk sees it: -1 when the text was
    // typed over and matches no item.
    int termFilterIndex() const;
    void clearGrid();
    void addGridRow();
    void placeRows();

    QStringList m_names;
    QStringList m_numbers;
    QString m_schoolDbPath;
    platform::Environment m_env;
    std::shared_ptr<data::Database> m_reportDb;
    std::unique_ptr<data::Recordset> m_reportRs;

    platform::SortedList* m_list1 = nullptr;
    QComboBox* m_combo1 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
    QFrame* m_picture1 = nullptr;
    QScrollBar* m_vscroll1 = nullptr;
    std::array<QLabel*, 6> m_label8{};
    std::array<std::vector<QLabel*>, ColumnCount> m_cells;
    // Cells of removed rows, hidden, kept for the next report: making
    // thousands of widgets anew for every click would make the clerk wait.
    std::array<std::vector<QLabel*>, ColumnCount> m_spareCells;
    // Where each column's cells sit, in twips inside the picture box.
    std::array<int, ColumnCount> m_cellLeft{};
    std::array<int, ColumnCount> m_cellWidth{};
    std::array<QString, ColumnCount> m_cellName;
    bool m_termTyped = false; // the term filter's text was typed, not chosen
    int m_rowTop = 0; // row 0's top in twips; negative when scrolled
};

} // namespace tardel::report
