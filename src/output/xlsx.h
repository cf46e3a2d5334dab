#pragma once

#include "sheet.h"

namespace tardel::output {

// The sheet as an Excel workbook (through libxlsxwriter): one worksheet,
// right to left; the title and header lines on top, then the table with a
// bold header row that stays in view (frozen), numbers stored as numbers and
// durations as times shown h:mm; the foot's figures below, label beside
// value. Written atomically; throws OutputError.
void writeXlsx(const Sheet& sheet, const QString& path);

} // namespace tardel::output
