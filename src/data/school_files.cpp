#include "school_files.h"

#include "db_error.h"

#include <QDir>

namespace tardel::data {

QString displayPath(const QString& path) {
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
    if (!dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    return dir + name;
}
} // namespace

QString sharedDbPath(const QString& dataDir) { return inDataDir(dataDir, kSharedDbName); }

QString defaultSchoolDbPath(const QString& dataDir) { return inDataDir(dataDir, kDefaultSchoolDbName); }

QString schoolDbPath(const QString& dataDir, const QString& code) {
    bool unsafe = code.contains(u'/') || code.contains(u'\\') || code.contains(u':') || code.contains(QStringLiteral(".."));
    for (QChar c : code)
        unsafe = unsafe || c.category() == QChar::Other_Control;
    if (unsafe)
        throw DbError(QStringLiteral("رمز المدرسة «%1» لا يصلح جزءاً من اسم ملف، فلا يمكن فتح قاعدة بيانات هذه المدرسة.")
                          .arg(code));
    return inDataDir(dataDir, QStringLiteral("m") + code + QStringLiteral("AREF.mdb"));
}

} // namespace tardel::data
