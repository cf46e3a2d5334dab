#pragma once

#include "documents/late_list_sheet.h"
#include "documents/student_cards.h"

// The documents the main window prints and writes (src/documents/), under
// the names its handlers use.
namespace tardel::main_screen {

using documents::LateListRequest;
using documents::lateListSheet;
namespace cards = documents;

} // namespace tardel::main_screen
