#include "atomic_file.h"

#include "data/school_files.h"
#include "sheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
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

struct Temporary {
    QString path;
    int fd = -1;
};

// Where the new file is written before it takes the target's name, and the
// mode it is given. The name is short whatever the target's length.
Temporary makeTemporary(const QString& target, const QString& written) {
    const QFileInfo info(written);
    QByteArray pattern = QFile::encodeName(info.absoluteDir().filePath(QStringLiteral(".tardel-XXXXXX")));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        const int error = errno;
        throw OutputError(cannotWriteMessage(target, systemText(error), error));
    }
    struct stat old {};
    mode_t mode = 0666 & ~processUmask();
    if (::stat(QFile::encodeName(written).constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        mode = old.st_mode & 0777; // never a set-user-ID bit on a list
        // Root replacing someone's file gives it back to them.
        if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // It stays root's; the list is written all the same.
        }
    }
    ::fchmod(fd, mode);
    return {QFile::decodeName(pattern), fd};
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
int diskFullOr(int error, const QString& folder) {
    if (error != 0)
        return error;
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && (fs.f_bfree == 0 || fs.f_bavail == 0))
        return ENOSPC;
    return 0;
}

void commit(const QString& target, const QString& written, const QString& temporaryPath) {
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(written).constData()) !=
        0) {
        const int error = errno;
        QFile::remove(temporaryPath);
        throw OutputError(cannotWriteMessage(target, systemText(error), error));
    }
    // The new name is on the disk too.
    const int dir =
        ::open(QFile::encodeName(QFileInfo(written).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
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
    const Temporary temporary = makeTemporary(target, written);
    int error = 0;
    QString detail;
    {
        TemporaryFileDevice device(temporary.fd);
        try {
            write(device);
        } catch (const OutputError& e) {
            device.finish();
            if (e.isCancelled()) {
                QFile::remove(temporary.path);
                throw;
            }
            error = diskFullOr(e.systemError() ? e.systemError() : device.systemError(),
                               QFileInfo(written).absolutePath());
            QFile::remove(temporary.path);
            throw OutputError(cannotWriteMessage(target, e.message(), error), error);
        } catch (...) {
            device.finish();
            QFile::remove(temporary.path);
            throw;
        }
        error = device.finish();
    }
    if (error != 0) {
        QFile::remove(temporary.path);
        throw OutputError(cannotWriteMessage(target, systemText(error), error), error);
    }
    commit(target, written, temporary.path);
}

void writeAtomicallyByPath(const QString& target,
                           const std::function<void(const QString& temporaryPath)>& write) {
    throwRefused(target, QString());
    const QString written = writtenPath(target);
    const Temporary temporary = makeTemporary(target, written);
    ::close(temporary.fd);
    try {
        write(temporary.path);
    } catch (const OutputError& e) {
        const int error = diskFullOr(e.systemError(), QFileInfo(written).absolutePath());
        QFile::remove(temporary.path);
        throw OutputError(cannotWriteMessage(target, e.message(), error), error);
    } catch (...) {
        QFile::remove(temporary.path);
        throw;
    }
    // The library closed the file; what it wrote reaches the disk now.
    int error = 0;
    const int fd = ::open(QFile::encodeName(temporary.path).constData(), O_RDONLY);
    if (fd < 0 || !synced(fd))
        error = errno;
    if (fd >= 0)
        ::close(fd);
    if (error != 0) {
        QFile::remove(temporary.path);
        throw OutputError(cannotWriteMessage(target, systemText(error), error), error);
    }
    commit(target, written, temporary.path);
}

void failWritesAfterForTesting(std::optional<qint64> bytes) {
    g_failAfter = bytes;
}

} // namespace tardel::output
