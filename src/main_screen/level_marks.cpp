// The coloured sign beside a student of the daily lists who has reached a
// lateness level (the level's number in a dot of its colour), and the level
// in the entry's tooltip.
#include "lateness/levels.h"
#include "lateness/summary.h"
#include "main_window.h"
#include "platform/sorted_list.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>
#include <QThreadPool>
#include <QTimer>
#include <array>

namespace tardel::main_screen {

namespace {
// The level an item's sign and tooltip show.
constexpr int kLevelRole = Qt::UserRole + 7;

QIcon levelSign(int level) {
    static std::array<QIcon, lateness::kLevelCount + 1> signs;
    if (signs[level].isNull()) {
        // The number tells the levels apart where the colours alone would
        // not (a colour-blind eye, a grey printout of the screen).
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(lateness::levelColour(level).darker(170), 1.2));
        painter.setBrush(lateness::levelColour(level));
        painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        QFont digit = painter.font();
        digit.setPixelSize(11);
        digit.setBold(true);
        painter.setFont(digit);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QString::number(level));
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
        // Until the new count is in, the signs show the levels known: a
        // student's level does not depend on the selection, and after a
        // recording it can only have risen.
        m_levelMarks.key = key;
        m_levelMarks.settings = lateness::readLevelSettings(m_env.settingsFile).settings;
        countLevels();
    }
    showLevelSigns();
}

void MainWindow::countLevels() {
    // Asked for several times in a row (startup sets the date fields one by
    // one, then the term), the count starts once, when the event loop runs
    // again: after the window is shown, on the selection and term it shows.
    if (m_levelMarks.scheduled)
        return;
    m_levelMarks.scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_levelMarks.scheduled = false;
        startLevelCount();
    });
}

void MainWindow::startLevelCount() {
    if (m_levelMarks.counting) {
        m_levelMarks.countAgain = true;
        return;
    }
    m_levelMarks.counting = true;
    std::vector<lateness::Student> students;
    students.reserve(static_cast<size_t>(m_roster.numbers.size()));
    for (const QString& number : m_roster.numbers)
        students.push_back({number, {}, {}, {}});
    const int term = m_termCombo->currentIndex() + 1;
    m_levelCounter->start([window = QPointer<MainWindow>(this), key = m_levelMarks.key, path = m_schoolDbPath,
                           students = std::move(students), term, settings = m_levelMarks.settings] {
        std::optional<QHash<QString, int>> levels;
        try {
            const lateness::SchoolSession school(path);
            levels.emplace();
            for (const auto& s : school.summarize(students, lateness::Period::ofTerm(term), settings)) {
                if (s.level > 0)
                    levels->insert(s.student.number, s.level);
            }
        } catch (const lateness::SchoolError&) {
            // The signs are a hint; the lists and every action report the
            // file's trouble themselves.
            levels.reset();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [window, key, levels] {
                if (window)
                    window->takeLevels(key, levels);
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::settleLevelCount() {
    do {
        QCoreApplication::processEvents();
        m_levelCounter->waitForDone();
        QCoreApplication::sendPostedEvents();
    } while (m_levelMarks.counting || m_levelMarks.scheduled);
}

void MainWindow::takeLevels(const QString& key, const std::optional<QHash<QString, int>>& levels) {
    m_levelMarks.counting = false;
    if (m_levelMarks.countAgain) {
        // The lists changed meanwhile (a recording, another selection): this
        // count may be short of them; the next one is not.
        m_levelMarks.countAgain = false;
        startLevelCount();
        if (key != m_levelMarks.key)
            return;
    }
    if (key != m_levelMarks.key)
        return;
    if (!levels) {
        m_levelMarks.key.clear(); // counted again at the next change
        return;
    }
    m_levelMarks.levels = *levels;
    showLevelSigns();
    emit levelsMarked();
}

void MainWindow::showLevelSigns() {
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
            // Only what changes is touched: a split makes every item anew,
            // and an entry moved to the other list keeps neither sign nor
            // level, so the level the item shows is kept beside it.
            if (item->data(kLevelRole).toInt() == level && (level > 0) == !item->icon().isNull())
                continue;
            item->setData(kLevelRole, level);
            item->setToolTip(
                level > 0
                    ? student + u'\n' +
                          QStringLiteral("المستوى: %1").arg(lateness::levelName(level, m_levelMarks.settings))
                    : student);
            item->setIcon(level > 0 ? levelSign(level) : QIcon());
        }
    }
}

} // namespace tardel::main_screen
