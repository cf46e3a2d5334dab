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
// options.addToSchoolList: the folder's schools join a server that may hold
// other schools already: the shared school list (public.MAR1) keeps its
// rows and gets the new ones, and each new school's schema must not exist
// at all, nor its code be in the list; everything else is refused as
// above. options.withAudit installs, in the same transaction and after the
// rows are in, the record of who recorded, changed or deleted a lateness
// row (installAudit): the copied rows themselves are nobody's change.
struct CopyOptions {
    bool addToSchoolList = false;
    bool withAudit = false;
};
std::vector<CopiedTable> copyDataFolder(const QString& dataDir, const ServerAddress& server,
                                        const std::function<void(const QString&)>& progress,
                                        const CopyOptions& options = {});

// The record of who changed st_takhir (data/audit.h), for every school of
// the database, in one transaction: a role that cannot log in owns its
// schema, table and security-definer function; every login may read the
// record and none may write it; each school's st_takhir gets the trigger.
// The administrator runs it, as a login that may create roles (or is a
// member of tardel_audit_owner). Installing again is harmless and completes
// a half-installed record; each school's state before and after is told
// through progress. Throws CopyError when a school is not fully on after.
// Whether the server keeps the record at all (its schema is there), so
// that a school added later is put under it too.
bool serverKeepsAudit(const ServerAddress& server);
void installAudit(const ServerAddress& server, const std::function<void(const QString&)>& progress);
// Takes the triggers and the record away (its rows with it). Only a member
// of the owning role, the administrator who installed it, is allowed to.
void removeAudit(const ServerAddress& server, const std::function<void(const QString&)>& progress);

} // namespace tardel::copy
