// The coloured sign beside a student of the daily lists who has reached a
// lateness level, and the level in the entry's tooltip.
#include "data/database.h"
#include "lateness/levels.h"
#include "lateness/summary.h"
#include "main_window.h"
#include "platform/sorted_list.h"

#include <QComboBox>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <array>

namespace tardel::main_screen {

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
            for (const auto& s :
                 lateness::summarize(*db, students, lateness::Period::ofTerm(term), m_levelMarks.settings)) {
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
            const bool known = at >= 0 && at < m_roster.numbers.size();
            const QString number = known ? m_roster.numbers[at] : QString();
            const QString student = known ? m_roster.toolTips.value(at, number) : QString();
            const int level = m_levelMarks.levels.value(number);
            const QString tip =
                level > 0
                    ? student + u'\n' +
                          QStringLiteral("المستوى: %1").arg(lateness::levelName(level, m_levelMarks.settings))
                    : student;
            // Only what changes is touched: a split makes every item anew.
            if (item->toolTip() != tip) {
                item->setToolTip(tip);
                item->setIcon(level > 0 ? levelSign(level) : QIcon());
            }
        }
    }
}

} // namespace tardel::main_screen
