/*
 * Reads and writes the clerk's settings in an INI file whose path the caller passes in. Nothing is
 * cached: each call opens the file afresh, so a reader sees what an earlier writer stored. Readers
 * first ask whether the file is usable and otherwise return their default, while the writers go
 * through one helper that reports failure as false. Values are read as text and checked here,
 * since the file can be edited by hand.
 */
#include "settings.h"

#include "data/audit.h"
#include "lateness/levels.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace tardel::platform {

namespace {
// The part before the slash is the INI section and the rest the key in it: "day/start" is start=
// under [day]. Renaming one leaves values already stored under the old name unread.
const QString kStartTimeKey = QStringLiteral("day/start");
const QString kGateLateTypeKey = QStringLiteral("gate/late_type");
const QString kGateSlipKey = QStringLiteral("gate/slip");
const QString kServerKey = QStringLiteral("connection/database");
const QString kChosenDataDirKey = QStringLiteral("start/data_dir");
const QString kClerkNameKey = QStringLiteral("clerk/name");

bool writeValue(const QString& settingsFile, const QString& key, const QVariant& value) {
    if (!lateness::isUsableSettingsFile(settingsFile))
        return false;
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.setValue(key, value);
    // QSettings would otherwise put off the writing, and the status checked next could not tell
    // whether the file was really written.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
} // namespace

QString serverFromSettings(const QString& settingsFile) {
    if (!lateness::isUsableSettingsFile(settingsFile))
        return {};
    const QSettings settings(settingsFile, QSettings::IniFormat);
    // A missing key reads as empty text, the same as a value of blanks only, so both mean that no
    // server is set.
    return settings.value(kServerKey).toString().trimmed();
}

bool writeServer(const QString& settingsFile, const QString& address) {
    return writeValue(settingsFile, kServerKey, address);
}

QString chosenDataDir(const QString& settingsFile) {
    if (!lateness::isUsableSettingsFile(settingsFile))
        return {};
    const QSettings settings(settingsFile, QSettings::IniFormat);
    return settings.value(kChosenDataDirKey).toString().trimmed();
}

bool writeChosenDataDir(const QString& settingsFile, const QString& dataDir) {
    return writeValue(settingsFile, kChosenDataDirKey, dataDir);
}

// Gives one of three outcomes: "45" gives 45, while "0", "-5" or "abc" gives the default of 30,
// and "301" gives nullopt. 300 itself is still accepted.
std::optional<int> serverTimeLimitFromSettings(const QString& settingsFile) {
    if (!lateness::isUsableSettingsFile(settingsFile))
        return kDefaultServerTimeLimitSeconds;
    const QSettings settings(settingsFile, QSettings::IniFormat);
    bool ok = false;
    const int seconds =
        settings.value(QStringLiteral("connection/timeout_seconds")).toString().trimmed().toInt(&ok);
    if (ok && seconds > kLongestTimeLimitSeconds)
        return std::nullopt;
    return ok && seconds >= 1 ? seconds : kDefaultServerTimeLimitSeconds;
}

ClerkNameSetting clerkNameFromSettings(const QString& settingsFile) {
    // Starts with the operating system's user name, so each early return below still hands back a
    // name and no refusal.
    ClerkNameSetting setting{data::osUserName(), {}};
    if (!lateness::isUsableSettingsFile(settingsFile))
        return setting;
    const QSettings settings(settingsFile, QSettings::IniFormat);
    const QVariant value = settings.value(kClerkNameKey);
    // Tells a missing key from an empty one: only a missing key is passed over silently, while an
    // empty name= goes on to the check.
    if (!value.isValid())
        return setting;
    // The first alternative holds the name as cleaned by the check, the other the sentence of
    // refusal; on a refusal the user name set above stays.
    const auto checked = data::checkedClerkName(value.toString());
    if (checked.index() == 0)
        setting.name = std::get<0>(checked);
    else
        setting.refusal = std::get<1>(checked);
    return setting;
}

bool writeClerkName(const QString& settingsFile, const QString& name) {
    return writeValue(settingsFile, kClerkNameKey, name);
}

QTime readStartTime(const QString& settingsFile) {
    if (!lateness::isUsableSettingsFile(settingsFile))
        return QTime(kDefaultStartHour, 0);
    const QSettings settings(settingsFile, QSettings::IniFormat);
    // A missing value or one that is no time, such as "25:00", parses to an invalid QTime and so
    // becomes 07:00. The format must stay the same as in writeStartTime.
    const QTime start = QTime::fromString(settings.value(kStartTimeKey).toString(), QStringLiteral("HH:mm"));
    return start.isValid() ? start : QTime(kDefaultStartHour, 0);
}

bool writeStartTime(const QString& settingsFile, const QTime& start) {
    // Seconds are not kept: 06:45:30 is stored as 06:45.
    return writeValue(settingsFile, kStartTimeKey, start.toString(QStringLiteral("HH:mm")));
}

int readGateLateType(const QString& settingsFile) {
    if (!lateness::isUsableSettingsFile(settingsFile))
        return 1;
    const QSettings settings(settingsFile, QSettings::IniFormat);
    const QString type = settings.value(kGateLateTypeKey).toString().trimmed();
    // Only the exact text "2" selects type 2; a missing or mistyped value falls back to 1.
    return type == u"2" ? 2 : 1;
}

bool writeGateLateType(const QString& settingsFile, int lateType) {
    // Refuses other types before the file is touched, so a stored choice survives a wrong call.
    if (lateType != 1 && lateType != 2)
        return false;
    return writeValue(settingsFile, kGateLateTypeKey, lateType);
}

bool readGateSlip(const QString& settingsFile) {
    if (!lateness::isUsableSettingsFile(settingsFile))
        return false;
    const QSettings settings(settingsFile, QSettings::IniFormat);
    // Only "1", as writeGateSlip stores it, switches the slip on; "true" or "yes" typed by hand
    // leaves it off.
    return settings.value(kGateSlipKey).toString().trimmed() == u"1";
}

bool writeGateSlip(const QString& settingsFile, bool on) {
    return writeValue(settingsFile, kGateSlipKey, on ? 1 : 0);
}

// Creates the folder if needed but not the file itself, which first appears when a setting is
// written.
QString defaultSettingsFile() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("tardel.ini"));
}

} // namespace tardel::platform
