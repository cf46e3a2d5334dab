#pragma once

#include "data/numeric_text.h"

// Numbers in the clerk's texts as the school system reads them: the leading
// number of a field, plain decimal text, Arabic-Indic digits made ASCII.
namespace tardel::lateness {

using data::asciiDigits;
using data::leadingNumber;
using data::numericText;
using data::plainDecimal;

} // namespace tardel::lateness
