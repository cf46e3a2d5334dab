/*
 * A dialog that edits a school's study weeks as rows of a table. The constructor only builds the
 * controls; load() must be called to read the weeks and fill the rows. Edits stay in the table
 * until save() turns every row back into a week and hands over the whole list, together with
 * m_seen, the list as last read or saved. Term and week cells keep their number in kNumberRole,
 * and the code reads that number, never the shown name. m_changed records unsaved edits for the
 * question asked on closing, and m_filling keeps the window's own filling of rows from counting as
 * an edit.
 */
#include "calendar_window.h"

#include "dates/weeks.h"
#include "school_setup/setup_error.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tardel::calendar_window {

using school_setup::SchoolWeek;

namespace {

// The number a term or week cell stands for; its text is the list's name.
constexpr int kNumberRole = Qt::UserRole + 1;

// Term names are stored from index 0, so term 1 is the first entry. A number without a name is
// shown as digits, so an unexpected term in the stored weeks still appears.
QString termText(int term) {
    return term >= 1 && term <= dates::termNames().size() ? dates::termNames().value(term - 1)
                                                          : QString::number(term);
}

// Unlike the terms, week n is at index n of its list and index 0 is not used for a week.
// simplified() trims the name and reduces runs of spaces to one.
QString weekText(int number) {
    return number >= 1 && number < dates::weekNames().size() ? dates::weekNames().value(number).simplified()
                                                             : QString::number(number);
}

QStringList termItems() {
    return dates::termNames();
}

QStringList weekItems() {
    QStringList names;
    // Starts at 1 so that week 1 becomes item 0 of the list box, as term 1 does in termItems().
    // The delegate counts on this when it adds or subtracts 1.
    for (int n = 1; n < dates::weekNames().size(); ++n)
        names << weekText(n);
    return names;
}

// The term and week cells are chosen from their lists, never typed: the
// editor is a list box of the names, and the cell keeps the number.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    // Item i of names must stand for number i + 1, and text must give the cell text for a number;
    // the one delegate then serves both columns.
    ChoiceDelegate(QStringList names, QString (*text)(int), QObject* parent)
        : QStyledItemDelegate(parent), m_names(std::move(names)), m_text(text) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("choiceEditor"));
        box->addItems(m_names);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QComboBox*>(editor);
        // Week 5 selects item 4. A cell without a number reads as 0 and gives -1, which leaves the
        // box with nothing chosen.
        box->setCurrentIndex(index.data(kNumberRole).toInt() - 1);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const int number = static_cast<QComboBox*>(editor)->currentIndex() + 1;
        // Nothing chosen in the box gives 0 here, and the cell keeps its old number and text.
        if (number < 1)
            return;
        // Both roles must be written together: save() reads only the number and the clerk sees
        // only the text, so setting one alone would make them disagree.
        model->setData(index, number, kNumberRole);
        model->setData(index, m_text(number), Qt::DisplayRole);
    }

private:
    QStringList m_names;
    QString (*m_text)(int);
};

// A cell still being edited when the clerk saves (Ctrl+S) holds what he
// typed last: it is taken before the rows are read.
class WeeksTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    void takeEditedCell() {
        // indexWidget() also returns the open editor of a cell, and commitData() sends its content
        // through the delegate into the item. commitData() is protected in Qt's views, which is
        // why this needs a subclass. With no open editor nothing happens.
        if (QWidget* editor = indexWidget(currentIndex()))
            commitData(editor);
    }
};

// The new item has no owner until setItem() gives it to the table.
QTableWidgetItem* numberItem(int number, QString (*text)(int)) {
    auto* item = new QTableWidgetItem(text(number));
    item->setData(kNumberRole, number);
    return item;
}

} // namespace

CalendarWindow::CalendarWindow(platform::Environment env, QString schoolLocation, const QString& schoolName,
                               QWidget* parent)
    : QDialog(parent), m_env(std::move(env)), m_schoolLocation(std::move(schoolLocation)) {
    setObjectName(QStringLiteral("calendarWindow"));
    setWindowTitle(schoolName.isEmpty() ? QStringLiteral("أسابيع الدراسة")
                                        : QStringLiteral("أسابيع الدراسة — %1").arg(schoolName));
    setLayoutDirection(Qt::RightToLeft);

    auto* layout = new QVBoxLayout(this);
    m_note = new QLabel(QStringLiteral("غيّر اليوم بالكتابة فيه (سنة/شهر/يوم)، والفصل والأسبوع من قائمتيهما؛ "
                                       "تُفحص الأسابيع كلها معاً وتُحفظ معاً."),
                        this);
    m_note->setObjectName(QStringLiteral("calendarNote"));
    m_note->setWordWrap(true);
    layout->addWidget(m_note);

    // Must be created as a WeeksTable, because save() casts m_table back to that type.
    m_table = new WeeksTable(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("weeksTable"));
    m_table->setAccessibleName(QStringLiteral("أسابيع الدراسة"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("الفصل الدراسي"), QStringLiteral("الأسبوع"),
                                        QStringLiteral("أول يوم"), QStringLiteral("آخر يوم")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    // Tab leaves the table for the buttons; the arrows move inside it.
    m_table->setTabKeyNavigation(false);
    // The view does not take ownership of a column delegate, so the table is made its parent to
    // have it deleted along with the table.
    m_table->setItemDelegateForColumn(Term, new ChoiceDelegate(termItems(), &termText, m_table));
    m_table->setItemDelegateForColumn(Week, new ChoiceDelegate(weekItems(), &weekText, m_table));
    layout->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    m_addButton = new QPushButton(QStringLiteral("إضافة أسبوع"), this);
    m_addButton->setObjectName(QStringLiteral("addWeek"));
    m_addButton->setToolTip(QStringLiteral("أسبوع بعد آخر أسابيع فصل الصف المحدد (Insert)"));
    m_removeButton = new QPushButton(QStringLiteral("حذف الأسبوع"), this);
    m_removeButton->setObjectName(QStringLiteral("removeWeek"));
    m_removeButton->setToolTip(QStringLiteral("يُحذف الأسبوع المحدد، كأسبوع إجازة (Delete)"));
    m_saveButton = new QPushButton(QStringLiteral("حفظ"), this);
    m_saveButton->setObjectName(QStringLiteral("saveWeeks"));
    m_saveButton->setToolTip(QStringLiteral("Ctrl+S"));
    m_closeButton = new QPushButton(QStringLiteral("إغلاق"), this);
    m_closeButton->setObjectName(QStringLiteral("closeWeeks"));
    for (QPushButton* button : {m_addButton, m_removeButton, m_saveButton, m_closeButton}) {
        // Push buttons in a dialog are auto-default unless told otherwise, so Enter pressed in the
        // table could set one of them off.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    setTabOrder(m_table, m_addButton);
    setTabOrder(m_addButton, m_removeButton);
    setTabOrder(m_removeButton, m_saveButton);
    setTabOrder(m_saveButton, m_closeButton);

    connect(m_addButton, &QPushButton::clicked, this, &CalendarWindow::addWeek);
    connect(m_removeButton, &QPushButton::clicked, this, &CalendarWindow::removeWeek);
    connect(m_saveButton, &QPushButton::clicked, this, &CalendarWindow::save);
    connect(m_closeButton, &QPushButton::clicked, this, &CalendarWindow::reject);
    // This signal comes for changes made by code as well as by the clerk; markChanged() tells them
    // apart by m_filling.
    connect(m_table, &QTableWidget::itemChanged, this, &CalendarWindow::markChanged);
    auto* insert = new QShortcut(QKeySequence(Qt::Key_Insert), m_table);
    connect(insert, &QShortcut::activated, this, &CalendarWindow::addWeek);
    auto* remove = new QShortcut(QKeySequence(QKeySequence::Delete), m_table);
    // Limits the key to when the table itself has the focus. While a cell is being edited the
    // focus is in its editor, so Delete removes a character there and not the whole week.
    remove->setContext(Qt::WidgetShortcut);
    connect(remove, &QShortcut::activated, this, &CalendarWindow::removeWeek);
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    connect(saveKey, &QShortcut::activated, this, &CalendarWindow::save);

    // Well inside a 1024×600 screen with its title bar.
    resize(560, 480);
}

// On failure the error is shown, false is returned, and the table and m_seen stay as they were.
bool CalendarWindow::load() {
    try {
        m_seen = school_setup::readSchoolWeeks(m_schoolLocation);
    } catch (const school_setup::SetupError& e) {
        showError(e.message());
        return false;
    }
    // Only a copy is sorted for display; m_seen keeps the weeks in the order they were read, as
    // the list later handed to saveSchoolWeeks.
    std::vector<SchoolWeek> weeks = m_seen;
    school_setup::sortWeeks(weeks);
    showWeeks(weeks);
    return true;
}

void CalendarWindow::showWeeks(const std::vector<SchoolWeek>& weeks) {
    // Setting items and their alignment emits itemChanged, which would otherwise mark a freshly
    // loaded list as edited.
    m_filling = true;
    m_table->setRowCount(0);
    for (const SchoolWeek& week : weeks)
        addRow(m_table->rowCount(), week);
    m_filling = false;
    // The rows now show what is stored, so there is nothing left to lose on closing.
    m_changed = false;
    if (m_table->rowCount() > 0)
        m_table->setCurrentCell(0, FirstDay);
}

// Gives every column of the row an item. addWeek() and save() use the items without a null check,
// so a row must not be added any other way.
void CalendarWindow::addRow(int row, const SchoolWeek& week) {
    m_table->insertRow(row);
    m_table->setItem(row, Term, numberItem(week.term, &termText));
    m_table->setItem(row, Week, numberItem(week.number, &weekText));
    m_table->setItem(row, FirstDay, new QTableWidgetItem(school_setup::dayText(week.first)));
    m_table->setItem(row, LastDay, new QTableWidgetItem(school_setup::dayText(week.last)));
    for (int column = 0; column < ColumnCount; ++column)
        m_table->item(row, column)->setTextAlignment(Qt::AlignCenter);
}

int CalendarWindow::rowCount() const {
    return m_table->rowCount();
}

QString CalendarWindow::shownText(int row, Column column) const {
    // A row outside the table has no item and gives an empty string.
    const QTableWidgetItem* item = m_table->item(row, column);
    return item ? item->text() : QString();
}

void CalendarWindow::markChanged() {
    if (!m_filling)
        m_changed = true;
}

void CalendarWindow::addWeek() {
    if (m_readOnly)
        return;
    const int current = m_table->currentRow();
    // The new week joins the term of the current row, or term 1 when no row is current, as in an
    // empty table.
    const int term = current >= 0 ? m_table->item(current, Term)->data(kNumberRole).toInt() : 1;
    // The rows as they stand, days as typed where they can be read.
    std::vector<SchoolWeek> weeks;
    int after = -1;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const auto week = school_setup::typedWeek(m_table->item(row, Term)->data(kNumberRole).toInt(),
                                                  m_table->item(row, Week)->data(kNumberRole).toInt(),
                                                  m_table->item(row, FirstDay)->text(),
                                                  m_table->item(row, LastDay)->text());
        // A row whose days cannot be read is left out of the list given to nextWeek(), but it
        // still counts below when the place of the new row is sought.
        if (const auto* typed = std::get_if<SchoolWeek>(&week))
            weeks.push_back(*typed);
        if (m_table->item(row, Term)->data(kNumberRole).toInt() == term)
            after = row;
    }
    // The new row goes under the last row of its term. With term 1 in rows 0 to 17 and row 3
    // current, after ends at 17 and the week is inserted as row 18. In an empty table after stays
    // -1 and the row becomes 0.
    const int row = after + 1;
    m_filling = true;
    addRow(row, school_setup::nextWeek(weeks, term));
    m_filling = false;
    // Set by hand, because markChanged() ignored the signals while m_filling was on.
    m_changed = true;
    m_table->setCurrentCell(row, FirstDay);
    m_table->setFocus(Qt::OtherFocusReason);
}

void CalendarWindow::removeWeek() {
    if (m_readOnly)
        return;
    const int row = m_table->currentRow();
    if (row < 0)
        return;
    m_table->removeRow(row);
    // Removing a row does not emit itemChanged, so the edit is recorded here.
    m_changed = true;
    // Stays at the same position, which now holds the following week, or steps back to the new
    // last row: removing row 4 of five leaves four rows, and min(4, 3) selects row 3.
    if (m_table->rowCount() > 0)
        m_table->setCurrentCell(std::min(row, m_table->rowCount() - 1), FirstDay);
}

void CalendarWindow::setReadOnly(bool on) {
    m_readOnly = on;
    m_table->setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                                : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                      QAbstractItemView::AnyKeyPressed);
    // The shortcuts for adding, removing and saving are not switched off with the buttons, so
    // those three methods test m_readOnly themselves. Closing stays possible.
    for (QPushButton* button : {m_addButton, m_removeButton, m_saveButton})
        button->setEnabled(!on);
}

bool CalendarWindow::save() {
    // Ctrl+S leads here as well as the button.
    if (m_readOnly)
        return false;
    // Must come before the loop, which reads only the items: text still in an open editor would
    // otherwise be missing from what is saved.
    static_cast<WeeksTable*>(m_table)->takeEditedCell();
    std::vector<SchoolWeek> weeks;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const auto week = school_setup::typedWeek(m_table->item(row, Term)->data(kNumberRole).toInt(),
                                                  m_table->item(row, Week)->data(kNumberRole).toInt(),
                                                  m_table->item(row, FirstDay)->text(),
                                                  m_table->item(row, LastDay)->text());
        // The first row that cannot be read stops the save before anything is written. The row is
        // made current, and the clerk's edits and m_changed stay as they are.
        if (const QString* error = std::get_if<QString>(&week)) {
            showError(*error + QStringLiteral(" لم يُحفظ شيء."));
            m_table->setCurrentCell(row, FirstDay);
            return false;
        }
        weeks.push_back(std::get<SchoolWeek>(week));
    }
    try {
        school_setup::saveSchoolWeeks(m_schoolLocation, m_seen, weeks);
    } catch (const school_setup::SetupError& e) {
        showError(e.message());
        return false;
    }
    // The list just written becomes the base for the next save, so the window can go on being used
    // without another load().
    m_seen = weeks;
    school_setup::sortWeeks(weeks);
    // Rebuilds the rows in sorted order and clears m_changed. The signal follows it, so receivers
    // find the window already up to date.
    showWeeks(weeks);
    emit weeksSaved();
    return true;
}

// The close button, Escape and the title bar's close all arrive here through QDialog. Returning
// without calling the base method keeps the window open with its edits, and the question is asked
// only when m_changed is set.
void CalendarWindow::reject() {
    if (m_changed && !m_env.platform->confirm(this, QStringLiteral("أسابيع الدراسة"),
                                              QStringLiteral("لم تُحفظ التغييرات على أسابيع الدراسة. "
                                                             "أتُغلق النافذة دون حفظها؟")))
        return;
    QDialog::reject();
}

void CalendarWindow::showError(const QString& text) {
    m_env.platform->showError(this, platform::kErrorTitle, text);
}

} // namespace tardel::calendar_window
