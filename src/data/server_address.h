#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QSqlDatabase;

namespace tardel::data {

// Where the program's data lives is a location: a data folder of SQLite
// files (the default), or the address of a PostgreSQL server shared by the
// office's clerks, postgresql://user@host:port/dbname (the host part also
// as ?host=/socket/folder). The password is never part of an address: the
// server's client library takes it from PGPASSWORD or ~/.pgpass.
//
// The address may carry the client library's connection parameters an
// office needs: ?host= ?port= ?sslmode= ?sslrootcert= ?sslcert= ?sslkey=
// ?connect_timeout= ?application_name= ?options=. Any other parameter is
// refused with its name, and so is ?password=.
//
// One database on the server is the address followed by "#" and a schema,
// percent-encoded: "#public" for the shared table MAR1 (and the school
// tables when MAR1 lists no school), "#m<code>aref" for one school.
struct ServerAddress {
    QString user, host, database;
    int port = -1;
    QString schema; // empty for a bare address
    // The other parameters, as the client library's keywords and values, in
    // the order written.
    QList<QPair<QString, QString>> parameters;
};

// Whether the text names a server rather than a folder or a file.
bool isServerAddress(const QString& location);

// Throws DbError (Arabic) for a text that is not such an address or holds a
// password.
ServerAddress parseServerAddress(const QString& location);

// How long one call to the server may hold the program (30 s unless the
// settings say otherwise): a connection that does not answer by then is
// given up. Also the longest connect_timeout a connection is made with.
// A limit is 1 to kLongestServerTimeLimit seconds; others are brought into
// that range.
inline constexpr int kLongestServerTimeLimit = 300;
int serverTimeLimitSeconds();
void setServerTimeLimitSeconds(int seconds);

// The client library's connection options for the address (keywords and
// quoted values, separated by ";" as Qt's driver takes them), for a
// connection that may take at most secondsLeft to log in.
QString connectOptions(const ServerAddress& address, int secondsLeft);

// Throws DbError (Arabic) when a certificate or key file the connection
// would read (named in the address, or the client library's own default in
// ~/.postgresql) exists and is not a regular file: the client library would
// wait for ever on a pipe or a device, outside any time limit.
void checkCertificateFiles(const ServerAddress& address);

// A new Qt connection (not yet opened) to the address's database, under
// the connection name given. Throws DbError when the server's driver is not
// installed.
QSqlDatabase addServerConnection(const ServerAddress& address, const QString& connectionName);

// The address of one schema's database on the server.
QString inSchema(const QString& serverAddress, const QString& schema);

} // namespace tardel::data
