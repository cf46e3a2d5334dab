#pragma once

#include <QString>
#include <functional>
#include <optional>

class QIODevice;

namespace tardel::output {

// Why a name must not be written over, or nothing when it may: a list is
// written only over a regular file that its mode bits let be written (also
// for root), or under a new name. A folder, a device, a FIFO or a socket is
// refused, and so is a file of the school system's data folder (its .mdb
// databases), when dataDir names a local folder.
std::optional<QString> refusedTargetMessage(const QString& target, const QString& dataDir = QString());

// Writes a file so that the name holds either the old file or the whole new
// one, never half of it. write fills a temporary file in the same folder
// (a short name, so that a long target name still leaves room for it)
// through a device that keeps the first write error; the data is flushed
// and synced to the disk, and only then renamed over the target. A new file
// gets the process's umask, a replaced file keeps its mode. The folder is
// held open from the start: the temporary file is made, renamed and removed
// through it, and a folder moved or renamed during the write is told in
// Arabic, with nothing saved and nothing left behind. Any failure (a full
// disk, a refused target) removes the temporary file and throws OutputError
// with an Arabic message.
void writeAtomically(const QString& target, const std::function<void(QIODevice& file)>& write);

// The same for a library that opens the file by name itself (the workbook
// writer): write names the temporary file (through the open folder, so the
// name holds if the folder moves); it throws OutputError (with the system's
// error number when it knows it) when the library fails.
void writeAtomicallyByPath(const QString& target,
                           const std::function<void(const QString& temporaryPath)>& write);

// The Arabic message for a file that could not be written; systemError is
// the errno of the failure, when known (ENOSPC: "the disk is full").
QString cannotWriteMessage(const QString& target, const QString& detail, int systemError = 0);

// For tests: the device writeAtomically hands out fails with ENOSPC once
// this many bytes have reached the disk, as a full disk does; nothing (the
// default) turns it off.
void failWritesAfterForTesting(std::optional<qint64> bytes);

} // namespace tardel::output
