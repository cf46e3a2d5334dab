/*
 * Finds the program's module folder from the running executable's real path and hands out entry
 * points from the shared objects in it. Handles stay in a table guarded by one mutex, so a loaded
 * module is not opened again and later requests only look up a symbol. A failure comes back as a
 * null entry with an Arabic sentence.
 */
#include "program_modules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <dlfcn.h>

namespace tardel::modules {

namespace {

// The program file itself, as the kernel started it: neither argv[0] nor
// the current folder can point elsewhere.
QString runningProgram() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString reinstallAdvice() {
    return QStringLiteral("أعد تثبيت البرنامج.");
}

} // namespace

QString moduleFolderFor(const QString& program, const QString& buildFolder) {
    const QString build = QDir::cleanPath(buildFolder);
    // The added slash keeps sibling folders apart: with build /src/build, /src/build2/tardel does
    // not match. An empty buildFolder, which canonicalFilePath() gives when the folder does not
    // exist, selects the installed layout.
    if (!buildFolder.isEmpty() && program.startsWith(build + u'/'))
        return build + QStringLiteral("/lib/tardel/modules");
    return QDir::cleanPath(QFileInfo(program).absolutePath() + QStringLiteral("/../lib/tardel/modules"));
}

QString moduleFolder() {
    const QString build = QFileInfo(QStringLiteral(TARDEL_BUILD_FOLDER)).canonicalFilePath();
    return moduleFolderFor(runningProgram(), build);
}

ModuleEntry moduleEntry(const QString& module, const char* entryName) {
    static QMutex mutex;
    static QHash<QString, void*> loaded; // module name → its handle, kept for the program's life
    QMutexLocker lock(&mutex);
    const QString path = moduleFolder() + u'/' + module + QStringLiteral(".so");
    void* handle = loaded.value(module);
    if (!handle) {
        if (!QFileInfo(path).isFile())
            return {nullptr, QStringLiteral("الملف %1 الذي يحتاجه البرنامج لهذا العمل غير موجود؛ %2")
                                 .arg(path, reinstallAdvice())};
        // RTLD_NOW makes an unresolved function fail here, not at a later call into the module. A
        // failed load is not stored, so the next request tries again.
        handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return {nullptr, QStringLiteral("تعذر تحميل الملف %1 (%2)؛ %3")
                                 .arg(path, QString::fromLocal8Bit(dlerror()), reinstallAdvice())};
        loaded.insert(module, handle);
    }
    void* entry = dlsym(handle, entryName);
    if (!entry)
        return {nullptr,
                QStringLiteral("الملف %1 ليس من إصدار البرنامج هذا؛ %2").arg(path, reinstallAdvice())};
    return {entry, {}};
}

} // namespace tardel::modules
