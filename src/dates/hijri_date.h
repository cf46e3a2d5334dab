#pragma once

namespace tardel::dates {

// A Hijri date as the clerk types and the school files store it: the three
// numbers of date1_y, date1_m and date1_d. Nothing checks it against the
// calendar; a part of 0 matches no stored row.
struct HijriDate {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const HijriDate&, const HijriDate&) = default;
};

} // namespace tardel::dates
