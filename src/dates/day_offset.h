#pragma once

#include "hijri_calendar.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace tardel::dates {

// The saved day offset: date.txt holds the index (0 to 4) of the chosen
// shift (index k shifts today by k - 2 days).
inline const QString kOffsetFileName = QStringLiteral("date.txt");
inline constexpr int kNoShiftIndex = 2;

// The offset list's items, index k standing for a shift of k - 2 days: "-2",
// "-1", "0", "+1", "+2", each sign led by a left-to-right mark so it shows
// before its digit in a right-to-left list (only the index is stored).
QStringList offsetItems();

// Index from the file's bytes: the first field of the first line, blanks
// around it ignored, its leading decimal number (an exponent included)
// rounded to an integer (halves to even). Content that is empty, does not
// begin with a decimal number (a base prefix such as "0x" included), or
// rounds outside 0..4 gives no index.
std::optional<int> parseOffsetIndex(const QByteArray& content);

// The file's bytes for an index: blank, digit, blank, CR, LF.
QByteArray offsetFileContent(int index);

// Today shifted by the offset of index (k - 2 days), as a Hijri date. An
// index of -1 (nothing chosen) means no shift.
HijriDate shiftedToday(const QDate& today, int index);

// Reads the index from the file in folder; a missing, unreadable or
// unusable file gives kNoShiftIndex.
int readOffsetIndex(const QString& folder);

// Rewrites the file whole. Returns false when it cannot be written; the
// program goes on without it.
bool writeOffsetIndex(const QString& folder, int index);

} // namespace tardel::dates
