/*
 * Turns the entry panel's texts and list indexes into a record to store, and words the counters,
 * messages and questions around a recording. Nothing is kept between calls, and a refusal comes
 * back as a value, so the caller decides how to show it. civilDayOf gives the Gregorian day that
 * unusualRecordingDayQuestion compares with today and words through civilDayText.
 */
#include "rules.h"

#include "dates/day_offset.h"
#include "dates/duration.h"
#include "dates/hijri_calendar.h"
#include "lateness/numbers.h"

#include <array>

namespace tardel::main_screen {

// The share is late out of both lists together: 27 present and 3 late pass 3 and 30 to
// percentText. Two empty lists pass it a total of 0.
CounterTexts counterTexts(int present, int late) {
    const int total = present + late;
    return {QString::number(total), QString::number(present), QString::number(late),
            percentText(late, total)};
}

std::variant<lateness::LatenessEntry, QString> latenessEntryOf(const PanelValues& panel) {
    // A row without a complete date in range would be invisible on every
    // daily screen.
    if (const auto error = recordingDateError(panel.day, panel.month, panel.year))
        return *error;
    const int hours = static_cast<int>(lateness::leadingNumber(panel.hours));
    const int minutes = static_cast<int>(lateness::leadingNumber(panel.minutes));
    const auto total = dates::durationMinutes(hours, minutes);
    if (!total)
        return QStringLiteral("لم يُسجَّل شيء: مدة التأخر يجب أن تكون أقل من 24 ساعة.");
    // Built only after date and duration have passed, so a caller holding an entry needs no
    // further check of either.
    lateness::LatenessEntry entry;
    entry.date = lateness::dateOfFields(panel.year, panel.month, panel.day);
    entry.excuse = panel.excuseIndex;
    entry.lateType = panel.typeIndex;
    // Terms count from 1 while the list counts from 0, so index 0 is stored as term 1. With
    // nothing chosen (-1) the entry keeps its default term.
    if (panel.termIndex >= 0)
        entry.term = panel.termIndex + 1;
    if (panel.weekIndex >= 1) // 0 is "-", no week
        entry.weekNo = panel.weekIndex;
    entry.reason = panel.reason;
    entry.duration = dates::durationFieldText(*total);
    return entry;
}

QString alreadyLateMessage(const QStringList& names, bool othersRecorded) {
    return QStringLiteral(
               "سُجِّل تأخر هؤلاء في هذا التاريخ من قبل (ربما في برنامج آخر)، فلم يُسجَّل لهم تأخر ثانٍ:\n") +
           names.join(u'\n') + (othersRecorded ? QStringLiteral("\nسُجِّل تأخر الباقين.") : QString()) +
           QStringLiteral("\nتعرض القائمتان الآن ما هو محفوظ.");
}

std::optional<QDate> civilDayOf(const QString& year, const QString& month, const QString& day,
                                int offsetIndex) {
    if (year.isEmpty() || month.isEmpty() || day.isEmpty())
        return std::nullopt;
    const auto shown = dates::HijriCalendar::fromTexts(year, month, day);
    if (!shown)
        return std::nullopt;
    // An index below 0 means no offset is chosen and counts as no shift. Index 3 is a shift of +1:
    // the fields show one day ahead, so one day is subtracted.
    const int shift = offsetIndex < 0 ? 0 : offsetIndex - dates::kNoShiftIndex;
    return shown->addDays(-shift);
}

QString civilDayText(const QDate& day) {
    // Monday first, as QDate::dayOfWeek counts.
    static const std::array<QString, 7> weekdays = {QStringLiteral("الاثنين"),  QStringLiteral("الثلاثاء"),
                                                    QStringLiteral("الأربعاء"), QStringLiteral("الخميس"),
                                                    QStringLiteral("الجمعة"),   QStringLiteral("السبت"),
                                                    QStringLiteral("الأحد")};
    // The day must be valid: dayOfWeek then runs from 1 to 7, and Friday, 5, picks element 4.
    return QStringLiteral("%1 %2/%3/%4م")
        .arg(weekdays[day.dayOfWeek() - 1])
        .arg(day.day())
        .arg(day.month())
        .arg(day.year());
}

std::optional<QString> unusualRecordingDayQuestion(const QDate& day, const QDate& today) {
    // Today itself does not count as later, so a school day up to today raises no question.
    const bool later = day > today;
    const bool weekend = day.dayOfWeek() == Qt::Friday || day.dayOfWeek() == Qt::Saturday;
    if (!later && !weekend)
        return std::nullopt;
    const QString why = later && weekend ? QStringLiteral("وهو بعد اليوم ويوم عطلة")
                        : later          ? QStringLiteral("وهو بعد اليوم")
                                         : QStringLiteral("وهو يوم عطلة");
    return QStringLiteral("التاريخ المدخل يوافق %1، %2.\nهل تريد تسجيل التأخر بهذا التاريخ؟")
        .arg(civilDayText(day), why);
}

} // namespace tardel::main_screen
