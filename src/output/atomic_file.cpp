#include "atomic_file.h"

#include "data/school_files.h"
#include "sheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace tardel::output {

QString cannotWriteMessage(const QString& target, const QString& detail) {
    const QString folder = QFileInfo(target).absolutePath();
    QString text = QStringLiteral("تعذر حفظ الملف %1").arg(data::displayPath(target));
    if (!QFileInfo(folder).isDir())
        text += QStringLiteral("\nالمجلد %1 غير موجود.").arg(data::displayPath(folder));
    else if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        text += QStringLiteral("\nلا يُسمح بالكتابة في المجلد %1.").arg(data::displayPath(folder));
    else if (detail.contains(u"No space", Qt::CaseInsensitive) || detail.contains(u"disk full", Qt::CaseInsensitive))
        text += QStringLiteral("\nالقرص ممتلئ.");
    else if (QFileInfo(target).isDir())
        text += QStringLiteral("\nيوجد مجلد بهذا الاسم.");
    if (!detail.isEmpty())
        text += u'\n' + detail;
    return text;
}

void writeAtomically(const QString& target, const std::function<void(const QString& temporaryPath)>& write) {
    const QFileInfo info(target);
    if (info.isDir())
        throw OutputError(cannotWriteMessage(target, QString()));
    QString temporaryPath;
    {
        QTemporaryFile temporary(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
        temporary.setAutoRemove(false);
        if (!temporary.open())
            throw OutputError(cannotWriteMessage(target, temporary.errorString()));
        temporaryPath = temporary.fileName();
    }
    try {
        write(temporaryPath);
    } catch (const OutputError& e) {
        QFile::remove(temporaryPath);
        throw OutputError(cannotWriteMessage(target, e.message()));
    } catch (...) {
        QFile::remove(temporaryPath);
        throw;
    }
    // The temporary file was made with owner-only rights; a saved list is
    // an ordinary document.
    QFile::setPermissions(temporaryPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                             QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(info.absoluteFilePath()).constData()) !=
        0) {
        const QString detail = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporaryPath);
        throw OutputError(cannotWriteMessage(target, detail));
    }
}

} // namespace tardel::output
