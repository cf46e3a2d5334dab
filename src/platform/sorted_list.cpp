#include "sorted_list.h"

#include <QSignalBlocker>
#include <algorithm>

namespace tardel::platform {

namespace {

const QCollator& arabicCollator() {
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Arabic, QLocale::SaudiArabia));
        c.setCaseSensitivity(Qt::CaseSensitive);
        c.setNumericMode(true);
        return c;
    }();
    return collator;
}

// The collator may call two different texts equal (it ignores some marks);
// code-point order then decides, so the order is total and identical texts
// are the only ones that compare equal.
int compareTexts(const QString& a, const QString& b) {
    const int c = arabicCollator().compare(a, b);
    if (c != 0)
        return c;
    return a.compare(b);
}

constexpr int kKeyRole = Qt::UserRole;

} // namespace

SortedList::SortedList(bool checkable, QWidget* parent) : QListWidget(parent), m_checkable(checkable) {}

bool SortedList::lessThan(const QString& a, const QString& b) { return compareTexts(a, b) < 0; }

QListWidgetItem* SortedList::makeItem(const Entry& entry) const {
    auto* item = new QListWidgetItem(entry.text);
    item->setData(kKeyRole, entry.key);
    if (!entry.toolTip.isEmpty())
        item->setToolTip(entry.toolTip);
    if (m_checkable) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return item;
}

void SortedList::setEntries(const std::vector<Entry>& entries) {
    const QSignalBlocker blocker(this);
    setUpdatesEnabled(false);
    clear();
    // Sort by collation keys computed once per entry.
    std::vector<std::pair<QCollatorSortKey, int>> keys;
    keys.reserve(entries.size());
    for (int i = 0; i < static_cast<int>(entries.size()); ++i)
        keys.emplace_back(arabicCollator().sortKey(entries[i].text), i);
    std::stable_sort(keys.begin(), keys.end(), [&entries](const auto& x, const auto& y) {
        const int c = x.first.compare(y.first);
        if (c != 0)
            return c < 0;
        return entries[x.second].text.compare(entries[y.second].text) < 0;
    });
    for (const auto& [key, index] : keys)
        addItem(makeItem(entries[index]));
    setUpdatesEnabled(true);
}

void SortedList::insertSorted(const Entry& entry) {
    const QSignalBlocker blocker(this);
    // After every item that sorts before or equal to it.
    int lo = 0;
    int hi = count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (compareTexts(item(mid)->text(), entry.text) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    insertItem(lo, makeItem(entry));
}

void SortedList::clearEntries() {
    const QSignalBlocker blocker(this);
    clear();
}

int SortedList::keyAt(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? it->data(kKeyRole).toInt() : -1;
}

bool SortedList::isChecked(int row) const {
    const QListWidgetItem* it = item(row);
    return it && it->checkState() == Qt::Checked;
}

bool SortedList::anyChecked() const {
    for (int i = 0; i < count(); ++i) {
        if (isChecked(i))
            return true;
    }
    return false;
}

std::vector<int> SortedList::checkedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < count(); ++i) {
        if (isChecked(i))
            rows.push_back(i);
    }
    return rows;
}

SortedList::Entry SortedList::entryAt(int row) const {
    const QListWidgetItem* it = item(row);
    if (!it)
        return {};
    return {it->text(), it->data(kKeyRole).toInt(), it->toolTip()};
}

} // namespace tardel::platform
