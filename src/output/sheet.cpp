#include "sheet.h"

namespace tardel::output {

QString hoursMinutes(qint64 minutes) {
    const bool negative = minutes < 0;
    const qint64 m = negative ? -minutes : minutes;
    return (negative ? QStringLiteral("-") : QString()) + QString::number(m / 60) + u':' +
           QStringLiteral("%1").arg(m % 60, 2, 10, QChar(u'0'));
}

QString cellText(const Column& column, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (column.kind) {
    case CellKind::Duration:
        return hoursMinutes(value.toLongLong());
    case CellKind::Number:
        if (value.typeId() == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', 15);
        return value.toString();
    case CellKind::Text:
        break;
    }
    return value.toString();
}

QString footerText(const FooterItem& item) {
    return item.label + QStringLiteral(": ") + cellText(Column{QString(), item.kind}, item.value);
}

} // namespace tardel::output
