#pragma once

#include "server_copy.h"

#include <QString>
#include <functional>
#include <vector>

// Copying a data folder (genuine files or stand-ins, told apart by their
// headers) into a new folder of stand-in files with the same file names,
// tables and fields, which the program then works in.
namespace tardel::copy {

// newDir must not exist or be an empty folder; its parent must exist. The
// files are written into a hidden folder beside it, counted and
// checksummed against the source when read back, and only then moved into
// place: on any failure newDir holds nothing (and is left as it was found).
// Throws CopyError in Arabic.
std::vector<CopiedTable> copyToStandInFolder(const QString& dataDir, const QString& newDir,
                                             const std::function<void(const QString&)>& progress);

} // namespace tardel::copy
