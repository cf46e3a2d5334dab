#pragma once

#include "documents/student_record_sheet.h"

// The document the report window prints and exports (src/documents/), under
// the name its handlers use.
namespace tardel::report {

using documents::studentRecordSheet;

} // namespace tardel::report
