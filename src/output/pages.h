#pragma once

#include "sheet.h"

#include <QDate>

class QPagedPaintDevice;

namespace tardel::output {

// When a list was printed: the Hijri and the Gregorian date, as the page
// header shows them.
struct PrintStamp {
    QString hijri;     // "1448/7/7"
    QString gregorian; // "2026/12/16"
};
PrintStamp stampFor(const QDate& today);

// Lays the sheet out on A4 pages, right to left, every text drawn by Qt's
// text engine (shaped, wrapped inside its cell): a header with the school's
// name and the print date on every page, the table's header row repeated on
// every page the table runs on, rows kept whole, and "صفحة 1 من 3" at the
// foot. The layout is one pass over the rows, so long lists stay fast. An empty list prints one page that
// says so. Paints on device (a PDF writer or a printer); returns the page count.
int paintPages(const Sheet& sheet, QPagedPaintDevice& device, const PrintStamp& stamp);

// Several sheets in one document, each starting on a new page and numbered
// on its own ("صفحة 1 من 1" on every one-page letter). Returns the page count.
int paintPages(const std::vector<Sheet>& sheets, QPagedPaintDevice& device, const PrintStamp& stamp);

// paintPages into a PDF file, written atomically; throws OutputError.
// Returns the page count.
int writePdf(const Sheet& sheet, const QString& path, const PrintStamp& stamp);
int writePdf(const std::vector<Sheet>& sheets, const QString& path, const PrintStamp& stamp);

} // namespace tardel::output
