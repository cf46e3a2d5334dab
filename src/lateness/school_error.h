#pragma once

#include "data/db_error.h"

namespace tardel::lateness {

// What every read and write of a school throws: the engine's own message
// under an Arabic sentence, whether the school was busy, and whether a
// write's outcome is unknown (the connection broke while it was sent).
// The windows catch it at each event entry point.
using SchoolError = data::DbError;

} // namespace tardel::lateness
