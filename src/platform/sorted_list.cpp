#include "sorted_list.h"

#include "lateness/name_order.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QToolTip>
#include <algorithm>

namespace tardel::platform {

namespace {

constexpr int kKeyRole = Qt::UserRole;

} // namespace

SortedList::SortedList(bool checkable, QWidget* parent) : QListWidget(parent), m_checkable(checkable) {}

bool SortedList::lessThan(const QString& a, const QString& b) {
    return lateness::nameLessThan(a, b);
}

namespace {

// An entry's item: the key and the tooltip it was made with are answered
// from two members instead of the item's list of values, which makes a
// list of thousands of entries several times faster to fill. Whatever is
// set on it later (a tooltip, a check) is the item's own as usual.
class EntryItem final : public QListWidgetItem {
public:
    EntryItem(const SortedList::Entry& entry, bool checkable)
        : QListWidgetItem(entry.text), m_key(entry.key), m_toolTip(entry.toolTip), m_checkable(checkable) {
        if (checkable)
            setFlags(flags() | Qt::ItemIsUserCheckable);
    }

    QVariant data(int role) const override {
        switch (role) {
        case kKeyRole:
            return m_key;
        case Qt::ToolTipRole:
            if (!m_toolTipSet)
                return m_toolTip.isEmpty() ? QVariant() : QVariant(m_toolTip);
            break;
        case Qt::CheckStateRole:
            if (m_checkable && !m_checkSet)
                return static_cast<int>(Qt::Unchecked);
            break;
        default:
            break;
        }
        return QListWidgetItem::data(role);
    }

    void setData(int role, const QVariant& value) override {
        if (role == Qt::ToolTipRole)
            m_toolTipSet = true;
        if (role == Qt::CheckStateRole)
            m_checkSet = true;
        QListWidgetItem::setData(role, value);
    }

    QListWidgetItem* clone() const override { return new EntryItem(*this); }

private:
    int m_key;
    QString m_toolTip;
    bool m_checkable;
    bool m_toolTipSet = false;
    bool m_checkSet = false;
};

} // namespace

QListWidgetItem* SortedList::makeItem(const Entry& entry) const {
    return new EntryItem(entry, m_checkable);
}

std::vector<int> SortedList::sortedOrder(const QStringList& texts) {
    return lateness::nameOrder(texts);
}

void SortedList::setEntries(const std::vector<Entry>& entries) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(entries.size()));
    for (const Entry& entry : entries)
        texts.append(entry.text);
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (int index : sortedOrder(texts))
        sorted.push_back(entries[static_cast<size_t>(index)]);
    setSortedEntries(sorted);
}

void SortedList::setSortedEntries(const std::vector<Entry>& entries) {
    const QSignalBlocker blocker(this);
    setUpdatesEnabled(false);
    clear();
    for (const Entry& entry : entries)
        addItem(makeItem(entry));
    setUpdatesEnabled(true);
}

void SortedList::insertSorted(const Entry& entry) {
    const QSignalBlocker blocker(this);
    // After every item that sorts before or equal to it.
    int lo = 0;
    int hi = count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (lateness::compareNames(item(mid)->text(), entry.text) <= 0)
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

void SortedList::filterRows(const std::function<bool(int)>& shown) {
    const QSignalBlocker blocker(this);
    int first = -1;
    bool anyHidden = false;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* it = item(row);
        const bool hide = !shown(row);
        if (it->isHidden() != hide)
            it->setHidden(hide);
        anyHidden = anyHidden || hide;
        if (!hide && first < 0)
            first = row;
    }
    // Without a filter the clerk's place in the list stays where it was.
    if (!anyHidden)
        return;
    if (first >= 0) {
        setCurrentRow(first, QItemSelectionModel::ClearAndSelect);
    } else {
        clearSelection();
        setCurrentIndex(QModelIndex());
    }
}

std::vector<int> SortedList::shownRows() const {
    std::vector<int> rows;
    for (int row = 0; row < count(); ++row) {
        if (!item(row)->isHidden())
            rows.push_back(row);
    }
    return rows;
}

void SortedList::keepCurrentShown() {
    const QListWidgetItem* current = currentItem();
    if (current && !current->isHidden())
        return;
    const std::vector<int> shown = shownRows();
    const QSignalBlocker blocker(this);
    if (shown.empty()) {
        clearSelection();
        setCurrentIndex(QModelIndex());
    } else {
        setCurrentRow(shown.front(), QItemSelectionModel::ClearAndSelect);
    }
}

QModelIndex SortedList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const std::vector<int> shown = shownRows();
    if (shown.empty())
        return {};
    const int current = currentRow();
    const bool currentShown = current >= 0 && !item(current)->isHidden();
    // Home and End (and a move from nowhere) go to the first and last shown
    // entries; the view's own moves skip hidden rows otherwise.
    if (action == MoveHome || (!currentShown && action != MoveEnd))
        return model()->index(shown.front(), 0);
    if (action == MoveEnd)
        return model()->index(shown.back(), 0);
    const QModelIndex to = QListWidget::moveCursor(action, modifiers);
    if (to.isValid() && !item(to.row())->isHidden())
        return to;
    return currentIndex();
}

bool SortedList::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // A check box is toggled through here (Space, a click): never a hidden
    // entry's.
    if (!index.isValid() || item(index.row())->isHidden())
        return false;
    return QListWidget::edit(index, trigger, event);
}

void SortedList::keyPressEvent(QKeyEvent* event) {
    if (event->text().isEmpty())
        m_typed.clear(); // a move ends the letters typed in a row
    const QListWidgetItem* current = currentItem();
    if (!current || current->isHidden()) {
        // The clerk sees no current entry: Space checks nothing; the key
        // makes the first shown entry current instead.
        keepCurrentShown();
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) {
            event->accept();
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}

bool SortedList::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QListWidget::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString tip = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal), viewport(),
                       visualRect(index));
    return true;
}

void SortedList::focusInEvent(QFocusEvent* event) {
    QListWidget::focusInEvent(event);
    keepCurrentShown();
}

void SortedList::keyboardSearch(const QString& search) {
    if (search.isEmpty())
        return;
    if (!m_sinceTyped.isValid() || m_sinceTyped.elapsed() > QApplication::keyboardInputInterval())
        m_typed.clear();
    m_sinceTyped.start();
    // The same letter again moves on to the next entry that begins with it;
    // more letters narrow the entry in hand.
    const bool again = m_typed.size() == 1 && search == m_typed;
    if (!again)
        m_typed += search;
    const std::vector<int> shown = shownRows();
    if (shown.empty())
        return;
    const auto here = std::find(shown.begin(), shown.end(), currentRow());
    size_t start = here == shown.end() ? 0 : static_cast<size_t>(here - shown.begin()) + (again ? 1 : 0);
    for (size_t i = 0; i < shown.size(); ++i) {
        const int row = shown[(start + i) % shown.size()];
        if (item(row)->text().startsWith(m_typed, Qt::CaseInsensitive)) {
            setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            return;
        }
    }
}

} // namespace tardel::platform
