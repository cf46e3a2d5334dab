#pragma once

#include <QString>

class QSqlDatabase;

namespace tardel::data {

// Where the program's data lives is a location: a data folder of SQLite
// files (the default), or the address of a PostgreSQL server shared by the
// office's clerks, postgresql://user@host:port/dbname (the host part also
// as ?host=/socket/folder). The password is never part of an address: the
// server's client library takes it from PGPASSWORD or ~/.pgpass.
//
// One database on the server is the address followed by "#" and a schema:
// "#public" for the shared table MAR1 (and the school tables when MAR1 lists
// no school), "#m<code>aref" for one school.
struct ServerAddress {
    QString user, host, database;
    int port = -1;
    QString schema; // empty for a bare address
};

// Whether the text names a server rather than a folder or a file.
bool isServerAddress(const QString& location);

// Throws DbError (Arabic) for a text that is not such an address or holds a
// password.
ServerAddress parseServerAddress(const QString& location);

// A new Qt connection (not yet opened) to the address's database, under
// the connection name given. Throws DbError when the server's driver is not
// installed.
QSqlDatabase addServerConnection(const ServerAddress& address, const QString& connectionName);

// The address of one schema's database on the server.
QString inSchema(const QString& serverAddress, const QString& schema);

} // namespace tardel::data
