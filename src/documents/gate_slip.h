#pragma once

#include <QString>

class QPagedPaintDevice;

namespace tardel::documents {

// What a gate slip says: the student takes it to the class as proof of the
// recorded lateness.
struct SlipContent {
    QString school, name, date, time;
    int minutesLate = 0;
};

// The slip's page: 80 mm wide, as a receipt printer's paper.
inline constexpr double kSlipWidthMm = 80.0;
inline constexpr double kSlipHeightMm = 60.0;

// Paints one slip on the device, setting its page to the slip's size.
void paintSlip(QPagedPaintDevice& device, const SlipContent& slip);

} // namespace tardel::documents
