#pragma once

#include <QDate>
#include <QString>
#include <optional>

// The first start on a machine: what a data folder holds before the program
// opens it, and the folders the program makes of its own when the clerk
// asks for the demo school or for a copy of the administration system's
// genuine files. Nothing here ever writes into a folder that holds anything.
namespace tardel::school_setup {

enum class FolderContents {
    NothingYet,    // no folder, or a folder without any school file
    StandInSchool, // ZIZ3.mdb in the program's own form
    GenuineSchool, // ZIZ3.mdb written by the administration system itself
    Broken,        // some school files, or a ZIZ3.mdb that is no database
};

// Told from the files' names and ZIZ3.mdb's first bytes, never by opening
// a database: a folder that is "nothing yet" leads to the start window, a
// broken one to the messages every start has always given.
FolderContents folderContents(const QString& dataDir);

// Where the program keeps folders it makes itself (the user's data
// folder, e.g. ~/.local/share/tardel).
QString ownFoldersPlace();
// The demo school's folder there.
QString demoFolder();
// A folder under ownFoldersPlace() named after stem that does not exist
// yet: stem, stem-2, stem-3 …
QString freeOwnFolder(const QString& stem);

// Makes the demo school (two schools of 300 invented students with a
// school year of lateness up to today) in folder. A folder that already
// holds the demo is left as it is; one holding anything else is refused.
// The files are made in a hidden folder beside it and moved into place
// whole. Throws SetupError.
void makeDemoSchool(const QString& folder, const QDate& today);

// Why the program cannot work on the office's server at that address, as
// the address rules or the server say it, or nothing: the address is read,
// the server answers, and its shared school list (MAR1) is there.
std::optional<QString> serverProblem(const QString& address);

// Copies the school in the administration system's genuine files of
// fromDir into newDir (a folder not there yet), read only and checked
// table by table, as tardel-copy --from … --to-dir does. Throws SetupError;
// on any failure newDir is not made.
void copyGenuineSchool(const QString& fromDir, const QString& newDir);

} // namespace tardel::school_setup
