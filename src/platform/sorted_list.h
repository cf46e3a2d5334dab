#pragma once

#include <QCollator>
#include <QListWidget>
#include <QVariant>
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
    // Adds one item at its sorted place, unchecked; no signal is emitted.
    void insertSorted(const Entry& entry);
    void clearEntries();

    int keyAt(int row) const;
    bool isChecked(int row) const;
    bool anyChecked() const;
    // Rows of the checked items, top to bottom.
    std::vector<int> checkedRows() const;
    Entry entryAt(int row) const;

    // The text comparison the list sorts by; equal texts compare equal.
    static bool lessThan(const QString& a, const QString& b);

private:
    QListWidgetItem* makeItem(const Entry& entry) const;
    bool m_checkable;
};

} // namespace tardel::platform
