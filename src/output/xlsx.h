#pragma once

#include "sheet.h"

namespace tardel::output {

// The sheet as an Excel workbook (through libxlsxwriter): one worksheet,
// right to left; the title and header lines on top, then the table with a
// bold header row that stays in view (frozen), numbers stored as numbers and
// durations as times shown h:mm; the foot's figures below, label beside
// value. A text longer than a cell can hold is cut (cellFitted); the rest
// of its row is written as usual. Written atomically; throws OutputError.
// A workbook cell holds at most 32,767 characters.
inline constexpr qsizetype kCellTextLimit = 32767;

// The text as a cell holds it: a longer text is cut to the limit, its last
// character "…" to show that it was cut.
QString cellFitted(const QString& text);

void writeXlsx(const Sheet& sheet, const QString& path);

} // namespace tardel::output
