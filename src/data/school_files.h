#pragma once

#include <QString>

namespace tardel::data {

// Names of the school system's files inside the data folder, and the rule
// that picks the active school database.
inline const QString kSharedDbName = QStringLiteral("ZIZ3.mdb");
inline const QString kDefaultSchoolDbName = QStringLiteral("raRUVI.mdb");

// A path as shown inside an Arabic message: native separators, kept left to
// right (Unicode isolates) so the bidirectional text does not reorder it.
QString displayPath(const QString& path);

// The data folder: C:\varo95\ on Windows, "varo95" in the home folder
// elsewhere.
QString defaultDataDir();

// The data folder may also be a server address (server_address.h): the
// shared database and the single school are then the server's public schema,
// each school of MAR1 the schema m<code>aref (in lower case).
QString sharedDbPath(const QString& dataDir);
QString defaultSchoolDbPath(const QString& dataDir);

// Whether the database at a location is there to open: the file exists; a
// server's database is taken to be there until opening it says otherwise.
bool databaseExists(const QString& location);

// "m" + code + "AREF.mdb" in the data folder, the code exactly as read,
// blanks included. A code that could reach outside the data folder (a path
// separator, a drive colon, "..", a control character) throws DbError with an
// Arabic message naming the code.
QString schoolDbPath(const QString& dataDir, const QString& code);

} // namespace tardel::data
