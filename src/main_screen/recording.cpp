// Recording checked students as late, clearing them back to present, and
// the report button.
#include "data/database.h"
#include "data/late_students.h"
#include "data/lateness_writes.h"
#include "data/numeric_text.h"
#include "dates/duration.h"
#include "frm_main.h"
#include "platform/busy_cursor.h"
#include "platform/sorted_list.h"
#include "report/form1.h"
#include "rules.h"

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

void FrmMain::Command1_Click() {
    const std::vector<int> checked = m_list7->checkedRows();
    if (!checked.empty()) {
        // A row without a complete date in range would be invisible on
        // every daily screen; refuse before anything is stored.
        if (const auto error = recordingDateError(m_text1[0]->text(), m_text1[1]->text(), m_text1[2]->text())) {
            showError(*error);
            return;
        }
        for (int i : {3, 4}) {
            if (m_text1[i]->text().isEmpty())
                m_text1[i]->setText(QStringLiteral("00"));
        }
        const int hours = static_cast<int>(data::leadingNumber(m_text1[4]->text()));
        const int minutes = static_cast<int>(data::leadingNumber(m_text1[3]->text()));
        const auto total = dates::durationMinutes(hours, minutes);
        if (!total) {
            showError(QStringLiteral("لم يُسجَّل شيء: مدة التأخر يجب أن تكون أقل من 24 ساعة."));
            return;
        }

        data::LatenessEntry entry;
        entry.day = m_text1[0]->text();
        entry.month = m_text1[1]->text();
        entry.year = m_text1[2]->text();
        entry.isAccept = m_combo3[3]->currentIndex();
        entry.lateReson = m_combo3[0]->currentIndex();
        if (m_combo3[2]->currentIndex() >= 0)
            entry.term = m_combo3[2]->currentIndex() + 1;
        if (m_combo3[1]->currentIndex() >= 1)
            entry.weekNo = m_combo3[1]->currentIndex();
        entry.alsabab = m_combo3[4]->currentText();
        entry.almodah = dates::durationFieldText(*total);

        {
            const platform::BusyCursor waiting;
            data::recordLatenessAt(m_schoolDbPath, checkedNumbers(*m_list7, m_roster), entry);
        }

        // Stored: now the names move, in list order.
        std::vector<platform::SortedList::Entry> moved;
        for (int row : checked)
            moved.push_back(m_list7->entryAt(row));
        for (auto it = checked.rbegin(); it != checked.rend(); ++it)
            delete m_list7->takeItem(*it);
        for (const auto& e : moved)
            m_list5->insertSorted(e);
    }
    refreshCounters();
}

void FrmMain::Command2_Click() {
    const QStringList numbers = checkedNumbers(*m_list5, m_roster);
    if (!numbers.isEmpty()) {
        const platform::BusyCursor waiting;
        data::clearLatenessAt(m_schoolDbPath, numbers, m_text1[0]->text(), m_text1[1]->text(), m_text1[2]->text());
    }
    GGG();
}

void FrmMain::Command5_Click() {
    // A new window at every opening, on the roster as it stands now. A school
    // file that cannot be opened is reported and the window stays closed.
    report::Form1 form(m_roster.names, m_roster.numbers, m_schoolDbPath, m_env, this);
    form.Form_Load();
    form.exec();
}

} // namespace tardel::main_screen
