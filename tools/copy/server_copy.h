#pragma once

#include "data/server_address.h"

#include <QString>
#include <functional>
#include <stdexcept>
#include <vector>

// Moving a school's data folder to a shared PostgreSQL server: ZIZ3.mdb's
// MAR1 into the database's public schema and each school file into a
// schema named after its code (m<code>aref), or into public when MAR1 lists
// no school (the single school file raRUVI.mdb).
namespace tardel::copy {

using data::ServerAddress;
// data::parseServerAddress, failing with CopyError.
ServerAddress parseServerAddress(const QString& url);

class CopyError : public std::runtime_error {
public:
    explicit CopyError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

struct CopiedTable {
    QString schema, table; // in a folder copy, schema is the file's name
    qint64 rows = 0;
    QString checksum; // the same on both sides, else the copy failed
};

// A folder whose files are stand-ins has every table of each file copied;
// when any file is genuine (told by its header) the tables the program
// needs are read through jet::TableReader (school_source.h).
// Copies every table in one transaction on the server, after checking that
// no target table already holds rows; then counts and checksums every table
// on both sides. progress receives one line at a time. Throws CopyError (in
// Arabic): the server then holds nothing of the copy.
//
// With addToSchoolList, the folder's schools join a server that may hold
// other schools already: the shared school list (public.MAR1) keeps its
// rows and gets the new ones, and each new school's schema must not exist
// at all, nor its code be in the list; everything else is refused as
// above.
std::vector<CopiedTable> copyDataFolder(const QString& dataDir, const ServerAddress& server,
                                        const std::function<void(const QString&)>& progress,
                                        bool addToSchoolList = false);

} // namespace tardel::copy
