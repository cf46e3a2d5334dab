// The roster split: who of the selection is present and who is late on
// the entered date, and the counters under the lists.
#include "data/database.h"
#include "data/late_students.h"
#include "data/sql_texts.h"
#include "frm_main.h"
#include "platform/sorted_list.h"
#include "rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

namespace tardel::main_screen {

void FrmMain::GGG() {
    // Emptied first, counters with them: a split that fails leaves lists and
    // counters that agree.
    m_roster = Roster();
    clearStudentLists();

    auto db = openSchoolDb();

    data::RosterScope scope = data::RosterScope::OneSection;
    if (m_check2->isChecked()) {
        m_check1->setEnabled(false);
        m_combo2->setEnabled(false);
        scope = data::RosterScope::WholeSchool;
    } else {
        m_combo2->setEnabled(true);
        m_check1->setEnabled(true);
        if (m_check1->isChecked()) {
            scope = data::RosterScope::WholeGrade;
            m_combo2->setEnabled(false);
        }
    }

    data::Recordset students = db->openDynaset(data::rosterQuery(scope, m_list1.current(), m_list2.current()));
    while (!students.eof()) {
        const QVariant number = students.field(QStringLiteral("numberh"));
        // A student without a number can be neither recorded nor looked
        // up; leaving him out keeps names and numbers parallel.
        if (!number.isNull()) {
            m_roster.names.append(fullName(students.field(QStringLiteral("name1")), students.field(QStringLiteral("name2")),
                                           students.field(QStringLiteral("name3")),
                                           students.field(QStringLiteral("name4"))));
            m_roster.numbers.append(students.text(QStringLiteral("numberh")));
        }
        students.moveNext();
    }

    // Who of the roster has a row on the entered date: the same students the
    // per-student statement finds, from an index of the dates that is kept
    // up to date with the file.
    const QSet<QString> late =
        data::lateStudentsOn(*db, m_roster.numbers, m_text1[0]->text(), m_text1[1]->text(), m_text1[2]->text());

    std::vector<platform::SortedList::Entry> present;
    std::vector<platform::SortedList::Entry> lateEntries;
    for (int k = 0; k < m_roster.numbers.size(); ++k) {
        platform::SortedList::Entry entry{m_roster.names[k], k, m_roster.numbers[k]};
        (late.contains(m_roster.numbers[k]) ? lateEntries : present).push_back(std::move(entry));
    }
    m_list5->setEntries(lateEntries);
    m_list7->setEntries(present);
    refreshCounters();
}

void FrmMain::refreshCounters() {
    const CounterTexts texts = counterTexts(m_list7->count(), m_list5->count());
    m_label2[2]->setText(texts.total);
    m_label2[0]->setText(texts.present);
    m_label2[1]->setText(texts.late);
    m_label2[3]->setText(texts.percent);
}

} // namespace tardel::main_screen
