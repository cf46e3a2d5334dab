/*
 * Converts between QDate and Hijri year, month and day through ICU, with the Julian day number as
 * the common ground. Both directions share one calendar object per thread, so each call clears it
 * before setting its own values. Texts from the date fields become numbers first and then take the
 * same path as toDate.
 */
#include "hijri_calendar.h"

#include <cmath>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace tardel::dates {

namespace {

// Julian day of 1970-01-01, ICU's epoch.
constexpr qint64 kEpochJulianDay = 2440588;
constexpr double kMillisPerDay = 86400000.0;

// One calendar per thread, in GMT so that a day never shifts with the local
// time zone. ICU objects stay inside this file.
icu::Calendar& calendar() {
    // Built on a thread's first use and kept until the thread ends. createInstance takes ownership
    // of the zone it is given, hence the clone of ICU's shared GMT object.
    thread_local std::unique_ptr<icu::Calendar> cal = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> c(icu::Calendar::createInstance(
            icu::TimeZone::getGMT()->clone(), icu::Locale("ar_SA@calendar=islamic-umalqura"), status));
        if (U_FAILURE(status) || !c)
            qFatal("The Umm al-Qura calendar is not available in this ICU build");
        // Lenient mode is what lets toDate carry an oversized day or month into the next unit
        // instead of failing.
        c->setLenient(true);
        return c;
    }();
    return *cal;
}

} // namespace

HijriDate HijriCalendar::fromDate(const QDate& date) {
    icu::Calendar& cal = calendar();
    UErrorCode status = U_ZERO_ERROR;
    cal.clear();
    cal.setTime(static_cast<double>(date.toJulianDay() - kEpochJulianDay) * kMillisPerDay, status);
    HijriDate h;
    h.year = cal.get(UCAL_EXTENDED_YEAR, status);
    // ICU counts months from 0; toDate takes the 1 off again.
    h.month = cal.get(UCAL_MONTH, status) + 1;
    h.day = cal.get(UCAL_DATE, status);
    // ICU calls pass an earlier failure along in status, so one check covers them all. A failed
    // conversion gives 0/0/0.
    if (U_FAILURE(status))
        return {};
    return h;
}

std::optional<QDate> HijriCalendar::toDate(int year, int month, int day) {
    // Only the year as given is checked, before any carrying: month 13 of 1600 passes and lands in
    // 1601.
    if (year < kMinYear || year > kMaxYear)
        return std::nullopt;
    icu::Calendar& cal = calendar();
    UErrorCode status = U_ZERO_ERROR;
    // Without this, the time of day and other fields left by the previous call would leak into the
    // new date.
    cal.clear();
    cal.set(UCAL_EXTENDED_YEAR, year);
    cal.set(UCAL_MONTH, month - 1);
    cal.set(UCAL_DATE, day);
    const UDate millis = cal.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Floor, not truncation, keeps an instant before 1970 on its own day: -0.5 days belongs to day
    // -1, not day 0.
    const qint64 days = static_cast<qint64>(std::floor(millis / kMillisPerDay));
    return QDate::fromJulianDay(days + kEpochJulianDay);
}

std::optional<QDate> HijriCalendar::fromTexts(const QString& year, const QString& month, const QString& day) {
    bool okY = false, okM = false, okD = false;
    const int y = year.trimmed().toInt(&okY);
    const int m = month.trimmed().toInt(&okM);
    const int d = day.trimmed().toInt(&okD);
    if (!okY || !okM || !okD)
        return std::nullopt;
    return toDate(y, m, d);
}

QString HijriCalendar::labelText(const HijriDate& date) {
    return QStringLiteral("%1/%2/%3").arg(date.year).arg(date.month).arg(date.day);
}

} // namespace tardel::dates
