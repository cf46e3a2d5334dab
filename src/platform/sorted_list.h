#pragma once

#include <QElapsedTimer>
#include <QListWidget>
#include <QVariant>
#include <functional>
#include <vector>

namespace tardel::platform {

// A list box that keeps its items in Arabic alphabetical order, with a check
// box per item when asked. Every item carries a key (the student's place in
// the roster), so two items with the same text are never confused. Equal
// texts keep the order in which they arrived.
class SortedList : public QListWidget {
    Q_OBJECT

public:
    struct Entry {
        QString text;
        int key = -1;
        QString toolTip;
    };

    explicit SortedList(bool checkable, QWidget* parent = nullptr);

    // Replaces every item; no signal is emitted.
    void setEntries(const std::vector<Entry>& entries);
    // The same, for entries already in the list's order (sortedOrder).
    void setSortedEntries(const std::vector<Entry>& entries);
    // The positions of texts in the order the list shows them
    // (lateness/name_order.h, the late list's pages sort by it too).
    static std::vector<int> sortedOrder(const QStringList& texts);
    // Adds one item at its sorted place, unchecked; no signal is emitted.
    void insertSorted(const Entry& entry);
    void clearEntries();

    int keyAt(int row) const;
    bool isChecked(int row) const;
    bool anyChecked() const;
    // Rows of the checked items, top to bottom.
    std::vector<int> checkedRows() const;
    Entry entryAt(int row) const;

    // Shows the rows for which shown(row) holds and hides the others. When
    // some are hidden, the current entry becomes the first shown one, or
    // none when nothing is shown, so that a key never acts on an entry the
    // clerk cannot see; when all are shown it stays. Checks stay as they
    // are; no signal is emitted.
    void filterRows(const std::function<bool(int row)>& shown);
    // The rows shown, top to bottom.
    std::vector<int> shownRows() const;
    // Makes the first shown entry current when the current one is hidden
    // or gone (after entries were taken out); none when nothing is shown.
    void keepCurrentShown();

    // Typing letters in the list goes to the next shown entry that begins
    // with them; hidden entries are never found.
    void keyboardSearch(const QString& search) override;
    using QListWidget::edit; // the public slot, beside the override below

    // The text comparison the list sorts by; equal texts compare equal.
    static bool lessThan(const QString& a, const QString& b);

protected:
    // Moves, Space and focus never land on or act on a hidden entry.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    // An entry's tooltip (a name, a number, a grade) is shown as plain text:
    // the tooltip window would take a name holding markup as markup.
    bool viewportEvent(QEvent* event) override;

private:
    QListWidgetItem* makeItem(const Entry& entry) const;
    bool m_checkable;
    QString m_typed; // the letters typed in a row, for keyboardSearch
    QElapsedTimer m_sinceTyped;
};

} // namespace tardel::platform
