#pragma once

#include <cmath>

// The report window's grid: the height of a row and how many are wholly in
// sight, shared by the window and its grid's own file.
namespace tardel::report::grid {

constexpr int kRowHeightTwips = 255;
// Rows wholly in sight in the grid box.
constexpr int kFullRowsInSight = 4095 / kRowHeightTwips;

inline int floorDiv(int a, int b) {
    return static_cast<int>(std::floor(double(a) / b));
}

} // namespace tardel::report::grid
