#pragma once

#include "sheet.h"

#include <QDate>
#include <QFont>
#include <functional>

class QPagedPaintDevice;
class QPaintDevice;

namespace tardel::output {

// The font every printed page uses (Arabic first), at a size in points.
QFont pageFont(double points, bool bold = false);

// When a list was printed: the Hijri and the Gregorian date, as the page
// header shows them.
struct PrintStamp {
    QString hijri;     // "1448/7/7"
    QString gregorian; // "2026/12/16"
};
PrintStamp stampFor(const QDate& today);

// Lays the sheet out on A4 pages, right to left, every text drawn by Qt's
// text engine (shaped, wrapped inside its cell; a word wider than its cell
// is broken inside it, and a cell taller than a third of the page is cut
// there with "…", so every column of every row is printed whatever the
// data): a header with the school's
// name and the print date on every page, the table's header row repeated on
// every page the table runs on, rows kept whole, and "صفحة 1 من 3" at the
// foot, the totals kept on the page of the table's last row; a sheet
// marked landscape turns the pages. The layout is one pass over the rows, so long lists stay fast. An empty
// list prints one page that says so. Paints on device (a PDF writer or a printer); returns the page count.
int paintPages(const Sheet& sheet, QPagedPaintDevice& device, const PrintStamp& stamp);

// The width of each of the sheet's columns on a page width units wide
// (device units): its share of the width, but never less than the widest
// word of its heading and cells (a date, a number) up to an even split of
// the page or its share, whichever is wider. A longer word is broken
// inside its cell; the columns always fit on the page together.
std::vector<double> columnWidths(const Sheet& sheet, QPaintDevice& device, double width);

// Several sheets in one document, each starting on a new page and numbered
// on its own ("صفحة 1 من 1" on every one-page letter). Returns the page count.
int paintPages(const std::vector<Sheet>& sheets, QPagedPaintDevice& device, const PrintStamp& stamp);

// Sheets made one at a time as they are painted, so that a long run of
// letters is never held whole. sheetAt is asked for 0, 1, 2 ... in order;
// progress, when given, hears how many sheets are done after each one and
// stops the run by answering false (OutputError::cancelled()). The pages
// take one orientation, landscape when the run says so.
struct SheetRun {
    int count = 0;
    std::function<Sheet(int index)> sheetAt;
    std::function<bool(int done)> progress;
    bool landscape = false; // every page turned
    // Optional, for sheets that take long to make from what was read: what
    // sheet i is made from, asked for in order on the calling thread as
    // sheetAt would be, and the making itself, which writePdf's painting
    // threads do. hasRows: the sheet has a table (its header row is filled).
    // sheetAt is asked for the first sheet only (the document's title).
    struct Makeable {
        std::function<Sheet()> make;
        bool hasRows = false;
    };
    std::function<Makeable(int index)> makeableAt = {};
};
int paintPages(const SheetRun& run, QPagedPaintDevice& device, const PrintStamp& stamp);

// paintPages into a PDF file, written atomically; throws OutputError (a
// cancelled run leaves the earlier file as it was). Returns the page count.
int writePdf(const Sheet& sheet, const QString& path, const PrintStamp& stamp);
int writePdf(const std::vector<Sheet>& sheets, const QString& path, const PrintStamp& stamp);
int writePdf(const SheetRun& run, const QString& path, const PrintStamp& stamp);

// How writePdf shares a long run among threads. Each thread paints a piece
// of the run (that many sheets one after another) into a PDF of its own,
// and the pieces are joined in order into the file: the pages are those a
// single writer paints, only their fonts are embedded once per piece.
// sheetAt and progress are still asked on the calling thread, in order;
// progress hears the sheets whose pages are in the file. threads 0: the
// machine's cores, up to 8; 1: one writer, as paintPages. sheetsPerPiece 0:
// chosen from the run's length.
struct PdfThreads {
    int threads = 0;
    int sheetsPerPiece = 0;
};
int writePdf(const SheetRun& run, const QString& path, const PrintStamp& stamp, const PdfThreads& threads);

} // namespace tardel::output
