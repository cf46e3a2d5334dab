// The roster split: who of the selection is present and who is late on
// the entered date, and the counters under the lists.
#include "data/database.h"
#include "data/late_students.h"
#include "data/sql_texts.h"
#include "main_window.h"
#include "platform/arabic_text.h"
#include "platform/sorted_list.h"
#include "rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>

namespace tardel::main_screen {

void MainWindow::splitRoster() {
    // Emptied first, counters with them: a split that fails leaves lists and
    // counters that agree.
    m_roster = Roster();
    clearStudentLists();

    auto db = openSchoolDb();

    data::RosterScope scope = data::RosterScope::OneSection;
    if (m_wholeSchoolCheck->isChecked()) {
        m_allSectionsCheck->setEnabled(false);
        m_sectionCombo->setEnabled(false);
        scope = data::RosterScope::WholeSchool;
    } else {
        m_sectionCombo->setEnabled(true);
        m_allSectionsCheck->setEnabled(true);
        if (m_allSectionsCheck->isChecked()) {
            scope = data::RosterScope::WholeGrade;
            m_sectionCombo->setEnabled(false);
        }
    }

    data::Recordset students = db->openDynaset(data::rosterQuery(scope, m_gradeCodes.current(), m_sectionCodes.current()));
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
        data::lateStudentsOn(*db, m_roster.numbers, m_dayField->text(), m_monthField->text(), m_yearField->text());

    std::vector<platform::SortedList::Entry> present;
    std::vector<platform::SortedList::Entry> lateEntries;
    for (int k = 0; k < m_roster.numbers.size(); ++k) {
        platform::SortedList::Entry entry{m_roster.names[k], k, m_roster.numbers[k]};
        (late.contains(m_roster.numbers[k]) ? lateEntries : present).push_back(std::move(entry));
    }
    m_lateList->setEntries(lateEntries);
    m_presentList->setEntries(present);
    applySearches();
    refreshCounters();
}

void MainWindow::applySearch(platform::SortedList* list, const QLineEdit* search) {
    const platform::SearchMatcher matcher(search->text());
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        // The tooltip is the entry's student number.
        const bool hide = !matcher.matchesEverything() && !matcher.matches(item->text(), item->toolTip());
        if (item->isHidden() != hide)
            item->setHidden(hide);
    }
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
