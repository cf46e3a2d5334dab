// The entry panel: the day offset, the date fields and their checks, the
// week and term lookup (and the school's weeks, changed in their own
// window), the move buttons and the late student's details.
#include "calendar_window/calendar_window.h"
#include "dates/arrival.h"
#include "dates/day_offset.h"
#include "dates/duration.h"
#include "dates/hijri_calendar.h"
#include "dates/weeks.h"
#include "main_window.h"
#include "platform/form_layout.h"
#include "platform/settings.h"
#include "platform/sorted_list.h"
#include "rules.h"

#include <QDialog>
#include <QFormLayout>
#include <QKeyEvent>
#include <QTimeEdit>
#include <variant>

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace tardel::main_screen {

void MainWindow::onOffsetChosen() {
    const int index = m_offsetCombo->currentIndex();
    if (index < 0)
        return;
    // A folder that cannot be written never stops the program.
    dates::writeOffsetIndex(m_env.offsetDir, index);
    m_todayLabel->setText(dates::HijriCalendar::labelText(dates::shiftedToday(m_env.today(), index)));
    showCivilDay();
}

void MainWindow::showCivilDay() {
    const auto day = civilDayOf(m_yearField->text(), m_monthField->text(), m_dayField->text(),
                                m_offsetCombo->currentIndex());
    m_civilDayLabel->setText(day ? civilDayText(*day) : QString());
}

bool MainWindow::confirmRecordingDay() {
    const auto day = civilDayOf(m_yearField->text(), m_monthField->text(), m_dayField->text(),
                                m_offsetCombo->currentIndex());
    if (!day)
        return true;
    // Asked once for a day: after "yes" the clerk goes on recording on it.
    if (m_confirmedDay == *day)
        return true;
    const auto question = unusualRecordingDayQuestion(*day, m_env.today());
    if (!question)
        return true;
    if (!m_env.platform->confirm(this, QStringLiteral("تأكيد التاريخ"), *question))
        return false;
    m_confirmedDay = *day;
    return true;
}

void MainWindow::fillWeekList() {
    const QSignalBlocker block(m_weekCombo);
    m_weekCombo->clear();
    m_weekCombo->addItems(dates::weekNames());
    m_weekCombo->setCurrentIndex(-1);
}

void MainWindow::lookUpWeek() {
    // Nothing here may stop the caller: each failing step is skipped.
    const auto date =
        dates::HijriCalendar::fromTexts(m_yearField->text(), m_monthField->text(), m_dayField->text());
    if (!date)
        return;
    std::vector<dates::WeekRow> rows;
    try {
        rows = school().weeks();
    } catch (const lateness::SchoolError&) {
        return;
    }
    const auto match = dates::lookupWeek(rows, *date);
    if (!match)
        return;
    QComboBox* week = m_weekCombo;
    QComboBox* term = m_termCombo;
    if (match->weekId && week->count() > 0 && *match->weekId >= -1 && *match->weekId < week->count())
        week->setCurrentIndex(*match->weekId);
    if (match->termId && *match->termId >= 0 && *match->termId <= term->count())
        term->setCurrentIndex(*match->termId - 1);
}

void MainWindow::openCalendar() {
    calendar_window::CalendarWindow calendar(m_env, m_schoolDbPath, schoolName(), this);
    calendar.setReadOnly(m_readOnly);
    connect(&calendar, &calendar_window::CalendarWindow::weeksSaved, this, &MainWindow::lookUpWeek);
    if (calendar.load())
        calendar.exec();
}

void MainWindow::onDateChanged() {
    m_lateList->setEnabled(true);
    m_presentList->setEnabled(true);
    m_recordButton->setEnabled(!m_readOnly);
    m_clearButton->setEnabled(!m_readOnly);
    showCivilDay();
    lookUpWeek();
    // The lists are made anew: no entry is current, or, while a search
    // hides entries, the first shown one.
    splitRoster();
    m_typeCombo->setCurrentIndex(0);
    m_excuseCombo->setCurrentIndex(0);
    m_minutesField->setText(QStringLiteral("00"));
    m_hoursField->setText(QStringLiteral("00"));
    // An arrival beside a duration of nothing would say otherwise.
    m_arrivalField->clear();
}

void MainWindow::selectWholeText(QLineEdit* field) {
    field->setCursorPosition(0);
    field->selectAll();
    // A mouse click that gave the focus would place the caret after this;
    // select again once the click is done.
    QTimer::singleShot(0, field, [field] { field->selectAll(); });
}

bool MainWindow::checkDateRanges() {
    const auto errors = dateRangeErrors(m_dayField->text(), m_monthField->text(), m_yearField->text());
    if (errors.empty())
        return true;
    for (const DateFieldError& error : errors)
        showError(error.message);
    const DateField first = errors.front().field;
    QLineEdit* failing = first == DateField::Day     ? m_dayField
                         : first == DateField::Month ? m_monthField
                                                     : m_yearField;
    failing->setCursorPosition(0);
    failing->selectAll();
    return false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_arrivalField && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The field finishes its editing on Enter; then the clerk goes on.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            m_arrivalByEnter = true;
    }
    if ((watched == m_presentSearch || watched == m_lateSearch) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            static_cast<QLineEdit*>(watched)->clear();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            checkTheOneShownEntry(watched == m_presentSearch ? m_presentList : m_lateList);
            return true;
        }
    }
    const auto fields = textFields();
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || std::find(fields.begin(), fields.end(), field) == fields.end())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        selectWholeText(field);
    } else if (event->type() == QEvent::FocusOut && !m_refocusing) {
        // Only a real move of focus inside the window is checked, not a
        // message box or another window taking it.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason ||
            reason == Qt::OtherFocusReason) {
            if (!checkDateRanges()) {
                // Keep the focus in the field being left.
                m_refocusing = true;
                QTimer::singleShot(0, field, [this, field] {
                    field->setFocus(Qt::OtherFocusReason);
                    m_refocusing = false;
                });
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool MainWindow::onArrivalTyped() {
    const QString typed = m_arrivalField->text().trimmed();
    if (typed.isEmpty())
        return false;
    const auto arrival = dates::parseClockTime(typed);
    if (!arrival) {
        showError(QStringLiteral("اكتب وقت الوصول بالساعة والدقيقة، مثل 7:25"));
        return false;
    }
    const auto late = dates::lateMinutes(platform::readStartTime(m_env.settingsFile), *arrival);
    if (const auto* message = std::get_if<QString>(&late)) {
        showError(*message);
        return false;
    }
    const int minutes = std::get<int>(late);
    m_hoursField->setText(QString::number(minutes / 60));
    m_minutesField->setText(QString::number(minutes % 60));
    return true;
}

void MainWindow::askStartTime() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("وقت بداية الدوام"));
    dialog.setLayoutDirection(Qt::RightToLeft);
    auto* form = new QFormLayout(&dialog);
    auto* time = new QTimeEdit(platform::readStartTime(m_env.settingsFile), &dialog);
    time->setObjectName(QStringLiteral("startTime"));
    // A time reads left to right, hours first, also in this window: in a
    // right-to-left field 07:00 showed as 00:07.
    time->setLayoutDirection(Qt::LeftToRight);
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    form->addRow(QStringLiteral("يبدأ الدوام في"), time);
    platform::addSaveAndCancel(dialog, form);
    if (dialog.exec() == QDialog::Accepted && !platform::writeStartTime(m_env.settingsFile, time->time()))
        showError(QStringLiteral("تعذر حفظ الإعدادات في %1").arg(m_env.settingsFile));
}

void MainWindow::checkTheOneShownEntry(platform::SortedList* list) {
    // Enter after a search that found exactly one student: that student is
    // checked, and the clerk goes on to what comes next for the list (the
    // lateness details, or the button that returns late students).
    const std::vector<int> shown = list->shownRows();
    if (shown.size() != 1)
        return;
    list->setCurrentRow(shown.front());
    list->item(shown.front())->setCheckState(Qt::Checked);
    if (list == m_presentList)
        m_typeCombo->setFocus(Qt::TabFocusReason);
    else
        m_clearButton->setFocus(Qt::TabFocusReason);
}

void MainWindow::onPresentListClicked() {
    restoreOwnEntry();
    if (m_presentList->count() > 0)
        m_recordButton->setEnabled(!m_readOnly && m_presentList->anyChecked());
}

void MainWindow::onLateListClicked() {
    if (m_lateList->count() > 0)
        m_clearButton->setEnabled(!m_readOnly && m_lateList->anyChecked());
    keepOwnEntry();
    const QScopedValueRollback filling(m_fillingPanel, true);
    m_minutesField->setText(QStringLiteral("00"));
    m_hoursField->setText(QStringLiteral("00"));
    m_arrivalField->clear();
    showLateDetails();
}

void MainWindow::keepOwnEntry() {
    if (m_ownEntry)
        return;
    m_ownEntry =
        OwnEntry{m_typeCombo->currentIndex(), m_excuseCombo->currentIndex(), m_reasonCombo->currentText(),
                 m_hoursField->text(),        m_minutesField->text(),        m_arrivalField->text()};
}

void MainWindow::restoreOwnEntry() {
    if (!m_ownEntry)
        return;
    const OwnEntry own = *std::exchange(m_ownEntry, std::nullopt);
    const QScopedValueRollback filling(m_fillingPanel, true);
    m_typeCombo->setCurrentIndex(own.typeIndex);
    m_excuseCombo->setCurrentIndex(own.excuseIndex);
    m_reasonCombo->setEditText(own.reason);
    m_hoursField->setText(own.hours);
    m_minutesField->setText(own.minutes);
    m_arrivalField->setText(own.arrival);
    m_lateDetailsKey = -1;
}

void MainWindow::takeShownDetailsAsEntry() {
    if (!m_fillingPanel)
        m_ownEntry.reset();
}

void MainWindow::showLateDetails() {
    // Every step may fail on its own; what cannot be shown stays as it was.
    const int row = m_lateList->currentRow();
    m_lateDetailsKey = m_lateList->keyAt(row);
    if (row < 0)
        return;
    const int position = m_lateList->keyAt(row);
    if (position < 0 || position >= m_roster.numbers.size())
        return;
    std::optional<lateness::SchoolSession::DayRow> rs;
    try {
        rs = school().rowOn(
            m_roster.numbers[position],
            lateness::dateOfFields(m_yearField->text(), m_monthField->text(), m_dayField->text()));
        if (!rs)
            return;
    } catch (const lateness::SchoolError&) {
        return;
    }
    auto readIndex = [](const std::optional<double>& d) -> std::optional<int> {
        if (!d || std::fabs(*d) > 1e9)
            return std::nullopt;
        return static_cast<int>(std::nearbyint(*d));
    };
    auto selectIn = [](QComboBox* box, std::optional<int> index) {
        if (index && *index >= -1 && *index < box->count())
            box->setCurrentIndex(*index);
    };
    selectIn(m_typeCombo, readIndex(rs->lateType));
    selectIn(m_excuseCombo, readIndex(rs->excuse));
    if (rs->reason && !rs->reason->isEmpty())
        m_reasonCombo->setEditText(*rs->reason);
    try {
        if (const auto minutes = dates::storedDurationMinutes(rs->duration)) {
            m_hoursField->setText(QString::number(*minutes / 60));
            m_minutesField->setText(QString::number(*minutes % 60));
            // The arrival the stored duration stands for, so the two agree.
            const QTime arrival = platform::readStartTime(m_env.settingsFile).addSecs(qint64(*minutes) * 60);
            if (*minutes < 24 * 60)
                m_arrivalField->setText(
                    QStringLiteral("%1:%2").arg(arrival.hour()).arg(arrival.minute(), 2, 10, QChar(u'0')));
        }
    } catch (const lateness::SchoolError&) {
    }
}

} // namespace tardel::main_screen
