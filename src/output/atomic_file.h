#pragma once

#include <QString>
#include <functional>

namespace tardel::output {

// Writes a file so that the name holds either the old file or the whole new
// one, never half of it: write names a temporary file in the same folder,
// which is renamed over the target when write returns. Any failure removes
// the temporary file and throws OutputError with an Arabic message.
void writeAtomically(const QString& target, const std::function<void(const QString& temporaryPath)>& write);

// The Arabic message for a file that could not be written.
QString cannotWriteMessage(const QString& target, const QString& detail);

} // namespace tardel::output
