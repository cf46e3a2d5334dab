// The roster split: who of the selection is present and who is late on
// the entered date, and the counters under the lists.
#include "gate/gate_window.h"
#include "main_window.h"
#include "output/atomic_file.h"
#include "output/sheet.h"
#include "platform/arabic_text.h"
#include "platform/sheet_commands.h"
#include "platform/sorted_list.h"
#include "printed_documents.h"
#include "rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSignalBlocker>
#include <array>

#include "change_log/changes_window.h"
#include "lateness/summary.h"
#include "summary/summary_window.h"

namespace tardel::main_screen {

void MainWindow::splitRoster() {
    // Emptied first, counters with them: a split that fails leaves lists and
    // counters that agree.
    m_roster = Roster();
    // Another selection or date: no late student's details are on view.
    restoreOwnEntry();
    clearStudentLists();
    m_lateDetailsKey = -1;
    m_chosenStudent = -1;

    // One connection for the whole split, opened here: a school that cannot
    // be opened is reported before anything else.
    lateness::SchoolSession school(m_schoolDbPath, true);
    school.open();

    // The section list and "every section" are for a grade's students only.
    const bool wholeSchool = m_wholeSchoolCheck->isChecked();
    m_allSectionsCheck->setEnabled(!wholeSchool);
    m_sectionCombo->setEnabled(!wholeSchool && !m_allSectionsCheck->isChecked());

    const lateness::Selection selection = currentSelection();
    const std::optional<lateness::FileStamp> stamp = school.stamp();
    if (!stamp || !m_rosterSource || !(*m_rosterSource == RosterSource{m_schoolDbPath, selection, *stamp})) {
        m_rosterSource.reset();
        // The grade and section names change with the file; on a server,
        // which tells of no change, they are read once per school.
        if (m_classNamesPath != m_schoolDbPath || (stamp && m_classNamesStamp != stamp)) {
            try {
                m_classNames = school.classNames();
            } catch (const lateness::SchoolError&) {
                // The names are a hint in a tooltip; the lists do without them.
                m_classNames = {};
            }
            m_classNamesPath = m_schoolDbPath;
            m_classNamesStamp = stamp;
        }
        m_rosterRead = readRosterOf(school, selection, m_classNames);
        if (stamp)
            m_rosterSource = RosterSource{m_schoolDbPath, selection, *stamp};
    }
    m_roster = m_rosterRead;

    // While the program starts, a large table's dates are read beside the
    // window, which shows at once; the lists follow when they are read.
    if (m_loading && !school.datesReady()) {
        waitForDateIndex();
        return;
    }
    m_rosterPending = false;

    // Who of the roster has a row on the entered date: the same students the
    // per-student statement finds, from an index of the dates that is kept
    // up to date with the file.
    const QSet<QString> late =
        school.lateOn(m_roster.numbers,
                      lateness::dateOfFields(m_yearField->text(), m_monthField->text(), m_dayField->text()));

    std::vector<platform::SortedList::Entry> present;
    std::vector<platform::SortedList::Entry> lateEntries;
    for (int k : m_roster.byName) {
        platform::SortedList::Entry entry{m_roster.names[k], k, m_roster.toolTips[k]};
        (late.contains(m_roster.numbers[k]) ? lateEntries : present).push_back(std::move(entry));
    }
    m_lateList->setSortedEntries(lateEntries);
    m_presentList->setSortedEntries(present);
    markLevels(false);
    applySearches();
    refreshCounters();
    emit rosterShown();
}

Roster MainWindow::readRosterOf(const lateness::SchoolSession& school, const lateness::Selection& selection,
                                const lateness::ClassNames& classNames) {
    Roster roster;
    for (lateness::RosterEntry& student : school.roster(selection)) {
        roster.toolTips.append(
            lateness::studentToolTip({student.number, student.name, classNames.grade(student.gradeCode),
                                      classNames.section(student.gradeCode, student.sectionCode)}));
        roster.searchKeys.append(platform::SearchKeys::of(student.name, student.number));
        roster.names.append(std::move(student.name));
        roster.numbers.append(std::move(student.number));
    }
    roster.byName = platform::SortedList::sortedOrder(roster.names);
    return roster;
}

void MainWindow::applySearch(platform::SortedList* list, const QLineEdit* search) {
    const platform::SearchMatcher matcher(search->text());
    list->filterRows([&](int row) {
        if (matcher.matchesEverything())
            return true;
        const int key = list->keyAt(row);
        if (key >= 0 && key < m_roster.searchKeys.size())
            return matcher.matches(m_roster.searchKeys[key]);
        return matcher.matches(list->item(row)->text(), QString());
    });
}

void MainWindow::applySearches() {
    applySearch(m_presentList, m_presentSearch);
    applySearch(m_lateList, m_lateSearch);
}

void MainWindow::refreshCounters() {
    const CounterTexts texts = counterTexts(m_presentList->count(), m_lateList->count());
    m_studentCount->setText(texts.total);
    m_presentCount->setText(texts.present);
    m_lateCount->setText(texts.late);
    m_latePercent->setText(texts.percent);
}

} // namespace tardel::main_screen

namespace tardel::main_screen {

QString MainWindow::schoolName() const {
    return m_schoolCombo->isHidden() ? QString() : m_schoolCombo->currentText();
}

lateness::Selection MainWindow::currentSelection() const {
    lateness::Selection selection;
    selection.scope = lateness::scopeOf(m_wholeSchoolCheck->isChecked(), m_allSectionsCheck->isChecked());
    selection.gradeCode = m_gradeCodes.current();
    selection.sectionCode = m_sectionCodes.current();
    return selection;
}

void MainWindow::openSummary() {
    summary::SummaryWindow window(m_env, m_schoolDbPath, schoolName(), currentSelection(), this);
    window.refresh();
    window.exec();
}

void MainWindow::openChanges() {
    change_log::ChangesWindow window(m_env, m_schoolDbPath, schoolName(), this);
    window.refresh();
    window.exec();
}

void MainWindow::openGate() {
    if (m_readOnly)
        return;
    gate::GateWindow window(m_env, m_schoolDbPath, schoolName(), this);
    if (window.load())
        window.exec();
    m_levelMarks.key.clear();
    try {
        splitRoster();
    } catch (const lateness::SchoolError& e) {
        showError(e.message());
    }
}

void MainWindow::saveStudentCards() {
    const lateness::Selection selection = currentSelection();
    QString stem =
        QStringLiteral("بطاقات %1").arg(schoolName().isEmpty() ? QStringLiteral("الطلاب") : schoolName());
    if (selection.scope != lateness::RosterScope::WholeSchool)
        stem += u' ' + m_gradeCombo->currentText();
    if (selection.scope == lateness::RosterScope::OneSection)
        stem += u' ' + m_sectionCombo->currentText();
    const QString proposed =
        QDir(m_env.platform->documentsFolder()).filePath(lateness::fileSafe(stem) + ".pdf");
    QString path = m_env.platform->askSavePath(this, QStringLiteral("حفظ بطاقات الطلاب"), proposed,
                                               QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        path += QStringLiteral(".pdf");
    if (const auto refused = output::refusedTargetMessage(path, m_env.dataDir)) {
        showError(*refused);
        return;
    }
    try {
        const auto students = school().students(selection).students;
        if (students.empty()) {
            showError(QStringLiteral("لا يوجد طلاب في هذا الاختيار؛ لم يُكتب ملف."));
            return;
        }
        cards::writeCardsPdf(path, schoolName(), students);
    } catch (const lateness::SchoolError& e) {
        showError(e.message());
        return;
    } catch (const output::OutputError& e) {
        showError(e.message());
        return;
    }
    platform::showSavedNote(this, path);
}

void MainWindow::editLevelSettings() {
    summary::LevelSettingsDialog dialog(m_env, this);
    if (dialog.exec() == QDialog::Accepted)
        markLevels(true);
}

} // namespace tardel::main_screen
