/*
 * Turns a data folder or a server address into the location of a database: a file name joined to
 * the folder, or the address with a schema set by inSchema. No database is opened here;
 * databaseExists at most looks whether a file is there.
 */
#include "school_files.h"

#include "db_error.h"
#include "server_address.h"

#include <QDir>
#include <QFile>

namespace tardel::data {

QString displayPath(const QString& path) {
    // A server address is shown as the office wrote it: the "#schema" the
    // program adds to reach one school's tables is its own affair.
    if (isServerAddress(path))
        return QChar(0x2066) + path.left(path.indexOf(u'#') < 0 ? path.size() : path.indexOf(u'#')) +
               QChar(0x2069);
    return QChar(0x2066) + QDir::toNativeSeparators(path) + QChar(0x2069);
}

QString defaultDataDir() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\varo95\\");
#else
    return QDir::home().filePath(QStringLiteral("varo95"));
#endif
}

namespace {
QString inDataDir(const QString& dataDir, const QString& name) {
    QString dir = dataDir;
    // Either separator counts as an ending, so "C:\varo95\" gets no second one.
    if (!dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    return dir + name;
}
} // namespace

QString sharedDbPath(const QString& dataDir) {
    return isServerAddress(dataDir) ? inSchema(dataDir, QStringLiteral("public"))
                                    : inDataDir(dataDir, kSharedDbName);
}

QString defaultSchoolDbPath(const QString& dataDir) {
    return isServerAddress(dataDir) ? inSchema(dataDir, QStringLiteral("public"))
                                    : inDataDir(dataDir, kDefaultSchoolDbName);
}

bool databaseExists(const QString& location) {
    return isServerAddress(location) || QFile::exists(location);
}

QString schoolDbPath(const QString& dataDir, const QString& code) {
    // Checked ahead of the server case below, so the same codes are refused for a folder and for a
    // server. A single dot passes, two in a row do not.
    bool unsafe = code.contains(u'/') || code.contains(u'\\') || code.contains(u':') ||
                  code.contains(QStringLiteral(".."));
    for (QChar c : code)
        unsafe = unsafe || c.category() == QChar::Other_Control;
    if (unsafe)
        throw DbError(
            QStringLiteral("رمز المدرسة «%1» لا يصلح جزءاً من اسم ملف، فلا يمكن فتح قاعدة بيانات هذه المدرسة.")
                .arg(code));
    // Code "12" gives the schema "m12aref" here and the file "m12AREF.mdb" below.
    if (isServerAddress(dataDir))
        return inSchema(dataDir, (QStringLiteral("m") + code + QStringLiteral("aref")).toLower());
    return inDataDir(dataDir, QStringLiteral("m") + code + QStringLiteral("AREF.mdb"));
}

} // namespace tardel::data
