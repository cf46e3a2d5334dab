#pragma once

#include <QString>
#include <optional>

// Which school file a program run without a window works on: the school
// that --school names in ZIZ3.mdb's MAR1. The export, the gate and the
// roster update find it here, so the three read MAR1 alike.
namespace tardel::lateness {

struct SchoolFile {
    QString path; // m<code>AREF.mdb (or its schema on a server), or raRUVI.mdb
    QString name; // MAR1.mar1; empty for raRUVI.mdb
};

// What an empty code stands for: raRUVI.mdb without reading MAR1 (the
// export), or the first school of MAR1 as the main window starts with it,
// raRUVI.mdb when MAR1 is empty (the gate, the roster update).
enum class WithoutCode { DefaultFile, FirstSchool };

// The school of the code; nothing when MAR1 has no school with it. Throws
// data::DbError when ZIZ3.mdb cannot be read or the code would reach
// outside the data folder.
std::optional<SchoolFile> findSchool(const QString& dataDir, const QString& code, WithoutCode withoutCode);

} // namespace tardel::lateness
