// School, grade and section choice.
#include "main_window.h"
#include "platform/sorted_list.h"
#include "roster_window/roster_update_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>

namespace tardel::main_screen {

namespace {
QStringList itemsOf(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    return items;
}

// Signals stay blocked until the function returns, so slots connected to the combo do not run in
// the middle of a restore. Equal items are left in place and only the index moves; an index of -1
// leaves nothing chosen.
void refill(QComboBox* combo, const QStringList& items, int index) {
    const QSignalBlocker block(combo);
    if (itemsOf(combo) != items) {
        combo->clear();
        combo->addItems(items);
    }
    combo->setCurrentIndex(index);
}
} // namespace

// The chosen positions come from the code lists, not from the combos. When a combo's handler
// starts, the combo already shows the new choice while the code list still holds the old index, so
// the snapshot describes the selection before the click. The check boxes have no such second copy.
MainWindow::SelectionState MainWindow::selectionState() const {
    SelectionState state;
    state.schoolDbPath = m_schoolDbPath;
    state.school = m_schoolCodes.index;
    state.gradeNames = itemsOf(m_gradeCombo);
    state.grades = m_gradeCodes;
    state.sectionNames = itemsOf(m_sectionCombo);
    state.sections = m_sectionCodes;
    state.allSections = m_allSectionsCheck->isChecked();
    state.wholeSchool = m_wholeSchoolCheck->isChecked();
    return state;
}

// Path, codes and boxes are all put back before the split, because splitRoster reads the selection
// from them.
void MainWindow::restoreSelection(const SelectionState& state) {
    m_schoolDbPath = state.schoolDbPath;
    m_schoolCodes.index = state.school;
    // The school list is compared with itself, so its items stay and only the index goes back.
    refill(m_schoolCombo, itemsOf(m_schoolCombo), state.school);
    m_gradeCodes = state.grades;
    refill(m_gradeCombo, state.gradeNames, state.grades.index);
    m_sectionCodes = state.sections;
    refill(m_sectionCombo, state.sectionNames, state.sections.index);
    {
        const QSignalBlocker b1(m_allSectionsCheck);
        const QSignalBlocker b2(m_wholeSchoolCheck);
        m_allSectionsCheck->setChecked(state.allSections);
        m_wholeSchoolCheck->setChecked(state.wholeSchool);
    }
    // The lists are built anew for the selection put back; when that fails
    // too they stay empty, with counters of zero, and the first error is
    // the one the clerk sees.
    try {
        splitRoster();
    } catch (const lateness::SchoolError&) {
    }
}

// Runs a change of selection so that it takes effect whole or is undone. The state must be taken
// before the body touches any member. Only a SchoolError leads to a restore; it is then thrown on
// to the caller, and since restoreSelection swallows a second SchoolError, the first one is what
// arrives.
template <class F> void MainWindow::keepingSelectionWhole(SelectionState before, F&& body) {
    try {
        body();
    } catch (const lateness::SchoolError&) {
        restoreSelection(before);
        throw;
    }
}

void MainWindow::clearStudentLists() {
    m_presentList->clearEntries();
    m_lateList->clearEntries();
    refreshCounters();
}

void MainWindow::onSchoolChosen() {
    SelectionState before = selectionState();
    keepingSelectionWhole(before, [this] {
        m_schoolCodes.index = m_schoolCombo->currentIndex();
        // The code becomes part of a file name; one that would leave the
        // data folder is refused before anything changes.
        m_schoolDbPath = lateness::schoolLocation(m_env.dataDir, m_schoolCodes.current());
        // A grade index left from the previous school may mean another grade here, so the choice
        // goes back to the first one.
        if (m_gradeCombo->count() > 0 && m_gradeCombo->currentIndex() != 0)
            choose(m_gradeCombo, 0);
        clearStudentLists();
        loadSections();
    });
    // Reached only when the new school was loaded; after a failure the exception has already left
    // the function.
    checkWriteAccess();
}

// The lists are emptied before the sections are read, so the former grade's students do not stay
// under the new grade's name.
void MainWindow::onGradeChosen() {
    keepingSelectionWhole(selectionState(), [this] {
        clearStudentLists();
        loadSections();
    });
}

void MainWindow::loadSections() {
    // The index is copied first because current() on the next lines must give the code of the
    // grade now shown.
    m_gradeCodes.index = m_gradeCombo->currentIndex();
    const std::vector<lateness::Choice> sections =
        school().sections(lateness::Nulls::Refused, m_gradeCodes.current());
    if (sections.empty()) {
        // A grade without sections shows no students.
        refreshCounters();
        return;
    }
    fillChoiceList(m_sectionCombo, m_sectionCodes, sections);
    choose(m_sectionCombo, 0);
}

void MainWindow::onSectionChosen() {
    keepingSelectionWhole(selectionState(), [this] {
        // splitRoster takes the section from m_sectionCodes, not from the combo, so the index has
        // to be copied before it runs.
        m_sectionCodes.index = m_sectionCombo->currentIndex();
        splitRoster();
    });
}

void MainWindow::onAllSectionsToggled() {
    SelectionState before = selectionState();
    // Ticking the box makes the snapshot read true; flipped to false, it lets a failed split
    // untick the box again.
    before.allSections = !before.allSections; // the box has already changed
    keepingSelectionWhole(before, [this] { splitRoster(); });
}

void MainWindow::onWholeSchoolToggled() {
    SelectionState before = selectionState();
    before.wholeSchool = !before.wholeSchool;
    keepingSelectionWhole(before, [this] { splitRoster(); });
}

void MainWindow::updateRoster() {
    if (m_readOnly)
        return;
    if (roster_window::RosterUpdateDialog::updateSchool(this, m_env, m_schoolDbPath))
        reloadClasses();
}

void MainWindow::reloadClasses() {
    // Codes are remembered rather than positions, since an added grade can move the others: one at
    // index 2 may return at index 3.
    const QString grade = m_gradeCodes.current();
    const QString section = m_sectionCodes.current();
    { fillChoiceList(m_gradeCombo, m_gradeCodes, school().grades(lateness::Nulls::Refused)); }
    // The students and the names of their grades and sections are read
    // anew, whatever the file's stamp says.
    m_rosterSource.reset();
    m_classNamesStamp.reset();
    // Without a file stamp splitRoster rereads the class names only when the path differs, so the
    // path is emptied as well.
    m_classNamesPath.clear();
    if (m_gradeCombo->count() == 0) {
        clearStudentLists();
        return;
    }
    // A grade that is gone gives -1, and the first grade is chosen instead.
    const qsizetype g = m_gradeCodes.items.indexOf(grade);
    choose(m_gradeCombo, g < 0 ? 0 : static_cast<int>(g));
    const qsizetype s = m_sectionCodes.items.indexOf(section);
    // The section is put back only if its grade was found too, because the same section code under
    // another grade would be a different class.
    if (g >= 0 && s >= 0 && s != m_sectionCombo->currentIndex())
        choose(m_sectionCombo, static_cast<int>(s));
}

} // namespace tardel::main_screen
