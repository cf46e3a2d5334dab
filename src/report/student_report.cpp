#include "student_report.h"

#include "correction_dialog.h"
#include "lateness/direction_text.h"
#include "lateness/report_rules.h"
#include "lateness/row_history.h"
#include "lateness/write_access.h"
#include "parent_messages.h"
#include "platform/arabic_text.h"
#include "platform/busy_cursor.h"
#include "platform/form_layout.h"
#include "platform/sheet_commands.h"
#include "platform/sorted_list.h"
#include "printed_documents.h"
#include "report_grid.h"
#include "row_history_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace tardel::report {

using platform::ControlKind;
using platform::ControlSpec;
using platform::ControlStyle;
using K = ControlKind;
using S = ControlStyle;
using grid::kFullRowsInSight;
using grid::kRowHeightTwips;

namespace {

constexpr int kWidthTwips = 12270;
constexpr int kHeightTwips = 6120;

const std::vector<ControlSpec>& formLayout() {
    static const std::vector<ControlSpec> table = {
        {"Label1(0)", K::Label, 9360, 120, 2790, 315, QStringLiteral("اسم الطالب"), {}, S::Caption},
        {"List1", K::SortedList, 9360, 480, 2775, 4545, {}, {}, S::Plain, 0, QStringLiteral("اسم الطالب")},
        // Added in the free strip under the name list: a search like the
        // daily lists' own.
        {"nameSearch",
         K::TextBox,
         9360,
         5025,
         2775,
         240,
         {},
         {},
         S::Plain,
         0,
         QStringLiteral("بحث في أسماء الطلاب")},
        {"Label1(1)",
         K::Label,
         7440,
         120,
         1590,
         315,
         QStringLiteral("الفصل الدراسي"),
         {},
         S::CaptionBordered},
        {"Combo1",
         K::EditableCombo,
         5400,
         120,
         1935,
         315,
         {},
         {QStringLiteral("الفصلين"), QStringLiteral("الأول"), QStringLiteral("الثاني")},
         S::Plain,
         0,
         QStringLiteral("الفصل الدراسي")},
        {"Command1", K::Button, 3240, 120, 1815, 375, QStringLiteral("عرض")},
        {"Command2", K::Button, 1080, 120, 1815, 375, QStringLiteral("رجوع")},
        {"Label1(2)", K::Label, 7920, 600, 1110, 315, QStringLiteral("التاريخ"), {}, S::CaptionBordered},
        {"Label1(3)", K::Label, 7200, 600, 750, 315, QStringLiteral("الأسبوع"), {}, S::CaptionBordered},
        {"Label1(4)",
         K::Label,
         6000,
         600,
         1230,
         315,
         QStringLiteral("الفصل الدراسي"),
         {},
         S::CaptionBordered},
        {"Label1(5)", K::Label, 3840, 600, 2190, 315, QStringLiteral("نوع التأخير"), {}, S::CaptionBordered},
        {"Label1(11)", K::Label, 2760, 600, 1110, 315, QStringLiteral("المدة"), {}, S::CaptionBordered},
        {"Label1(6)", K::Label, 1680, 600, 1110, 315, QStringLiteral("العذر مقبول"), {}, S::CaptionBordered},
        {"Label1(7)", K::Label, 120, 600, 1590, 315, QStringLiteral("السبب"), {}, S::CaptionBordered},
        {"Picture1", K::Picture, 120, 960, 9015, 4095, {}, {}, S::Grey},
        {"VScroll1", K::VScrollBar, 9120, 960, 255, 4095},
        {"Label1(8)", K::Label, 9480, 5280, 2190, 315, QStringLiteral("مجموع أيام التأخير"), {}, S::Caption},
        {"Label8(0)",
         K::Label,
         8400,
         5280,
         975,
         315,
         QStringLiteral("0"),
         {},
         S::Display,
         0,
         QStringLiteral("مجموع أيام التأخير")},
        {"Label1(9)",
         K::Label,
         5880,
         5280,
         2430,
         315,
         QStringLiteral("عدد أيام التأخير بعذر"),
         {},
         S::Caption},
        {"Label8(1)",
         K::Label,
         4800,
         5280,
         975,
         315,
         QStringLiteral("0"),
         {},
         S::Display,
         0,
         QStringLiteral("عدد أيام التأخير بعذر")},
        {"Label1(10)",
         K::Label,
         1800,
         5280,
         2910,
         315,
         QStringLiteral("عدد أيام التأخير بدون عذر"),
         {},
         S::Caption},
        {"Label8(2)",
         K::Label,
         720,
         5280,
         975,
         315,
         QStringLiteral("0"),
         {},
         S::Display,
         0,
         QStringLiteral("عدد أيام التأخير بدون عذر")},
        {"Label1(14)",
         K::Label,
         9480,
         5640,
         2190,
         315,
         QStringLiteral("مجموع ساعات التأخير"),
         {},
         S::Caption},
        {"Label8(5)",
         K::Label,
         8400,
         5640,
         975,
         315,
         QStringLiteral("0"),
         {},
         S::Display,
         0,
         QStringLiteral("مجموع ساعات التأخير")},
        {"Label1(13)",
         K::Label,
         5880,
         5640,
         2430,
         315,
         QStringLiteral("مجموع ساعات التأخير بعذر"),
         {},
         S::Caption},
        {"Label8(4)",
         K::Label,
         4800,
         5640,
         975,
         315,
         QStringLiteral("0"),
         {},
         S::Display,
         0,
         QStringLiteral("مجموع ساعات التأخير بعذر")},
        {"Label1(12)",
         K::Label,
         1800,
         5640,
         2910,
         315,
         QStringLiteral("مجموع ساعات التأخير بدون عذر"),
         {},
         S::Caption},
        {"Label8(3)",
         K::Label,
         720,
         5640,
         975,
         315,
         QStringLiteral("0"),
         {},
         S::Display,
         0,
         QStringLiteral("مجموع ساعات التأخير بدون عذر")},
    };
    return table;
}

// Row 0 of the grid: name, left and width in twips inside the picture box.
struct CellColumn {
    const char* name;
    int left;
    int width;
};
constexpr std::array<CellColumn, StudentReportDialog::ColumnCount> kCellColumns = {{
    {"Label2", 7800, 1110}, // date
    {"Label3", 7080, 735},  // week
    {"Label4", 5880, 1215}, // term
    {"Label5", 3720, 2175}, // lateness type
    {"Label9", 2640, 1095}, // duration
    {"Label6", 1560, 1095}, // excuse
    {"Label7", 0, 1575},    // reason
}};

} // namespace

StudentReportDialog::StudentReportDialog(const QStringList& names, const QStringList& numbers,
                                         const QString& schoolDbPath, const platform::Environment& env,
                                         QWidget* parent)
    : QDialog(parent), m_names(names), m_numbers(numbers), m_schoolDbPath(schoolDbPath), m_env(env) {
    setModal(true);
    platform::setUpWindow(this, QStringLiteral("عرض تأخير طالب"), kWidthTwips, kHeightTwips);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    buildControls();
    m_recordCommands =
        std::make_unique<platform::SheetCommands>(this, m_env, [this] { return currentRecord(); });
    QMenuBar* bar =
        m_recordCommands->addMenuBar(QStringLiteral("طباعة سجل الطالب…"), QStringLiteral("حفظ سجل الطالب…"));
    // Correcting one row: in the menu, and in the grid's context menu.
    QMenu* rowMenu = bar->addMenu(QStringLiteral("السجل"));
    QAction* edit =
        rowMenu->addAction(QStringLiteral("تعديل السطر المحدد…"), this, [this] { editSelectedRow(); });
    edit->setObjectName(QStringLiteral("editRow"));
    m_editAction = edit;
    QAction* remove =
        rowMenu->addAction(QStringLiteral("حذف السطر المحدد…"), this, [this] { deleteSelectedRow(); });
    remove->setObjectName(QStringLiteral("deleteRow"));
    m_deleteAction = remove;
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WindowShortcut);
    addAction(remove);
    // Who recorded and changed the row: read from the school's record of
    // writes, never from the grid.
    QAction* history =
        rowMenu->addAction(QStringLiteral("سجل التعديلات…"), this, [this] { showRowHistory(); });
    history->setObjectName(QStringLiteral("rowHistoryAction"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    history->setShortcutContext(Qt::WindowShortcut);
    addAction(history);
    m_gridBox->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_gridBox->addAction(edit);
    m_gridBox->addAction(remove);
    m_gridBox->addAction(history);
    m_correctionEditor = [this](const lateness::LatenessCorrection& shown, int minutes) {
        return CorrectionDialog::ask(this, currentStudentName(), m_rows[m_selectedRow].date, shown, minutes);
    };
    // Opens at its laid-out size; made larger, the grid's columns widen
    // (placeRows follows the box) and the name list grows.
    platform::letWindowGrow(this, {QStringLiteral("List1")});
}

StudentReportDialog::~StudentReportDialog() = default;

void StudentReportDialog::setReadOnly(bool on) {
    if (m_title.isEmpty())
        m_title = windowTitle();
    m_readOnly = on;
    m_editAction->setEnabled(!on);
    m_deleteAction->setEnabled(!on);
    setWindowTitle(on ? m_title + QStringLiteral(" — ") + lateness::kReadOnlyNote : m_title);
}

void StudentReportDialog::buildControls() {
    platform::buildControls(this, formLayout());
    using platform::control;
    m_nameList = control<platform::SortedList>(this, "List1");
    m_termFilter = control<QComboBox>(this, "Combo1");
    m_showButton = control<QPushButton>(this, "Command1");
    m_backButton = control<QPushButton>(this, "Command2");
    m_gridBox = control<QFrame>(this, "Picture1");
    m_gridBoxWidth = std::max(1, m_gridBox->width());
    m_gridScrollBar = control<QScrollBar>(this, "VScroll1");
    m_totalDays = control<QLabel>(this, "Label8(0)");
    m_daysExcused = control<QLabel>(this, "Label8(1)");
    m_daysUnexcused = control<QLabel>(this, "Label8(2)");
    m_timeUnexcused = control<QLabel>(this, "Label8(3)");
    m_timeExcused = control<QLabel>(this, "Label8(4)");
    m_totalTime = control<QLabel>(this, "Label8(5)");
    m_nameSearch = control<QLineEdit>(this, "nameSearch");
    m_nameSearch->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_nameSearch->setPlaceholderText(QStringLiteral("بحث بالاسم أو الرقم"));
    m_nameSearch->setClearButtonEnabled(true);
    QFont small = m_nameSearch->font();
    small.setPointSizeF(8);
    m_nameSearch->setFont(small);
    m_nameSearch->installEventFilter(this); // Escape clears it
    // The grid takes the keyboard: arrows move the selected row, Enter or
    // F2 corrects it, Delete deletes it; the wheel scrolls it.
    m_gridBox->setFocusPolicy(Qt::StrongFocus);
    m_gridBox->installEventFilter(this);
    platform::setTabOrder(this,
                          {"nameSearch", "List1", "Combo1", "Command1", "Command2", "Picture1", "VScroll1"});
    // A typed term is no choice: no completion may turn it into one.
    m_termFilter->setInsertPolicy(QComboBox::NoInsert);
    m_termFilter->setCompleter(nullptr);
    // Enter in the typed text is kept from the combo box, which would pick
    // the item the text equals.
    m_termFilter->lineEdit()->installEventFilter(this);
    connect(m_termFilter->lineEdit(), &QLineEdit::textEdited, this, [this] { m_termTyped = true; });
    connect(m_termFilter, &QComboBox::currentIndexChanged, this, [this] { m_termTyped = false; });
    connect(m_termFilter, &QComboBox::activated, this, [this] { m_termTyped = false; });
    m_termFilter->setCurrentIndex(-1);
    m_termFilter->setEditText(QStringLiteral("Combo1"));
    // The default range until the first report sets one.
    m_gridScrollBar->setRange(0, 32767);
    m_gridScrollBar->setSingleStep(1);
    m_gridScrollBar->setPageStep(1);
    // The grid follows a dragged thumb only when it is let go.
    m_gridScrollBar->setTracking(false);

    // One row of cells for every row that can be in sight; scrolling moves
    // them and gives them the texts of the rows they now stand for.
    for (int c = 0; c < ColumnCount; ++c) {
        m_cellLeft[c] = kCellColumns[c].left;
        m_cellWidth[c] = kCellColumns[c].width;
        m_cellName[c] = QString::fromLatin1(kCellColumns[c].name);
        for (int k = 0; k < kRowsInSight; ++k) {
            auto* label = new QLabel(m_gridBox);
            label->setTextFormat(Qt::PlainText); // a reason as typed, never as markup
            label->setAlignment(Qt::AlignCenter);
            label->setFrameShape(QFrame::Box);
            label->setAutoFillBackground(true);
            label->setBackgroundRole(QPalette::Base);
            label->setForegroundRole(QPalette::Text);
            label->setGeometry(platform::twipsToPixels(m_cellLeft[c]), 0,
                               platform::twipsToPixels(kCellColumns[c].width),
                               platform::twipsToPixels(kRowHeightTwips));
            label->hide();
            label->installEventFilter(this); // a click selects the row
            m_cells[c][k] = label;
        }
    }
    m_rows.resize(1); // row 0 exists from the start
    placeRows();

    // A click on the date heading shows the rows in date order, another
    // the stored order again.
    m_dateHeading = control<QLabel>(this, "Label1(2)");
    m_dateHeading->setCursor(Qt::PointingHandCursor);
    m_dateHeading->setToolTip(QStringLiteral("انقر للترتيب حسب التاريخ أو بترتيب التسجيل"));
    m_dateHeading->installEventFilter(this);

    connect(m_nameList, &QListWidget::currentRowChanged, this, [this] { onNameChosen(); });
    connect(m_showButton, &QPushButton::clicked, this, [this] { onShowClicked(); });
    connect(m_backButton, &QPushButton::clicked, this, [this] { onBackClicked(); });
    connect(m_gridScrollBar, &QScrollBar::valueChanged, this, [this] { onScrolled(); });
    connect(m_nameSearch, &QLineEdit::textChanged, this, [this] { onSearchChanged(); });
}

void StudentReportDialog::load(int startStudent) {
    m_school.emplace(m_schoolDbPath, true);
    m_school->open();
    std::vector<platform::SortedList::Entry> entries;
    for (int i = 0; i < m_names.size(); ++i)
        entries.push_back({m_names[i], i, m_toolTips.value(i, m_numbers.value(i))});
    m_nameList->setEntries(entries);
    // The term filter first: the first student's records show at once, so
    // an empty grid always means "no records".
    m_termFilter->setCurrentIndex(0);
    int start = 0;
    for (int row = 0; row < m_nameList->count(); ++row) {
        if (m_nameList->keyAt(row) == startStudent)
            start = row;
    }
    if (m_nameList->count() > 0) {
        m_nameList->setCurrentRow(start); // runs the report
        m_nameList->scrollToItem(m_nameList->item(start));
    }
}

void StudentReportDialog::onSearchChanged() {
    const platform::SearchMatcher matcher(m_nameSearch->text());
    const int before = m_nameList->currentRow();
    m_nameList->filterRows([&](int row) {
        const int key = m_nameList->keyAt(row);
        return matcher.matches(m_nameList->item(row)->text(), m_numbers.value(key));
    });
    // The grid always shows the student whose name is current.
    if (m_nameList->currentRow() != before)
        showStudentRecords();
}

void StudentReportDialog::setDateOrder(bool on) {
    if (m_dateOrder == on)
        return;
    m_dateOrder = on;
    m_dateHeading->setText(on ? QStringLiteral("التاريخ ▲") : QStringLiteral("التاريخ"));
    if (m_gridShown && !m_seenRows.empty()) {
        // The selection stays on the same stored row.
        const std::optional<lateness::SeenRow> selected =
            m_selectedRow >= 0 ? std::optional(m_seenRows[m_selectedRow]) : std::nullopt;
        showStudentRecords();
        for (int r = 0; selected && r < static_cast<int>(m_seenRows.size()); ++r) {
            if (m_seenRows[r].rowid == selected->rowid) {
                selectRow(r);
                bringRowIntoSight(r);
            }
        }
    }
}

int StudentReportDialog::termFilterIndex() const {
    const int index = m_termFilter->currentIndex();
    if (index < 0 || m_termTyped || m_termFilter->currentText() != m_termFilter->itemText(index))
        return -1;
    return index;
}

void StudentReportDialog::showStudentRecords() {
    // 1. Without a term filter nothing changes.
    const int term = termFilterIndex();
    if (term < 0)
        return;
    // 2-3. Fresh totals and an empty grid.
    for (QLabel* total :
         {m_totalDays, m_daysExcused, m_daysUnexcused, m_timeUnexcused, m_timeExcused, m_totalTime})
        total->setText(QStringLiteral("0"));
    clearGrid();
    // 4. The selected entry's own student.
    const int row = m_nameList->currentRow();
    const int position = m_nameList->keyAt(row);
    if (row < 0 || position < 0 || position >= m_numbers.size())
        return;
    // What the parents were told, on the total of days.
    m_totalDays->setToolTip(
        QStringList(parentMessageLines(m_env.dataDir, m_schoolDbPath, m_numbers[position])).join(u'\n'));
    // 5-6. The student's rows; a query that fails ends the run quietly.
    std::vector<lateness::SchoolSession::RecordRow> record;
    try {
        if (m_school)
            record = m_school->studentRecord(m_numbers[position], term);
    } catch (const lateness::SchoolError&) {
        return;
    }
    if (record.empty())
        return;
    const int n = static_cast<int>(record.size());
    // 9. The cells (a field that cannot be read leaves its cell empty), and
    // each row as stored, for a correction or deletion.
    std::vector<lateness::ReportRow> rows;
    rows.reserve(record.size());
    for (auto& row : record) {
        rows.push_back(std::move(row.shown));
        m_seenRows.push_back(std::move(row.seen));
    }
    if (m_dateOrder) {
        // The stored rows follow their cells, so that a correction or a
        // deletion reaches the row the clerk chose.
        std::vector<lateness::ReportRow> sorted;
        std::vector<lateness::SeenRow> seen;
        for (int i : lateness::dateOrder(rows)) {
            sorted.push_back(rows[i]);
            seen.push_back(m_seenRows[i]);
        }
        rows = std::move(sorted);
        m_seenRows = std::move(seen);
    }
    m_rows = rows;
    m_rows.resize(std::max<size_t>(1, m_rows.size()));
    m_gridShown = true;
    // 7-8. Rows abut, counted from row 0's current top. The scroll range
    // covers the rows, one row per step; the value is kept (the bar limits
    // it to the new maximum, and the rows follow it).
    {
        const QSignalBlocker block(m_gridScrollBar);
        m_gridScrollBar->setMinimum(0);
        m_gridScrollBar->setMaximum(kRowHeightTwips * (n - 1));
        m_gridScrollBar->setSingleStep(kRowHeightTwips);
        // A click in the track turns a page: the rows wholly in sight.
        m_gridScrollBar->setPageStep(kRowHeightTwips * kFullRowsInSight);
    }
    // A maximum below the old value moved the bar; the rows follow it.
    m_rowTop = -m_gridScrollBar->value();
    placeRows();

    // 10-12. Totals from the finished cells.
    const lateness::ReportTotals totals = lateness::totalsOf(rows);
    m_totalDays->setText(totals.days);
    m_daysExcused->setText(totals.daysExcused);
    m_daysUnexcused->setText(totals.daysUnexcused);
    m_totalTime->setText(totals.time);
    m_timeExcused->setText(totals.timeExcused);
    m_timeUnexcused->setText(totals.timeUnexcused);
}

bool StudentReportDialog::hasSelectedRow() {
    if (m_selectedRow >= 0 && m_selectedRow < static_cast<int>(m_seenRows.size()))
        return true;
    m_env.platform->showError(this, platform::kErrorTitle, QStringLiteral("اختر سطراً من الجدول أولاً."));
    return false;
}

void StudentReportDialog::editSelectedRow() {
    // The grid's keys (Enter, F2) lead here as well as the menu.
    if (m_readOnly || !hasSelectedRow())
        return;
    const lateness::ReportRow& row = m_rows[m_selectedRow];
    const auto corrected = m_correctionEditor(lateness::correctionOf(row), row.duration.toInt());
    m_gridBox->setFocus(Qt::OtherFocusReason); // the keys go on acting on the grid
    if (!corrected)
        return;
    try {
        const platform::BusyCursor waiting;
        lateness::SchoolSession(m_schoolDbPath).correct(m_seenRows[m_selectedRow], *corrected);
        m_changedRecords = true;
    } catch (const lateness::SchoolError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
    }
    // Read again in every case: the grid shows what is stored now.
    const int selected = m_selectedRow;
    showStudentRecords();
    selectRow(selected);
}

void StudentReportDialog::deleteSelectedRow() {
    if (m_readOnly || !hasSelectedRow())
        return;
    const QString name = currentStudentName();
    if (!m_env.platform->confirm(
            this, QStringLiteral("حذف سجل"),
            QStringLiteral("حذف سجل تأخر الطالب %1 بتاريخ %2؟")
                .arg(lateness::withoutDirectionControls(name), m_rows[m_selectedRow].date)))
        return;
    try {
        const platform::BusyCursor waiting;
        lateness::SchoolSession(m_schoolDbPath).remove(m_seenRows[m_selectedRow]);
        m_changedRecords = true;
    } catch (const lateness::SchoolError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
    }
    const int selected = m_selectedRow;
    showStudentRecords();
    fillGridBox();
    // The row that took the deleted one's place is selected, so that the
    // clerk can go on with the keys.
    if (!m_seenRows.empty()) {
        selectRow(std::min(selected, static_cast<int>(m_seenRows.size()) - 1));
        bringRowIntoSight(m_selectedRow);
    }
    m_gridBox->setFocus(Qt::OtherFocusReason);
}

RowHistoryDialog* StudentReportDialog::showRowHistory() {
    const int position = m_nameList->keyAt(m_nameList->currentRow());
    if (m_nameList->currentRow() < 0 || position < 0 || position >= m_numbers.size()) {
        m_env.platform->showError(this, platform::kErrorTitle, QStringLiteral("اختر اسم الطالب أولاً."));
        return nullptr;
    }
    const bool rowChosen = m_selectedRow >= 0 && m_selectedRow < static_cast<int>(m_seenRows.size());
    lateness::StudentHistory history;
    try {
        const platform::BusyCursor waiting;
        history = lateness::studentHistoryAt(m_schoolDbPath, m_numbers[position]);
    } catch (const lateness::SchoolError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
        return nullptr;
    }
    auto* dialog = new RowHistoryDialog(std::move(history), currentStudentName(),
                                        rowChosen ? m_rows[m_selectedRow].date : QString(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The keys go back to the grid when it closes.
    connect(dialog, &QDialog::finished, this, [this] { m_gridBox->setFocus(Qt::OtherFocusReason); });
    dialog->open();
    return dialog;
}

QString StudentReportDialog::currentStudentName() const {
    return m_names.value(m_nameList->keyAt(m_nameList->currentRow())).simplified();
}

std::optional<output::Sheet> StudentReportDialog::currentRecord() {
    const int term = termFilterIndex();
    const int row = m_nameList->currentRow();
    const int position = m_nameList->keyAt(row);
    if (!m_school || row < 0 || position < 0 || position >= m_numbers.size()) {
        m_env.platform->showError(this, platform::kErrorTitle, QStringLiteral("اختر اسم الطالب أولاً."));
        return std::nullopt;
    }
    if (term < 0) {
        m_env.platform->showError(this, platform::kErrorTitle,
                                  QStringLiteral("اختر الفصل الدراسي من القائمة أولاً."));
        return std::nullopt;
    }
    try {
        return studentRecordSheet(*m_school, m_schoolName, m_names.value(position), m_numbers[position],
                                  term);
    } catch (const lateness::SchoolError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
        return std::nullopt;
    }
}

void StudentReportDialog::onNameChosen() {
    showStudentRecords();
}

void StudentReportDialog::onShowClicked() {
    showStudentRecords();
}

void StudentReportDialog::onBackClicked() {
    reject();
}

} // namespace tardel::report
