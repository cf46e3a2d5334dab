/*
 * Words a student's recorded writes as lines of text and shows them in a list dialog. The
 * constructor takes over a history that was read beforehand, builds the controls and ends by
 * filling the list. Each later toggle of the check box clears the list and builds it again from
 * the same history, so the list holds no state of its own. The last two methods read the texts and
 * fonts back from the list items.
 */
#include "row_history_dialog.h"

#include "dates/duration.h"
#include "lateness/direction_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace tardel::report {

namespace {
// The list's item that only says something (no write behind it).
QListWidgetItem* noteItem(QListWidget* list, const QString& text) {
    // Giving the list as parent appends the item and hands it over; clearing the list deletes it.
    auto* item = new QListWidgetItem(text, list);
    // Enabled alone keeps the normal text colour, while the item can be neither selected nor
    // edited.
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}
} // namespace

// Builds the sentence by kind of write, then adds the computer if one is known and, for a
// correction, one line per changed field: two changes make three lines.
QString historyLine(const lateness::HistoryEvent& event) {
    using Kind = lateness::HistoryEvent::Kind;
    const QString who = event.who.isEmpty() ? QStringLiteral("غير معروف") : event.who;
    QString line;
    switch (event.kind) {
    case Kind::Recorded:
        // Both values go into one arg call, so a "%2" inside a clerk's name is left as it is.
        line = QStringLiteral("سجّله %1 في %2").arg(who, event.time);
        break;
    case Kind::Changed:
        line = QStringLiteral("عدّله %1 في %2").arg(who, event.time);
        break;
    case Kind::Deleted:
        line = QStringLiteral("حذفه %1 في %2").arg(who, event.time);
        break;
    }
    if (!event.where.isEmpty())
        line += QStringLiteral(" من جهاز %1").arg(event.where);
    if (event.kind == Kind::Changed) {
        for (const lateness::FieldChange& change : event.changes)
            line += u'\n' + change.text();
    }
    // Done last, on the finished text, so that the clerk, the computer and the changed values all
    // pass through it.
    return lateness::withoutDirectionControls(line);
}

RowHistoryDialog::RowHistoryDialog(lateness::StudentHistory history, const QString& studentName,
                                   const QString& rowDate, QWidget* parent)
    : QDialog(parent), m_history(std::move(history)), m_rowDate(rowDate) {
    setObjectName(QStringLiteral("rowHistory"));
    setWindowTitle(QStringLiteral("سجل التعديلات"));
    setLayoutDirection(Qt::RightToLeft);
    // Within the smallest screen the office has (1024×600), beside the report.
    resize(640, 400);
    setMaximumSize(1000, 560);

    auto* layout = new QVBoxLayout(this);
    m_heading = new QLabel(this);
    m_heading->setObjectName(QStringLiteral("historyHeading"));
    // Plain text, so that a name holding something like markup is shown as written.
    m_heading->setTextFormat(Qt::PlainText);
    // simplified() also turns line breaks into spaces, which keeps the heading to one line.
    const QString name = lateness::withoutDirectionControls(studentName.simplified());
    m_heading->setText(rowDate.isEmpty() ? name : QStringLiteral("%1 — سطر %2").arg(name, rowDate));
    layout->addWidget(m_heading);

    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("historyState"));
    m_state->setTextFormat(Qt::PlainText);
    m_state->setWordWrap(true);
    m_state->setText(m_history.keeping.sentence);
    m_state->setVisible(!m_history.keeping.sentence.isEmpty());
    layout->addWidget(m_state);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setWordWrap(true);
    m_list->setAlternatingRowColors(true); // one write from the next, when a change takes several lines
    m_list->setAccessibleName(QStringLiteral("سجل التعديلات"));
    layout->addWidget(m_list, 1);

    auto* foot = new QHBoxLayout;
    m_showDeleted = new QCheckBox(QStringLiteral("عرض السطور المحذوفة لهذا الطالب"), this);
    m_showDeleted->setObjectName(QStringLiteral("showDeletedRows"));
    // With no history kept, fillList stops before it looks at this box, so ticking it would show
    // nothing.
    m_showDeleted->setEnabled(m_history.keeping.kept());
    foot->addWidget(m_showDeleted, 1);
    m_closeButton = new QPushButton(QStringLiteral("إغلاق"), this);
    m_closeButton->setObjectName(QStringLiteral("closeHistory"));
    m_closeButton->setDefault(true); // Enter closes, as Escape does
    foot->addWidget(m_closeButton);
    layout->addLayout(foot);

    // toggled fires for a click and for setChecked alike, so setShowDeleted needs no refill of its
    // own.
    connect(m_showDeleted, &QCheckBox::toggled, this, [this] { fillList(); });
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    setTabOrder(m_list, m_showDeleted);
    setTabOrder(m_showDeleted, m_closeButton);
    // The first fill has to come after both the list and the check box are made, since it uses
    // both.
    fillList();
    m_list->setFocus(Qt::OtherFocusReason);
}

// Goes through the check box, so box and list agree; asking for the state it already has emits no
// signal and leaves the list alone.
void RowHistoryDialog::setShowDeleted(bool on) {
    m_showDeleted->setChecked(on);
}

// Two parts: first the selected row's writes, or a note saying why there are none, then the
// deleted rows if they are asked for. The second part does not depend on whether a row was
// selected.
void RowHistoryDialog::fillList() {
    m_list->clear();
    if (!m_history.keeping.kept())
        return; // the state line says why there is nothing
    if (m_rowDate.isEmpty()) {
        noteItem(m_list, QStringLiteral("لم يُحدد سطر في الجدول."));
    } else if (const lateness::RowStory* story = m_history.rowOn(m_rowDate)) {
        for (const lateness::HistoryEvent& event : story->events)
            noteItem(m_list, historyLine(event));
        // A story that opens with a correction or a deletion has no recording to show, so the note
        // closes it. front() needs a story with at least one event.
        if (story->events.front().kind != lateness::HistoryEvent::Kind::Recorded)
            noteItem(m_list, QStringLiteral("سُجّل هذا السطر قبل أن يُحفظ سجل التعديلات."));
    } else {
        noteItem(m_list, QStringLiteral("لا يوجد في السجل شيء عن هذا السطر: سُجّل قبل أن يُحفظ سجل التعديلات."));
    }
    if (!m_showDeleted->isChecked())
        return;
    const auto deleted = m_history.deletedRows();
    if (deleted.empty()) {
        noteItem(m_list, QStringLiteral("لا توجد سطور محذوفة لهذا الطالب."));
        return;
    }
    for (const lateness::RowStory* story : deleted) {
        // A deleted row is named by its date and whichever of type, reason and duration it has;
        // empty ones are left out so that no stray separators appear.
        const lateness::ReportRow& row = story->lastRow();
        QStringList cells = {QStringLiteral("سطر %1").arg(story->date)};
        for (const QString& cell : {row.type, row.reason})
            if (!cell.isEmpty())
                cells << cell;
        // Tests whether a figure is present, not its size: a duration of 0 minutes is still shown.
        if (row.figures.minutes)
            cells << QStringLiteral("المدة %1").arg(dates::hoursMinutesText(*row.figures.minutes));
        // One item of at least two lines: the row's cells, then its last write.
        QListWidgetItem* item =
            noteItem(m_list, cells.join(QStringLiteral("، ")) + u'\n' + historyLine(story->events.back()));
        // The item's font is copied, changed and set back, so only this item is struck through;
        // struckThrough() reads the same flag.
        QFont struck = item->font();
        struck.setStrikeOut(true);
        item->setFont(struck);
    }
}

// One entry per item, so a write that takes several lines stays a single string with line breaks
// in it.
QStringList RowHistoryDialog::shownLines() const {
    QStringList lines;
    for (int i = 0; i < m_list->count(); ++i)
        lines << m_list->item(i)->text();
    return lines;
}

// Walks the items in the same order as shownLines(), so equal indexes in the two lists mean the
// same item, as long as the list is not refilled in between.
QList<bool> RowHistoryDialog::struckThrough() const {
    QList<bool> struck;
    for (int i = 0; i < m_list->count(); ++i)
        struck << m_list->item(i)->font().strikeOut();
    return struck;
}

} // namespace tardel::report
