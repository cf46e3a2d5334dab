#pragma once

#include "documents/gate_slip.h"

namespace tardel::gate {

// The gate window names the slip by its own name; the page is the documents
// library's.
using documents::SlipContent;

// Prints one slip on the system's default printer, without a dialog;
// false when there is no printer to print on.
bool printSlip(const SlipContent& slip);

} // namespace tardel::gate
