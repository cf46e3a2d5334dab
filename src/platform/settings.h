#pragma once

#include <QString>
#include <QTime>
#include <optional>

namespace tardel::platform {

// The clerk's settings, kept in an INI file in the user's configuration
// folder (never in the school's files). A missing or unreadable file, or a
// value that cannot be read, gives the default without a word.
inline constexpr int kDefaultStartHour = 7;

QTime readStartTime(const QString& settingsFile); // default 07:00
bool writeStartTime(const QString& settingsFile, const QTime& start);

// The lateness type the morning gate stores (late_reson: 1 late for the
// morning exercises, 2 late for the class period); 1 unless changed.
int readGateLateType(const QString& settingsFile);
bool writeGateLateType(const QString& settingsFile, int lateType);

// Whether the gate prints a slip for each stored scan; off unless set.
bool readGateSlip(const QString& settingsFile);
bool writeGateSlip(const QString& settingsFile, bool on);

// The office's server, [connection] database=postgresql://user@host/db;
// empty when the clerk works on a data folder. Written by the administrator;
// it holds no password (the server's client library reads ~/.pgpass).
QString serverFromSettings(const QString& settingsFile);

// Writes the office's server as the place to work, as the start window does
// when the clerk connects to it; false when the file cannot be written.
bool writeServer(const QString& settingsFile, const QString& address);

// The data folder chosen in the start window ([start] data_dir=), used when
// no folder or server is named otherwise; empty when none was chosen.
QString chosenDataDir(const QString& settingsFile);
bool writeChosenDataDir(const QString& settingsFile, const QString& dataDir);

// How long one call to the server may hold the window, [connection]
// timeout_seconds= (a whole number of seconds, at least 1); 30 when unset or
// not a positive number. A limit longer than kLongestTimeLimitSeconds would
// leave a clerk waiting minutes at a dead server: it is refused (nullopt).
inline constexpr int kDefaultServerTimeLimitSeconds = 30;
inline constexpr int kLongestTimeLimitSeconds = 300;
std::optional<int> serverTimeLimitFromSettings(const QString& settingsFile);

// The clerk's name the program tells the database on each connection, for
// the record of who changed what, [clerk] name=; the operating system's
// user name when unset. A name the data layer refuses (data/audit.h:
// nothing readable in it, or too long) gives the operating system's user
// name and the Arabic sentence that says why; control characters are
// dropped and blanks run together.
struct ClerkNameSetting {
    QString name;
    QString refusal; // empty when the name was taken
};
ClerkNameSetting clerkNameFromSettings(const QString& settingsFile);
// Writes the clerk's name as given (checked by the caller); false when the
// file cannot be written.
bool writeClerkName(const QString& settingsFile, const QString& name);

// The settings file in the user's configuration folder.
QString defaultSettingsFile();

} // namespace tardel::platform
