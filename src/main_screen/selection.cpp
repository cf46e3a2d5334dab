// School, grade and section choice.
#include "data/database.h"
#include "data/school_files.h"
#include "data/sql_texts.h"
#include "frm_main.h"
#include "platform/sorted_list.h"

#include <QCheckBox>
#include <QComboBox>

namespace tardel::main_screen {

void FrmMain::Combo4_Click() {
    m_list6.index = m_combo4->currentIndex();
    // The code becomes part of a file name; one that would leave the data
    // folder is refused before anything changes.
    m_schoolDbPath = data::schoolDbPath(m_env.dataDir, m_list6.current());
    if (m_combo1->count() > 0 && m_combo1->currentIndex() != 0)
        choose(m_combo1, 0);
    m_list7->clearEntries();
    m_list5->clearEntries();
    loadSections();
}

void FrmMain::Combo1_Click() {
    m_list7->clearEntries();
    m_list5->clearEntries();
    loadSections();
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
    m_list2.index = m_combo2->currentIndex();
    GGG();
}

void FrmMain::Check1_Click() { Combo2_Click(); }

void FrmMain::Check2_Click() { Combo2_Click(); }

} // namespace tardel::main_screen
