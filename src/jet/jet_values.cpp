#include "jet_values.h"

#include <QTimeZone>
#include <cmath>

namespace tardel::jet {

QDateTime dateTimeFromSerial(double serial) {
    // 100-01-01 and 9999-12-31 are the engine's own limits.
    if (!std::isfinite(serial) || serial < -657434.0 || serial >= 2958466.0)
        return QDateTime();
    const double days = std::trunc(serial);
    qint64 ms = std::llround(std::fabs(serial - days) * 86400000.0);
    qint64 whole = static_cast<qint64>(days);
    if (ms >= 86400000) { // rounding reached the next day
        ms -= 86400000;
        whole += 1; // the next calendar day, whichever side of day zero
    }
    const QDate date = QDate(1899, 12, 30).addDays(whole);
    if (!date.isValid() || date.year() > 9999)
        return QDateTime();
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

int textCodePage(int headerCodePage, int languageId) {
    switch (headerCodePage) {
    case 874:
    case 932:
    case 936:
    case 949:
    case 950:
    case 1250:
    case 1251:
    case 1252:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258:
        return headerCodePage;
    default:
        break;
    }
    // The primary language is the low ten bits of the LCID; 0x01 is Arabic.
    if ((languageId & 0x3ff) == 0x01)
        return 1256;
    return 1252;
}

QByteArray codePageName(int codePage) {
    return QByteArrayLiteral("CP") + QByteArray::number(codePage);
}

} // namespace tardel::jet
