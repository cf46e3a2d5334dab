#pragma once

#include "sheet.h"

#include <QChar>

namespace tardel::output {

// The sheet as an Excel workbook (through libxlsxwriter, in the workbooks
// module): one worksheet,
// right to left; the title and header lines on top, then the table with a
// bold header row that stays in view (frozen), numbers stored as numbers and
// durations as times shown h:mm; the foot's figures below, label beside
// value. A text longer than a cell can hold is cut (cellFitted); the rest
// of its row is written as usual. Written atomically; throws OutputError.
// A workbook cell holds at most 32,767 characters.
inline constexpr qsizetype kCellTextLimit = 32767;

// The text as a cell holds it: a longer text is cut to the limit, its last
// character "…" to show that it was cut. Inline: the workbooks module
// (src/workbooks) writes the cells with it.
inline QString cellFitted(const QString& text) {
    if (text.size() <= kCellTextLimit)
        return text;
    qsizetype cut = kCellTextLimit - 1;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

void writeXlsx(const Sheet& sheet, const QString& path);

} // namespace tardel::output
