// Recording checked students as late, clearing them back to present, and
// the report button.
#include "dates/duration.h"
#include "lateness/numbers.h"
#include "main_window.h"
#include "platform/busy_cursor.h"
#include "platform/sorted_list.h"
#include "printed_documents.h"
#include "report/student_report.h"
#include "rules.h"

#include <QCheckBox>

#include <QComboBox>
#include <QLineEdit>

namespace tardel::main_screen {

namespace {
// The student numbers of the checked entries, top to bottom: each entry
// carries its own student's roster position.
QStringList checkedNumbers(const platform::SortedList& list, const Roster& roster) {
    QStringList numbers;
    for (int row : list.checkedRows()) {
        const int k = list.keyAt(row);
        if (k >= 0 && k < roster.numbers.size())
            numbers.append(roster.numbers[k]);
    }
    return numbers;
}
} // namespace

PanelValues MainWindow::panelValues() const {
    PanelValues v;
    v.day = m_dayField->text();
    v.month = m_monthField->text();
    v.year = m_yearField->text();
    v.excuseIndex = m_excuseCombo->currentIndex();
    v.typeIndex = m_typeCombo->currentIndex();
    v.termIndex = m_termCombo->currentIndex();
    v.weekIndex = m_weekCombo->currentIndex();
    v.reason = m_reasonCombo->currentText();
    v.hours = m_hoursField->text();
    v.minutes = m_minutesField->text();
    return v;
}

void MainWindow::recordCheckedStudents() {
    // Enter on the arrival field and the like lead here too.
    if (m_readOnly)
        return;
    // What is recorded is the clerk's own entry, never the details of a late
    // student that were only on view.
    restoreOwnEntry();
    const std::vector<int> checked = m_presentList->checkedRows();
    if (!checked.empty()) {
        const auto entry = latenessEntryOf(panelValues());
        if (const QString* error = std::get_if<QString>(&entry)) {
            showError(*error);
            return;
        }
        if (!confirmRecordingDay())
            return;
        // An empty duration field was taken as 0; it shows so.
        for (QLineEdit* field : {m_minutesField, m_hoursField}) {
            if (field->text().isEmpty())
                field->setText(QStringLiteral("00"));
        }
        QStringList alreadyLate;
        {
            const platform::BusyCursor waiting;
            alreadyLate = school()
                              .record(checkedNumbers(*m_presentList, m_roster),
                                      std::get<lateness::LatenessEntry>(entry))
                              .skipped;
        }
        if (!alreadyLate.isEmpty()) {
            // Another program recorded some of them since the lists were
            // read: they kept their one row. Show what is stored now.
            QStringList names;
            for (int row : checked) {
                const int k = m_presentList->keyAt(row);
                if (k >= 0 && k < m_roster.numbers.size() && alreadyLate.contains(m_roster.numbers[k]))
                    names.append(m_presentList->item(row)->text().trimmed() + QStringLiteral(" (") +
                                 m_roster.numbers[k] + u')');
            }
            QString message =
                alreadyLateMessage(names, names.size() < static_cast<qsizetype>(checked.size()));
            m_levelMarks.key.clear();
            try {
                splitRoster();
            } catch (const lateness::SchoolError& e) {
                // The clerk learns both: what was skipped, and why the
                // lists could not be read again.
                message += u'\n' + e.message();
            }
            showError(message);
            return;
        }

        // Stored: now the names move, in list order.
        std::vector<platform::SortedList::Entry> moved;
        for (int row : checked)
            moved.push_back(m_presentList->entryAt(row));
        for (auto it = checked.rbegin(); it != checked.rend(); ++it)
            delete m_presentList->takeItem(*it);
        m_presentList->keepCurrentShown();
        for (const auto& e : moved)
            m_lateList->insertSorted(e);
        markLevels(true);
        applySearch(m_lateList, m_lateSearch);
        m_entryTyped = false;
    }
    refreshCounters();
}

void MainWindow::clearCheckedStudents() {
    if (m_readOnly)
        return;
    const QStringList numbers = checkedNumbers(*m_lateList, m_roster);
    if (!numbers.isEmpty()) {
        const platform::BusyCursor waiting;
        school().clear(numbers,
                       lateness::dateOfFields(m_yearField->text(), m_monthField->text(), m_dayField->text()));
        m_levelMarks.key.clear();
    }
    splitRoster();
}

void MainWindow::openStudentReport() {
    // A new window at every opening, on the roster as it stands now. A school
    // file that cannot be opened is reported and the window stays closed.
    report::StudentReportDialog form(m_roster.names, m_roster.numbers, m_schoolDbPath, m_env, this);
    form.setSchoolName(schoolName());
    form.setToolTips(m_roster.toolTips);
    form.setReadOnly(m_readOnly);
    form.load(reportStudent());
    form.exec();
    // A row corrected or deleted there may belong to the date on screen.
    if (form.changedRecords()) {
        m_levelMarks.key.clear();
        splitRoster();
    }
}

int MainWindow::reportStudent() const {
    if (m_chosenStudent >= 0 && m_chosenStudent < m_roster.numbers.size())
        return m_chosenStudent;
    for (const platform::SortedList* list : {m_presentList, m_lateList}) {
        const std::vector<int> checked = list->checkedRows();
        if (!checked.empty())
            return list->keyAt(checked.front());
    }
    return -1;
}

std::optional<output::Sheet> MainWindow::currentLateList() {
    // The list of the date in the fields, for the selection on screen.
    if (const auto error =
            recordingDateError(m_dayField->text(), m_monthField->text(), m_yearField->text())) {
        showError(*error);
        return std::nullopt;
    }
    LateListRequest request;
    request.schoolName = schoolName();
    const lateness::Selection selection = currentSelection();
    request.scope = selection.scope;
    request.gradeCode = selection.gradeCode;
    request.sectionCode = selection.sectionCode;
    request.day = m_dayField->text();
    request.month = m_monthField->text();
    request.year = m_yearField->text();
    try {
        return lateListSheet(lateness::SchoolSession(m_schoolDbPath, true), request);
    } catch (const lateness::SchoolError& e) {
        showError(e.message());
        return std::nullopt;
    }
}

} // namespace tardel::main_screen
