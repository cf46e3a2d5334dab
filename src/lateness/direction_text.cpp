/*
 * Drops the direction control characters from a copy of the text, so the caller's own string stays
 * unchanged.
 */
#include "direction_text.h"

namespace tardel::lateness {

bool isDirectionControl(char16_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

QString withoutDirectionControls(QString value) {
    value.removeIf([](QChar c) { return isDirectionControl(c.unicode()); });
    return value;
}

} // namespace tardel::lateness
