/*
 * Turns cell values into the text shown to readers: an unset or null value gives an empty string,
 * and the foot's figures go through the same cellText as the table's cells.
 */
#include "sheet.h"

#include "dates/duration.h"

namespace tardel::output {

QString cellText(const Column& column, const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    switch (column.kind) {
    case CellKind::Duration:
        return dates::hoursMinutesText(value.toLongLong());
    case CellKind::Number:
        // Fifteen significant digits: 3.0 reads "3", and 0.1 + 0.2 reads "0.3".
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
