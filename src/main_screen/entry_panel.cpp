// The entry panel: the day offset, the date fields and their checks, the
// week and term lookup, the move buttons and the late student's details.
#include "data/database.h"
#include "data/sql_texts.h"
#include "dates/day_offset.h"
#include "dates/duration.h"
#include "dates/hijri_calendar.h"
#include "dates/weeks.h"
#include "frm_main.h"
#include "platform/sorted_list.h"
#include "rules.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <cmath>

namespace tardel::main_screen {

void FrmMain::Combo5_Click() {
    const int index = m_combo5->currentIndex();
    if (index < 0)
        return;
    // A folder that cannot be written never stops the program.
    dates::writeOffsetIndex(m_env.offsetDir, index);
    m_label1_18->setText(dates::HijriCalendar::labelText(dates::shiftedToday(m_env.today(), index)));
}

void FrmMain::ASABEE() {
    const QSignalBlocker block(m_combo3[1]);
    m_combo3[1]->clear();
    m_combo3[1]->addItems(dates::weekNames());
    m_combo3[1]->setCurrentIndex(-1);
}

void FrmMain::CALL_WEEK() {
    // Nothing here may stop the caller: each failing step is skipped.
    const auto date = dates::HijriCalendar::fromTexts(m_text1[2]->text(), m_text1[1]->text(), m_text1[0]->text());
    if (!date)
        return;
    std::vector<dates::WeekRow> rows;
    try {
        auto db = openSchoolDb();
        rows = dates::readWeekRows(*db);
    } catch (const data::DbError&) {
        return;
    }
    const auto match = dates::lookupWeek(rows, *date);
    if (!match)
        return;
    QComboBox* week = m_combo3[1];
    QComboBox* term = m_combo3[2];
    if (match->weekId && week->count() > 0 && *match->weekId >= -1 && *match->weekId < week->count())
        week->setCurrentIndex(*match->weekId);
    if (match->termId && *match->termId >= 0 && *match->termId <= term->count())
        term->setCurrentIndex(*match->termId - 1);
}

void FrmMain::Text1_Change(int index) {
    Q_UNUSED(index);
    m_list5->setEnabled(true);
    m_list7->setEnabled(true);
    m_command1->setEnabled(true);
    m_command2->setEnabled(true);
    CALL_WEEK();
    GGG();
    {
        const QSignalBlocker b7(m_list7);
        const QSignalBlocker b5(m_list5);
        m_list7->setCurrentRow(-1);
        m_list5->setCurrentRow(-1);
    }
    m_combo3[0]->setCurrentIndex(0);
    m_combo3[3]->setCurrentIndex(0);
    m_text1[3]->setText(QStringLiteral("00"));
    m_text1[4]->setText(QStringLiteral("00"));
}

void FrmMain::Text1_GotFocus(int index) {
    QLineEdit* field = m_text1[index];
    field->setCursorPosition(0);
    field->selectAll();
    // A mouse click that gave the focus would place the caret after this;
    // select again once the click is done.
    QTimer::singleShot(0, field, [field] { field->selectAll(); });
}

bool FrmMain::Text1_Validate(int index) {
    Q_UNUSED(index);
    const QStringList errors = dateRangeErrors(m_text1[0]->text(), m_text1[1]->text(), m_text1[2]->text());
    if (errors.isEmpty())
        return true;
    int failing = -1;
    for (const QString& message : errors) {
        showError(message);
        if (failing < 0)
            failing = message == kDayRangeMessage ? 0 : message == kMonthRangeMessage ? 1 : 2;
    }
    m_text1[failing]->setCursorPosition(0);
    m_text1[failing]->selectAll();
    return false;
}

bool FrmMain::eventFilter(QObject* watched, QEvent* event) {
    for (int i = 0; i < 5; ++i) {
        if (watched != m_text1[i])
            continue;
        if (event->type() == QEvent::FocusIn) {
            Text1_GotFocus(i);
        } else if (event->type() == QEvent::FocusOut && !m_refocusing) {
            // Only a real move of focus inside the window is checked, not a
            // message box or another window taking it.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason ||
                reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason) {
                if (!Text1_Validate(i)) {
                    // Keep the focus in the field being left.
                    QLineEdit* field = m_text1[i];
                    m_refocusing = true;
                    QTimer::singleShot(0, field, [this, field] {
                        field->setFocus(Qt::OtherFocusReason);
                        m_refocusing = false;
                    });
                }
            }
        }
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FrmMain::List7_Click() {
    if (m_list7->count() > 0)
        m_command1->setEnabled(m_list7->anyChecked());
}

void FrmMain::List5_Click() {
    if (m_list5->count() > 0)
        m_command2->setEnabled(m_list5->anyChecked());
    m_text1[3]->setText(QStringLiteral("00"));
    m_text1[4]->setText(QStringLiteral("00"));
    showLateDetails();
}

void FrmMain::showLateDetails() {
    // Every step may fail on its own; what cannot be shown stays as it was.
    const int row = m_list5->currentRow();
    if (row < 0)
        return;
    const int position = m_list5->keyAt(row);
    if (position < 0 || position >= m_roster.numbers.size())
        return;
    std::optional<data::Recordset> rs;
    try {
        auto db = openSchoolDb();
        rs.emplace(db->openDynaset(data::studentRowsOnDateQuery(m_roster.numbers[position], m_text1[0]->text(),
                                                                m_text1[1]->text(), m_text1[2]->text())));
        if (rs->eof())
            return;
    } catch (const data::DbError&) {
        return;
    }
    auto readIndex = [&rs](const char* field) -> std::optional<int> {
        const auto d = data::readNumber(*rs, QString::fromLatin1(field));
        if (!d || std::fabs(*d) > 1e9)
            return std::nullopt;
        return static_cast<int>(std::nearbyint(*d));
    };
    auto selectIn = [](QComboBox* box, std::optional<int> index) {
        if (index && *index >= -1 && *index < box->count())
            box->setCurrentIndex(*index);
    };
    selectIn(m_combo3[0], readIndex("late_reson"));
    selectIn(m_combo3[3], readIndex("is_accept"));
    if (const auto reason = data::readText(*rs, QStringLiteral("alsabab")); reason && !reason->isEmpty())
        m_combo3[4]->setEditText(*reason);
    try {
        if (const auto minutes = dates::storedDurationMinutes(rs->field(QStringLiteral("almodah")))) {
            m_text1[4]->setText(QString::number(*minutes / 60));
            m_text1[3]->setText(QString::number(*minutes % 60));
        }
    } catch (const data::DbError&) {
    }
}

} // namespace tardel::main_screen
