#pragma once

#include <QString>
#include <optional>

// Which school a command, or a window opened on its own, works on: the
// school a code names in ZIZ3.mdb's MAR1, its file and its name. The main
// window does not use it: its school list is MAR1 itself.
namespace tardel::lateness {

struct SchoolFile {
    QString path; // the school file, or its schema on the server
    QString name; // MAR1.mar1; empty when the school was not looked up there
};

// What a missing code means: raRUVI.mdb without looking at MAR1 (export has
// always read it so), or the first school of MAR1 as the main window starts
// with, raRUVI.mdb when MAR1 lists none.
enum class WithoutCode { DefaultFile, FirstSchool };

// The school of the code; nothing when MAR1 has no school with that code.
// Throws data::DbError when ZIZ3.mdb cannot be read, or the code cannot be
// part of a file name.
std::optional<SchoolFile> findSchool(const QString& dataDir, const QString& code, WithoutCode withoutCode);

} // namespace tardel::lateness
