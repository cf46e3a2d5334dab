#pragma once

#include <QString>

namespace tardel::jet {

// What a path holds, told from the file system and the first bytes of the
// file, never from its name: the school system's files are all called
// ".mdb", whether genuine or our SQLite stand-ins.
enum class FileKind {
    Missing,  // nothing at the path
    NotAFile, // a folder, a FIFO, a device: never opened, so nothing blocks
    Empty,    // a regular file of no bytes
    Jet3,     // "Standard Jet DB", version 0 (2 KiB pages, text in a code page)
    Jet4,     // "Standard Jet DB", version 1 (4 KiB pages, UCS-2 text)
    Ace,      // "Standard ACE DB" (4 KiB pages)
    StandIn,  // "SQLite format 3"
    Unknown,  // a regular file with any other start
};

FileKind fileKindOf(const QString& path);

bool isGenuine(FileKind kind);

// The size of a page in a genuine file of this kind (0 for any other kind).
int pageSizeOf(FileKind kind);

// The Arabic sentence for a path that holds no database we can read
// (Missing, NotAFile, Empty, Unknown); empty for a readable kind.
QString refusalFor(FileKind kind, const QString& path);

} // namespace tardel::jet
