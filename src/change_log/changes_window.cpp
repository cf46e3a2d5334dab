/*
 * Shows the recorded writes to lateness rows between two typed Hijri days in a table, and hands
 * the same report on for printing and saving. The constructor builds the fields, state line and
 * table without reading the school's database. Reading happens in refresh(), run by the show
 * button, or by currentSheet() when a sheet is asked for before anything was read. Both work on
 * m_report, so the sheet matches the lines on screen, even after the fields have been edited.
 */
#include "changes_window.h"

#include "dates/hijri_calendar.h"
#include "documents/change_sheet.h"
#include "lateness/period.h"
#include "lateness/school_error.h"
#include "platform/busy_cursor.h"
#include "platform/sheet_commands.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tardel::change_log {

namespace {
// Carries a day of a checked period over to the type changesAt() takes. It checks no ranges
// itself, so pass it days that dateRangePeriod() has accepted.
dates::HijriDate hijriOf(const lateness::HijriDay& day) {
    return {day.year, day.month, day.day};
}
} // namespace

// Fills both date fields but leaves m_report empty, so the table stays blank until refresh()
// succeeds.
ChangesWindow::ChangesWindow(platform::Environment env, QString schoolDbPath, QString schoolName,
                             QWidget* parent)
    : QDialog(parent), m_env(std::move(env)), m_schoolDbPath(std::move(schoolDbPath)),
      m_schoolName(std::move(schoolName)) {
    setObjectName(QStringLiteral("ChangesWindow"));
    setWindowTitle(QStringLiteral("سجل التعديلات"));
    setLayoutDirection(Qt::RightToLeft);

    auto* layout = new QVBoxLayout(this);
    // The sheet is fetched through the callback when it is wanted, not here. currentSheet() may
    // read the date fields, which are created further down, so the callback must not run before
    // the constructor is done.
    m_commands = std::make_unique<platform::SheetCommands>(this, m_env, [this] { return currentSheet(); });
    layout->setMenuBar(
        m_commands->addMenuBar(QStringLiteral("طباعة سجل التعديلات…"), QStringLiteral("حفظ سجل التعديلات…")));

    // This month so far, where the clerk starts most days.
    const dates::HijriDate today = dates::HijriCalendar::fromDate(m_env.today());
    // On the 17th of a month the fields start out as the 1st to the 17th of that same month.
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(new QLabel(QStringLiteral("من:"), this));
    m_fromField = new QLineEdit(dates::HijriCalendar::labelText({today.year, today.month, 1}), this);
    m_fromField->setObjectName(QStringLiteral("changesFrom"));
    m_fromField->setAccessibleName(QStringLiteral("من تاريخ"));
    periodRow->addWidget(m_fromField);
    periodRow->addWidget(new QLabel(QStringLiteral("إلى:"), this));
    m_toField = new QLineEdit(dates::HijriCalendar::labelText(today), this);
    m_toField->setObjectName(QStringLiteral("changesTo"));
    m_toField->setAccessibleName(QStringLiteral("إلى تاريخ"));
    periodRow->addWidget(m_toField);
    periodRow->addWidget(new QLabel(QStringLiteral("الموظف:"), this));
    m_clerkField = new QLineEdit(this);
    m_clerkField->setObjectName(QStringLiteral("changesClerk"));
    m_clerkField->setAccessibleName(QStringLiteral("الموظف"));
    m_clerkField->setPlaceholderText(QStringLiteral("الجميع"));
    periodRow->addWidget(m_clerkField, 1);
    m_showButton = new QPushButton(QStringLiteral("عرض"), this);
    m_showButton->setObjectName(QStringLiteral("showChanges"));
    m_showButton->setDefault(true); // Enter in a field shows the period
    periodRow->addWidget(m_showButton);
    layout->addLayout(periodRow);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("changesState"));
    // Plain text, so characters such as < in the sentence are shown as they are and not read as
    // markup.
    m_state->setTextFormat(Qt::PlainText);
    m_state->setWordWrap(true);
    layout->addWidget(m_state);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("changesTable"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(true);
    m_table->verticalHeader()->hide();
    m_table->setTabKeyNavigation(false); // Tab leaves the table for the menu and fields
    // A sheet made from an empty report still has its columns, so the table takes its headings
    // from the same place as the printed list. A column added there appears here too, and
    // changeCells() must give its cells in that order.
    const output::Sheet empty = documents::changesSheet({}, {});
    m_table->setColumnCount(static_cast<int>(empty.columns.size()));
    QStringList titles;
    for (const output::Column& column : empty.columns)
        titles << column.title;
    m_table->setHorizontalHeaderLabels(titles);
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table, 1);

    connect(m_showButton, &QPushButton::clicked, this, [this] { refresh(); });
    // Tab goes from field to field in reading order, then to the button and the table.
    setTabOrder(m_fromField, m_toField);
    setTabOrder(m_toField, m_clerkField);
    setTabOrder(m_clerkField, m_showButton);
    setTabOrder(m_showButton, m_table);
    // The office's smallest screen is 1024×600.
    resize(980, 520);
}

// Defined here because the header only forward-declares SheetCommands, and the unique_ptr needs
// the whole type to delete it.
ChangesWindow::~ChangesWindow() = default;

// A wrong date or a failed read returns before m_report is replaced, so the earlier report and its
// lines stay on screen and remain what currentSheet() hands out.
bool ChangesWindow::refresh() {
    auto period = lateness::dateRangePeriod(m_fromField->text(), m_toField->text());
    if (const QString* error = std::get_if<QString>(&period)) {
        m_env.platform->showError(this, platform::kErrorTitle, *error);
        return false;
    }
    const lateness::Period& chosen = std::get<lateness::Period>(period);
    try {
        // Leaves scope before the catch block runs, so the error box does not open while it is
        // still held.
        const platform::BusyCursor waiting;
        m_report = lateness::changesAt(m_schoolDbPath, hijriOf(chosen.from), hijriOf(chosen.to),
                                       m_clerkField->text());
    } catch (const lateness::SchoolError& e) {
        m_env.platform->showError(this, platform::kErrorTitle, e.message());
        return false;
    }
    const output::Sheet sheet = documents::changesSheet(m_schoolName, *m_report);
    // The sentence about the record itself comes first. "No changes" is said only when the record
    // is kept and the period has no lines; otherwise an empty table could be taken for a period
    // without writes.
    QString state = m_report->keeping.sentence;
    if (m_report->keeping.kept() && m_report->lines.empty())
        state = sheet.emptyText;
    m_state->setText(state);
    m_state->setVisible(!state.isEmpty());
    // Shrinking the count removes surplus rows with their items, and setItem() deletes the item it
    // replaces, so nothing from the last report is left in the rows filled below.
    m_table->setRowCount(static_cast<int>(m_report->lines.size()));
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QStringList cells = documents::changeCells(m_report->lines[size_t(r)]);
        for (int c = 0; c < cells.size(); ++c)
            m_table->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    // Columns before rows: the text wraps, so a row's height depends on the width its columns have
    // been given.
    m_table->resizeColumnsToContents();
    m_table->resizeRowsToContents();
    return true;
}

// Reads the period when there is no report yet. If that fails, refresh() has already shown the
// error, and the empty result says there is nothing to print or save.
std::optional<output::Sheet> ChangesWindow::currentSheet() {
    if (!m_report && !refresh())
        return std::nullopt;
    return documents::changesSheet(m_schoolName, *m_report);
}

} // namespace tardel::change_log
