#pragma once

#include "lateness/students.h"

#include <QString>
#include <vector>

class QPagedPaintDevice;

namespace tardel::documents {

// A card is the size of a bank card; ten of them fill an A4 page, two
// across and five down, with cut marks in the margins.
inline constexpr double kCardWidthMm = 85.6;
inline constexpr double kCardHeightMm = 54.0;
inline constexpr int kCardsAcross = 2;
inline constexpr int kCardsDown = 5;
inline constexpr int kCardsPerPage = kCardsAcross * kCardsDown;

// Paints the cards on an A4 device without margins, a page per ten
// students: the school's name, the full name, grade and section, and the
// number as text, as a Code 128 barcode and as a QR code (each barcode
// holds the number exactly as stored). The barcodes are drawn as vector
// shapes. Throws output::OutputError when a number cannot be put into a
// barcode. Returns the number of pages.
int paintCards(QPagedPaintDevice& device, const QString& schoolName,
               const std::vector<lateness::Student>& students);

// Writes them to a PDF file, atomically (output/atomic_file.h); throws
// output::OutputError.
int writeCardsPdf(const QString& path, const QString& schoolName,
                  const std::vector<lateness::Student>& students);

} // namespace tardel::documents
