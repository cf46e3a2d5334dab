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
#include <QSignalBlocker>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <array>

#include "lateness/summary.h"
#include "summary/summary_window.h"

namespace tardel::main_screen {

void MainWindow::splitRoster() {
    // Emptied first, counters with them: a split that fails leaves lists and
    // counters that agree.
    m_roster = Roster();
    clearStudentLists();
    m_lateDetailsKey = -1;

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
    markLevels(false);
    applySearches();
    refreshCounters();
}

void MainWindow::applySearch(platform::SortedList* list, const QLineEdit* search) {
    const platform::SearchMatcher matcher(search->text());
    list->filterRows([&](int row) {
        if (matcher.matchesEverything())
            return true;
        const int key = list->keyAt(row);
        const QString number = key >= 0 && key < m_roster.numbers.size() ? m_roster.numbers[key] : QString();
        return matcher.matches(list->item(row)->text(), number);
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

lateness::Selection MainWindow::currentSelection() const {
    lateness::Selection selection;
    selection.scope = m_wholeSchoolCheck->isChecked()   ? data::RosterScope::WholeSchool
                      : m_allSectionsCheck->isChecked() ? data::RosterScope::WholeGrade
                                                        : data::RosterScope::OneSection;
    selection.gradeCode = m_gradeCodes.current();
    selection.sectionCode = m_sectionCodes.current();
    return selection;
}

namespace {
QIcon levelSign(int level) {
    static std::array<QIcon, lateness::kLevelCount + 1> signs;
    if (signs[level].isNull()) {
        QPixmap pixmap(12, 12);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(lateness::levelColour(level).darker(170), 1.2));
        painter.setBrush(lateness::levelColour(level).darker(115));
        painter.drawEllipse(QRectF(1, 1, 10, 10));
        signs[level] = QIcon(pixmap);
    }
    return signs[level];
}
} // namespace

void MainWindow::markLevels(bool readAgain) {
    const int term = m_termCombo->currentIndex() + 1; // 0: both terms
    const lateness::Selection selection = currentSelection();
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(m_schoolDbPath)
                            .arg(int(selection.scope))
                            .arg(selection.gradeCode, selection.sectionCode)
                            .arg(term);
    if (readAgain || key != m_levelMarks.key) {
        m_levelMarks = {key, lateness::readLevelSettings(m_env.settingsFile).settings, {}};
        try {
            auto db = openSchoolDb();
            std::vector<lateness::Student> students;
            for (const QString& number : m_roster.numbers)
                students.push_back({number, {}, {}, {}});
            for (const auto& s : lateness::summarize(*db, students, lateness::Period::ofTerm(term), m_levelMarks.settings)) {
                if (s.level > 0)
                    m_levelMarks.levels.insert(s.student.number, s.level);
            }
        } catch (const data::DbError&) {
            // The signs are a hint; the lists and every action report the
            // file's trouble themselves.
            m_levelMarks.key.clear();
        }
    }
    for (platform::SortedList* list : {m_presentList, m_lateList}) {
        // A sign is no click on the list.
        const QSignalBlocker quiet(list);
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            const int at = list->keyAt(row);
            const QString number = at >= 0 && at < m_roster.numbers.size() ? m_roster.numbers[at] : QString();
            const int level = m_levelMarks.levels.value(number);
            const QString tip =
                level > 0 ? number + u'\n' + QStringLiteral("المستوى: %1").arg(lateness::levelName(level, m_levelMarks.settings)) : number;
            // Only what changes is touched: a split makes every item anew.
            if (item->toolTip() != tip) {
                item->setToolTip(tip);
                item->setIcon(level > 0 ? levelSign(level) : QIcon());
            }
        }
    }
}

void MainWindow::openSummary() {
    summary::SummaryWindow window(m_env, m_schoolDbPath, m_schoolCombo->isHidden() ? QString() : m_schoolCombo->currentText(),
                                  currentSelection(), this);
    window.refresh();
    window.exec();
}

void MainWindow::editLevelSettings() {
    summary::LevelSettingsDialog dialog(m_env, this);
    if (dialog.exec() == QDialog::Accepted)
        markLevels(true);
}

} // namespace tardel::main_screen
