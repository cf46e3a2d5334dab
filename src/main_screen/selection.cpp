// School, grade and section choice.
#include "data/database.h"
#include "data/school_files.h"
#include "data/sql_texts.h"
#include "frm_main.h"
#include "platform/sorted_list.h"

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

void refill(QComboBox* combo, const QStringList& items, int index) {
    const QSignalBlocker block(combo);
    if (itemsOf(combo) != items) {
        combo->clear();
        combo->addItems(items);
    }
    combo->setCurrentIndex(index);
}
} // namespace

FrmMain::SelectionState FrmMain::selectionState() const {
    SelectionState state;
    state.schoolDbPath = m_schoolDbPath;
    state.school = m_list6.index;
    state.gradeNames = itemsOf(m_combo1);
    state.grades = m_list1;
    state.sectionNames = itemsOf(m_combo2);
    state.sections = m_list2;
    state.allSections = m_check1->isChecked();
    state.wholeSchool = m_check2->isChecked();
    return state;
}

void FrmMain::restoreSelection(const SelectionState& state) {
    m_schoolDbPath = state.schoolDbPath;
    m_list6.index = state.school;
    refill(m_combo4, itemsOf(m_combo4), state.school);
    m_list1 = state.grades;
    refill(m_combo1, state.gradeNames, state.grades.index);
    m_list2 = state.sections;
    refill(m_combo2, state.sectionNames, state.sections.index);
    {
        const QSignalBlocker b1(m_check1);
        const QSignalBlocker b2(m_check2);
        m_check1->setChecked(state.allSections);
        m_check2->setChecked(state.wholeSchool);
    }
    // The lists are built anew for the selection put back; when that fails
    // too they stay empty, with counters of zero, and the first error is
    // the one the clerk sees.
    try {
        GGG();
    } catch (const data::DbError&) {
    }
}

template <class F> void FrmMain::keepingSelectionWhole(SelectionState before, F&& body) {
    try {
        body();
    } catch (const data::DbError&) {
        restoreSelection(before);
        throw;
    }
}

void FrmMain::clearStudentLists() {
    m_list7->clearEntries();
    m_list5->clearEntries();
    refreshCounters();
}

void FrmMain::Combo4_Click() {
    SelectionState before = selectionState();
    keepingSelectionWhole(before, [this] {
        m_list6.index = m_combo4->currentIndex();
        // The code becomes part of a file name; one that would leave the
        // data folder is refused before anything changes.
        m_schoolDbPath = data::schoolDbPath(m_env.dataDir, m_list6.current());
        if (m_combo1->count() > 0 && m_combo1->currentIndex() != 0)
            choose(m_combo1, 0);
        clearStudentLists();
        loadSections();
    });
}

void FrmMain::Combo1_Click() {
    keepingSelectionWhole(selectionState(), [this] {
        clearStudentLists();
        loadSections();
    });
}

void FrmMain::loadSections() {
    m_list1.index = m_combo1->currentIndex();
    auto db = openSchoolDb();
    data::Recordset sections = db->openDynaset(data::sectionsQuery(m_list1.current()));
    if (sections.recordCount() == 0) {
        // A grade without sections shows no students.
        refreshCounters();
        return;
    }
    fillChoiceList(m_combo2, m_list2, sections, "faslname", "mosalsalf");
    choose(m_combo2, 0);
}

void FrmMain::Combo2_Click() {
    keepingSelectionWhole(selectionState(), [this] {
        m_list2.index = m_combo2->currentIndex();
        GGG();
    });
}

void FrmMain::Check1_Click() {
    SelectionState before = selectionState();
    before.allSections = !before.allSections; // the box has already changed
    keepingSelectionWhole(before, [this] { GGG(); });
}

void FrmMain::Check2_Click() {
    SelectionState before = selectionState();
    before.wholeSchool = !before.wholeSchool;
    keepingSelectionWhole(before, [this] { GGG(); });
}

} // namespace tardel::main_screen
