/*
 * Sorts a path into a kind by tests that run in a fixed order: existence, regular file, size, and
 * only then the first 32 bytes. The other functions work from that kind alone: which kinds are
 * genuine, their page size, and the sentence that refuses the rest.
 */
#include "file_kind.h"

#include "data/school_files.h"

#include <QFile>
#include <QFileInfo>

namespace tardel::jet {

FileKind fileKindOf(const QString& path) {
    const QFileInfo info(path);
    // QFileInfo stats the path; a FIFO or a folder is told apart here and
    // never opened.
    if (!info.exists())
        return FileKind::Missing;
    if (!info.isFile())
        return FileKind::NotAFile;
    if (info.size() == 0)
        return FileKind::Empty;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileKind::Unknown;
    const QByteArray head = file.read(32);
    // The literal counts its closing zero byte, so all 16 bytes must match.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return FileKind::StandIn;
    // The version byte is at 0x14, so 21 bytes are the least that can be judged; a shorter file is
    // Unknown.
    if (head.size() < 0x15)
        return FileKind::Unknown;
    // The name fills bytes 4 to 18, after four bytes that are not compared.
    const QByteArray magic = head.mid(4, 15);
    if (magic == QByteArrayLiteral("Standard ACE DB"))
        return FileKind::Ace;
    if (magic == QByteArrayLiteral("Standard Jet DB")) {
        switch (static_cast<quint8>(head[0x14])) {
        case 0:
            return FileKind::Jet3;
        case 1:
            return FileKind::Jet4;
        default:
            return FileKind::Unknown;
        }
    }
    return FileKind::Unknown;
}

bool isGenuine(FileKind kind) {
    return kind == FileKind::Jet3 || kind == FileKind::Jet4 || kind == FileKind::Ace;
}

int pageSizeOf(FileKind kind) {
    switch (kind) {
    case FileKind::Jet3:
        return 2048;
    case FileKind::Jet4:
    case FileKind::Ace:
        return 4096;
    default:
        return 0;
    }
}

QString refusalFor(FileKind kind, const QString& path) {
    const QString shown = data::displayPath(path);
    switch (kind) {
    case FileKind::Missing:
        return QStringLiteral("الملف %1 غير موجود.").arg(shown);
    case FileKind::NotAFile:
        return QStringLiteral("المسار %1 ليس ملفاً عادياً (مجلد أو أنبوب أو جهاز)، فلا يُقرأ قاعدةَ بيانات.")
            .arg(shown);
    case FileKind::Empty:
        return QStringLiteral("الملف %1 فارغ لا بيانات فيه.").arg(shown);
    case FileKind::Unknown:
        return QStringLiteral("الملف %1 ليس قاعدة بيانات يعرفها البرنامج.").arg(shown);
    default:
        return QString();
    }
}

} // namespace tardel::jet
