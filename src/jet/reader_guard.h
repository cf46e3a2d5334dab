#pragma once

#include <QString>

namespace tardel::jet {

// mdbtools' library trusts the file: a damaged genuine file can make it
// read out of bounds and crash, or walk its pages for ever. Before the
// program reads such a file itself, a child process reads it whole with its
// error output discarded and a time limit (alarm) of its own; a child that
// dies by a signal or runs out of time throws ReadError here, naming the
// file. A child that ends normally, failed or not, lets the caller go on:
// the same read in this process then fails the same way with its own
// sentence. On systems without fork the check does nothing.
void checkReadableApart(const QString& path, unsigned timeLimitSeconds = 600);

} // namespace tardel::jet
