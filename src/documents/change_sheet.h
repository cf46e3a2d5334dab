#pragma once

#include "lateness/row_history.h"
#include "output/sheet.h"

namespace tardel::documents {

// The writes of a period as a list to print or export, one line per write,
// oldest first: time, who, where, the student, the row's date and what the
// write did. The window and "tardel export changes" both print this one.
output::Sheet changesSheet(const QString& schoolName, const lateness::ChangeReport& report);

// The cells of one line, in the order of the sheet's columns.
QStringList changeCells(const lateness::ChangeLine& line);

} // namespace tardel::documents
