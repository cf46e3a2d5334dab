#pragma once

#include <QString>

namespace tardel::lateness {

// Whether a character sets the direction of the text around it: the marks
// (LRM, RLM, ALM), the embeddings and overrides (LRE, RLE, LRO, RLO, PDF)
// and the isolates (LRI, RLI, FSI, PDI).
bool isDirectionControl(char16_t c);

// A stored value as it goes into a sentence or a line beside other text (a
// letter, a heading, a gate message, a slip, a tooltip, a file name):
// without the direction controls it holds. Left in, an override at the end
// of a section name reaches past the value and turns around what follows
// it, such as the student number on the letter. Every other character is
// kept, so a value without them comes back as it was.
QString withoutDirectionControls(QString value);

} // namespace tardel::lateness
