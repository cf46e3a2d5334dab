#pragma once

#include "sheet.h"

#include <QByteArray>

namespace tardel::output {

// The sheet as CSV: UTF-8 with a byte-order mark (spreadsheet programs then
// read the Arabic), CRLF line ends, fields quoted as RFC 4180 says. A text
// cell that begins with = + - @ (or a tab or carriage return) gets a leading
// apostrophe, so that no spreadsheet runs it as a formula. The title and
// header lines come first, one field each, then the table, then the foot.
QByteArray csvBytes(const Sheet& sheet);

// Writes csvBytes to path (atomically); throws OutputError.
void writeCsv(const Sheet& sheet, const QString& path);

} // namespace tardel::output
