// The report window's grid: its rows placed in sight, the selected row, and
// the keys, wheel and clicks that work it.
#include "report_grid.h"
#include "student_report.h"

#include "platform/form_layout.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <algorithm>

namespace tardel::report {

using grid::floorDiv;
using grid::kFullRowsInSight;
using grid::kRowHeightTwips;

int StudentReportDialog::firstRowInSight() const {
    return std::max(0, floorDiv(-m_rowTop, kRowHeightTwips));
}

int StudentReportDialog::rowTop(int row) const {
    return floorDiv(m_rowTop + kRowHeightTwips * row, 15);
}

QString StudentReportDialog::cellText(Column column, int row) const {
    const lateness::ReportRow& cells = m_rows.at(row);
    const std::array<const QString*, ColumnCount> texts = {
        &cells.date, &cells.week, &cells.term, &cells.type, &cells.duration, &cells.excuse, &cells.reason};
    return *texts[column];
}

QLabel* StudentReportDialog::cell(Column column, int row) const {
    const int k = row - firstRowInSight();
    if (row < 0 || row >= gridRows() || k < 0 || k >= kRowsInSight)
        return nullptr;
    return m_cells[column][k];
}

void StudentReportDialog::placeRows() {
    // Row r stands at row 0's top plus r rows; only the rows in sight have
    // cells, so the cost of a scroll does not grow with the report.
    const int first = firstRowInSight();
    for (int k = 0; k < kRowsInSight; ++k) {
        const int r = first + k;
        const bool shown = m_gridShown && r < gridRows();
        for (int c = 0; c < ColumnCount; ++c) {
            QLabel* label = m_cells[c][k];
            if (!shown) {
                label->hide();
                continue;
            }
            label->setObjectName(QStringLiteral("%1(%2)").arg(m_cellName[c]).arg(r));
            // The columns share the box's width as the table shares its
            // laid-out width; a text wider than its cell shows its start and
            // is whole in the tooltip.
            const int left = platform::twipsToPixels(m_cellLeft[c]) * m_gridBox->width() / m_gridBoxWidth;
            const int right =
                platform::twipsToPixels(m_cellLeft[c] + m_cellWidth[c]) * m_gridBox->width() / m_gridBoxWidth;
            label->resize(right - left, label->height());
            label->move(left, label->y());
            const QString text = cellText(Column(c), r);
            const bool cut = label->fontMetrics().horizontalAdvance(text) > label->contentsRect().width() - 2;
            label->setText(text);
            label->setAlignment(cut ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
            label->setToolTip(cut ? text : QString());
            label->setBackgroundRole(r == m_selectedRow ? QPalette::Highlight : QPalette::Base);
            label->setForegroundRole(r == m_selectedRow ? QPalette::HighlightedText : QPalette::Text);
            label->move(label->x(), rowTop(r));
            label->show();
        }
    }
}

void StudentReportDialog::clearGrid() {
    // Row 0 stays, hidden; its text is kept until it is refilled.
    m_rows.resize(1);
    m_seenRows.clear();
    m_selectedRow = -1;
    m_gridShown = false;
    placeRows();
}

bool StudentReportDialog::eventFilter(QObject* watched, QEvent* event) {
    const bool inGrid = watched == m_gridBox || watched->parent() == m_gridBox;
    if (inGrid && event->type() == QEvent::Wheel) {
        // The wheel over the grid scrolls it as over its scroll bar.
        QCoreApplication::sendEvent(m_gridScrollBar, event);
        return true;
    }
    if (watched == m_gridBox && event->type() == QEvent::Resize)
        placeRows(); // the columns follow the box's width
    if (watched == m_gridBox && event->type() == QEvent::KeyPress)
        return gridKeyPressed(static_cast<QKeyEvent*>(event));
    if (watched == m_gridBox && event->type() == QEvent::FocusIn && m_selectedRow < 0 && !m_seenRows.empty())
        selectRow(std::min(firstRowInSight(), gridRows() - 1)); // the keys then act on a row in sight
    if (watched == m_nameSearch && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_nameSearch->text().isEmpty()) {
        // The search goes first; Escape in an empty one closes the window.
        m_nameSearch->clear();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && watched->parent() == m_gridBox) {
        m_gridBox->setFocus(Qt::MouseFocusReason);
        const int first = firstRowInSight();
        for (int c = 0; c < ColumnCount; ++c) {
            for (int k = 0; k < kRowsInSight; ++k) {
                if (m_cells[c][k] == watched && !m_seenRows.empty())
                    selectRow(first + k);
            }
        }
    }
    if (watched == m_dateHeading && event->type() == QEvent::MouseButtonRelease) {
        setDateOrder(!m_dateOrder);
        return true;
    }
    if (watched == m_termFilter->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool StudentReportDialog::gridKeyPressed(QKeyEvent* event) {
    const int rows = static_cast<int>(m_seenRows.size());
    const int at = m_selectedRow;
    switch (event->key()) {
    case Qt::Key_Up:
        moveSelection(at < 0 ? 0 : at - 1);
        return true;
    case Qt::Key_Down:
        moveSelection(at < 0 ? 0 : at + 1);
        return true;
    case Qt::Key_PageUp:
        moveSelection(at - kFullRowsInSight);
        return true;
    case Qt::Key_PageDown:
        moveSelection(at < 0 ? kFullRowsInSight - 1 : at + kFullRowsInSight);
        return true;
    case Qt::Key_Home:
        moveSelection(0);
        return true;
    case Qt::Key_End:
        moveSelection(rows - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        editSelectedRow();
        return true;
    case Qt::Key_Delete:
        deleteSelectedRow();
        return true;
    default:
        return false;
    }
}

void StudentReportDialog::moveSelection(int row) {
    const int rows = static_cast<int>(m_seenRows.size());
    if (rows == 0)
        return;
    selectRow(std::clamp(row, 0, rows - 1));
    bringRowIntoSight(m_selectedRow);
}

void StudentReportDialog::bringRowIntoSight(int row) {
    // Scrolled by whole rows, as the bar's steps are: the row becomes the
    // top one when it lies above, the bottom one when it lies below.
    const int top = kRowHeightTwips * row;
    const int value = m_gridScrollBar->value();
    if (top < value)
        m_gridScrollBar->setValue(top);
    else if (row >= floorDiv(value, kRowHeightTwips) + kFullRowsInSight)
        m_gridScrollBar->setValue(kRowHeightTwips * (row - kFullRowsInSight + 1));
}

void StudentReportDialog::fillGridBox() {
    // Rows taken away (a deletion) may leave the last rows high up with grey
    // below them: the grid comes down so that its rows fill the box again.
    const int fullest = kRowHeightTwips * std::max(0, gridRows() - kFullRowsInSight);
    if (m_gridScrollBar->value() > fullest)
        m_gridScrollBar->setValue(fullest);
}

void StudentReportDialog::selectRow(int row) {
    m_selectedRow = row >= 0 && row < static_cast<int>(m_seenRows.size()) ? row : -1;
    placeRows();
}

void StudentReportDialog::onScrolled() {
    m_rowTop = -m_gridScrollBar->value();
    placeRows();
}

} // namespace tardel::report
