/*
 * Paints a gate slip as centred lines of right-to-left text at fixed places, measured in
 * millimetres from the page's top.
 */
#include "gate_slip.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>

namespace tardel::documents {

void paintSlip(QPagedPaintDevice& device, const SlipContent& slip) {
    // The page has no margins of its own; the text keeps 4 mm clear at each side. The size is set
    // before the painter starts on the device.
    device.setPageLayout(QPageLayout(QPageSize(QSizeF(kSlipWidthMm, kSlipHeightMm), QPageSize::Millimeter),
                                     QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
    // Device units per millimetre: 10 at 254 dpi.
    const double perMm = device.logicalDpiX() / 25.4;
    QPainter painter(&device);
    painter.setLayoutDirection(Qt::RightToLeft);
    QTextOption centred(Qt::AlignHCenter | Qt::AlignVCenter);
    centred.setTextDirection(Qt::RightToLeft);
    centred.setWrapMode(QTextOption::WordWrap);
    // Top and height are in millimetres, the font size in points. Long text wraps within its box,
    // so a larger font or a longer text needs a taller box and lower tops for those after it.
    const auto line = [&](double top, double height, double points, bool bold, const QString& text) {
        QFont font;
        font.setFamilies({QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")});
        font.setPointSizeF(points);
        font.setBold(bold);
        painter.setFont(font);
        painter.drawText(QRectF(4 * perMm, top * perMm, (kSlipWidthMm - 8) * perMm, height * perMm), text,
                         centred);
    };
    line(3, 8, 10, true, slip.school);
    line(12, 10, 13, true, slip.name);
    line(23, 7, 10, false, QStringLiteral("التاريخ: %1").arg(slip.date));
    line(30, 7, 10, false, QStringLiteral("وقت الوصول: %1").arg(slip.time));
    line(37, 9, 13, true, QStringLiteral("متأخر %1 دقيقة").arg(slip.minutesLate));
    line(48, 7, 8, false, QStringLiteral("سُجِّل عند بوابة الصباح"));
}

} // namespace tardel::documents
