#pragma once

#include "pages.h"
#include "sheet.h"

#include <optional>

namespace tardel::output {

enum class Format { Pdf, Xlsx, Csv };

// The format a file name asks for (.pdf, .xlsx, .csv), if any.
std::optional<Format> formatOfPath(const QString& path);
std::optional<Format> formatNamed(const QString& name); // "pdf", "xlsx", "csv"

// Writes the sheet to path in that format, atomically; throws OutputError.
void writeSheet(const Sheet& sheet, const QString& path, Format format, const PrintStamp& stamp);

} // namespace tardel::output
