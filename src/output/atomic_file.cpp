#include "atomic_file.h"

#include "data/school_files.h"
#include "sheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace tardel::output {

namespace {

std::optional<qint64> g_failAfter;

bool isDiskFull(int error) {
    return error == ENOSPC || error == EDQUOT;
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether what was written to fd is on the disk; a file system that cannot
// sync (it says EINVAL) is taken at its word.
bool synced(int fd) {
    return ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
}

// The temporary file as a device: buffered, and it keeps the first error
// of the system (a full disk) instead of dropping it as the page writer
// would. finish() writes what is left, syncs and closes, and says whether
// every byte reached the disk.
class TemporaryFileDevice : public QIODevice {
public:
    explicit TemporaryFileDevice(int fd) : m_fd(fd) { open(QIODevice::WriteOnly); }
    ~TemporaryFileDevice() override {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    int systemError() const { return m_error; }

    void close() override {
        writeBuffer();
        QIODevice::close();
    }

    // Returns the error number, or 0 when the whole file is on the disk.
    int finish() {
        writeBuffer();
        if (isOpen())
            QIODevice::close();
        if (m_error == 0 && !synced(m_fd))
            m_error = errno;
        if (::close(m_fd) != 0 && m_error == 0)
            m_error = errno;
        m_fd = -1;
        return m_error;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override {
        if (m_error != 0)
            return -1;
        m_buffer.append(data, length);
        if (m_buffer.size() >= 64 * 1024 && !writeBuffer())
            return -1;
        return length;
    }

private:
    bool writeBuffer() {
        qint64 done = 0;
        while (m_error == 0 && done < m_buffer.size()) {
            qint64 length = m_buffer.size() - done;
            if (g_failAfter)
                length = std::min(length, *g_failAfter - m_written);
            if (length <= 0) {
                m_error = ENOSPC;
                break;
            }
            const ssize_t n = ::write(m_fd, m_buffer.constData() + done, static_cast<size_t>(length));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_error = n < 0 ? errno : ENOSPC;
                break;
            }
            done += n;
            m_written += n;
        }
        m_buffer.clear();
        if (m_error != 0)
            setErrorString(systemText(m_error));
        return m_error == 0;
    }

    int m_fd;
    int m_error = 0;
    qint64 m_written = 0;
    QByteArray m_buffer;
};

// The process's umask: read from the kernel's status of the process, so
// that no other thread creates a file while it is changed; where that is
// not told, asked by setting it and putting it back.
mode_t processUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return static_cast<mode_t>(mask & 0777);
            }
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool sameFolder(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// A database of the school system in the data folder: ZIZ3.mdb, raRUVI.mdb,
// m<code>AREF.mdb, and the engine's journal files beside them.
bool isSchoolFile(const QString& path, const QString& dataDir) {
    if (dataDir.isEmpty() || !QFileInfo(dataDir).isDir())
        return false;
    for (const QFileInfo& info : {QFileInfo(path), QFileInfo(QFileInfo(path).canonicalFilePath())}) {
        if (info.filePath().isEmpty())
            continue;
        static const QRegularExpression database(QStringLiteral(R"(\.mdb(-journal|-wal|-shm)?$)"),
                                                 QRegularExpression::CaseInsensitiveOption);
        if (database.match(info.fileName()).hasMatch() && sameFolder(info.absolutePath(), dataDir))
            return true;
    }
    return false;
}

// Whether the file may be written over: for root any write bit (root may
// write anything, but a file that nobody may write was made read-only on
// purpose); for anyone else what the system says of this process's rights
// (owner, every group it belongs to, access lists).
bool modeAllowsWriting(const QString& path, const struct stat& st) {
    if (::geteuid() == 0)
        return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
}

void throwRefused(const QString& target, const QString& dataDir) {
    if (const auto message = refusedTargetMessage(target, dataDir))
        throw OutputError(*message);
}

// The folder the file is written in, held open from the start of the write
// to its end. The temporary file is made, renamed and removed through it, so
// a folder that is moved or renamed meanwhile keeps no stray file in its new
// place, and the move is seen before the new file takes the target's name.
class WriteFolder {
public:
    WriteFolder(const QString& target, const QString& written)
        : m_target(target), m_path(QFileInfo(written).absolutePath()),
          m_writtenName(QFile::encodeName(QFileInfo(written).fileName())) {
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            const int error = errno;
            throw OutputError(cannotWriteMessage(target, systemText(error), error), error);
        }
    }
    ~WriteFolder() { ::close(m_fd); }
    WriteFolder(const WriteFolder&) = delete;
    WriteFolder& operator=(const WriteFolder&) = delete;

    int fd() const { return m_fd; }
    const QString& path() const { return m_path; }
    const QByteArray& writtenName() const { return m_writtenName; }

    // Whether the folder's name still leads to the folder that was opened.
    bool stillInPlace() const {
        struct stat opened {
        }, named{};
        return ::fstat(m_fd, &opened) == 0 && ::stat(QFile::encodeName(m_path).constData(), &named) == 0 &&
               opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    }

    void remove(const QByteArray& name) const { ::unlinkat(m_fd, name.constData(), 0); }

    // The same file through the open folder, wherever it now is, for a
    // library that opens files by name.
    QString pathThroughFolder(const QByteArray& name) const {
        const QString viaProcess = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
        if (QFileInfo(viaProcess).isDir())
            return viaProcess + u'/' + QFile::decodeName(name);
        return QDir(m_path).filePath(QFile::decodeName(name));
    }

    // Gives the temporary file the target's name, in the folder as it was
    // found; a folder moved or renamed meanwhile keeps nothing of the write.
    void commit(const QByteArray& temporaryName) const {
        if (!stillInPlace()) {
            remove(temporaryName);
            throw OutputError(folderMovedMessage(m_target, m_path));
        }
        if (::renameat(m_fd, temporaryName.constData(), m_fd, m_writtenName.constData()) != 0) {
            const int error = errno;
            remove(temporaryName);
            throw OutputError(cannotWriteMessage(m_target, systemText(error), error), error);
        }
        // The new name is on the disk too.
        ::fsync(m_fd);
    }

private:
    static QString folderMovedMessage(const QString& target, const QString& folder) {
        return QStringLiteral("تعذر حفظ الملف %1\nنُقل المجلد %2 أو غُيّر اسمه أثناء الحفظ، فلم يُحفظ شيء.")
            .arg(data::displayPath(target), data::displayPath(folder));
    }

    QString m_target;
    QString m_path;
    QByteArray m_writtenName;
    int m_fd = -1;
};

struct Temporary {
    QByteArray name;
    int fd = -1;
};

// Where the new file is written before it takes the target's name, and the
// mode it is given. The name is short whatever the target's length.
Temporary makeTemporary(const WriteFolder& folder, const QString& target) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    Temporary temporary;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && temporary.fd < 0 && error == EEXIST; ++attempt) {
        temporary.name = QByteArrayLiteral(".tardel-");
        for (int i = 0; i < 6; ++i)
            temporary.name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        temporary.fd = ::openat(folder.fd(), temporary.name.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (temporary.fd < 0)
            error = errno;
    }
    if (temporary.fd < 0)
        throw OutputError(cannotWriteMessage(target, systemText(error), error), error);
    struct stat old {};
    mode_t mode = 0666 & ~processUmask();
    if (::fstatat(folder.fd(), folder.writtenName().constData(), &old, 0) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 0777; // never a set-user-ID bit on a list
        // Root replacing someone's file gives it back to them.
        if (::geteuid() == 0 && ::fchown(temporary.fd, old.st_uid, old.st_gid) != 0) {
            // It stays root's; the list is written all the same.
        }
    }
    ::fchmod(temporary.fd, mode);
    return temporary;
}

// The written name: a link to a regular file is kept, its target replaced.
QString writtenPath(const QString& target) {
    const QFileInfo info(target);
    if (info.isSymLink() && info.exists())
        return info.canonicalFilePath();
    return info.absoluteFilePath();
}

// A failure whose own error says nothing (a library's "generic error"): a
// file system with no free block left was full.
int diskFullOr(int error, const WriteFolder& folder) {
    if (error != 0)
        return error;
    struct statvfs fs {};
    if (::fstatvfs(folder.fd(), &fs) == 0 && (fs.f_bfree == 0 || fs.f_bavail == 0))
        return ENOSPC;
    return 0;
}

} // namespace

std::optional<QString> refusedTargetMessage(const QString& target, const QString& dataDir) {
    const QString head = QStringLiteral("لم يُحفظ الملف %1\n").arg(data::displayPath(target));
    if (isSchoolFile(target, dataDir))
        return head + QStringLiteral(
                          "هذا ملف من ملفات بيانات المدرسة في مجلد البيانات، ولا يُكتب فوقه. اختر اسماً آخر.");
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0) {
        if (errno == ENAMETOOLONG)
            return head + QStringLiteral("الاسم أطول مما يقبله نظام الملفات؛ اختر اسماً أقصر.");
        return std::nullopt; // a new name
    }
    if (S_ISDIR(st.st_mode))
        return head + QStringLiteral("يوجد مجلد بهذا الاسم.");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return head + QStringLiteral("هذا الاسم لجهاز وليس لملف عادي.");
    if (S_ISFIFO(st.st_mode))
        return head + QStringLiteral("هذا الاسم لأنبوب (FIFO) وليس لملف عادي.");
    if (S_ISSOCK(st.st_mode))
        return head + QStringLiteral("هذا الاسم لمقبس اتصال وليس لملف عادي.");
    if (!S_ISREG(st.st_mode))
        return head + QStringLiteral("هذا الاسم ليس لملف عادي.");
    if (!modeAllowsWriting(target, st))
        return head + QStringLiteral("الملف الموجود للقراءة فقط، ولا يُكتب فوقه.");
    return std::nullopt;
}

QString cannotWriteMessage(const QString& target, const QString& detail, int systemError) {
    const QString folder = QFileInfo(target).absolutePath();
    QString text = QStringLiteral("تعذر حفظ الملف %1").arg(data::displayPath(target));
    if (isDiskFull(systemError) || detail.contains(u"No space", Qt::CaseInsensitive) ||
        detail.contains(u"disk full", Qt::CaseInsensitive))
        return text + QStringLiteral("\nالقرص ممتلئ: لا مكان فيه لهذا الملف.") +
               (QFileInfo::exists(target) ? QStringLiteral(" بقي الملف السابق كما كان.") : QString());
    if (!QFileInfo(folder).isDir())
        text += QStringLiteral("\nالمجلد %1 غير موجود.").arg(data::displayPath(folder));
    else if (systemError == EACCES || systemError == EPERM || systemError == EROFS ||
             ::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        text += QStringLiteral("\nلا يُسمح بالكتابة في المجلد %1.").arg(data::displayPath(folder));
    else if (QFileInfo(target).isDir())
        text += QStringLiteral("\nيوجد مجلد بهذا الاسم.");
    if (!detail.isEmpty())
        text += u'\n' + detail;
    return text;
}

void writeAtomically(const QString& target, const std::function<void(QIODevice& file)>& write) {
    throwRefused(target, QString());
    const QString written = writtenPath(target);
    const WriteFolder folder(target, written);
    const Temporary temporary = makeTemporary(folder, target);
    int error = 0;
    {
        TemporaryFileDevice device(temporary.fd);
        try {
            write(device);
        } catch (const OutputError& e) {
            device.finish();
            folder.remove(temporary.name);
            if (e.isCancelled())
                throw;
            error = diskFullOr(e.systemError() ? e.systemError() : device.systemError(), folder);
            throw OutputError(cannotWriteMessage(target, e.message(), error), error);
        } catch (...) {
            device.finish();
            folder.remove(temporary.name);
            throw;
        }
        error = device.finish();
    }
    if (error != 0) {
        folder.remove(temporary.name);
        throw OutputError(cannotWriteMessage(target, systemText(error), error), error);
    }
    folder.commit(temporary.name);
}

void writeAtomicallyByPath(const QString& target,
                           const std::function<void(const QString& temporaryPath)>& write) {
    throwRefused(target, QString());
    const QString written = writtenPath(target);
    const WriteFolder folder(target, written);
    const Temporary temporary = makeTemporary(folder, target);
    ::close(temporary.fd);
    try {
        write(folder.pathThroughFolder(temporary.name));
    } catch (const OutputError& e) {
        folder.remove(temporary.name);
        const int error = diskFullOr(e.systemError(), folder);
        throw OutputError(cannotWriteMessage(target, e.message(), error), error);
    } catch (...) {
        folder.remove(temporary.name);
        throw;
    }
    // The library closed the file; what it wrote reaches the disk now.
    int error = 0;
    const int fd = ::openat(folder.fd(), temporary.name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || !synced(fd))
        error = errno;
    if (fd >= 0)
        ::close(fd);
    if (error != 0) {
        folder.remove(temporary.name);
        throw OutputError(cannotWriteMessage(target, systemText(error), error), error);
    }
    folder.commit(temporary.name);
}

void failWritesAfterForTesting(std::optional<qint64> bytes) {
    g_failAfter = bytes;
}

} // namespace tardel::output
