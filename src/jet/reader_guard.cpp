/*
 * Tries the full read of a file in a forked child, where a crash or an endless loop cannot harm
 * the program. The parent waits and judges only how the child ended: death by a signal becomes a
 * ReadError, and an exit with 0 or 1 lets it return.
 */
#include "reader_guard.h"

#include "data/school_files.h"
#include "jet_reader.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tardel::jet {

void checkReadableApart(const QString& path, unsigned timeLimitSeconds) {
#ifdef Q_OS_UNIX
    const pid_t child = fork();
    if (child < 0)
        return; // no process to spare: the read in this process is all there is
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        // An ignored SIGALRM is inherited across fork and would leave the alarm without effect;
        // the default action ends the child.
        signal(SIGALRM, SIG_DFL);
        alarm(timeLimitSeconds);
        int status = 0;
        try {
            JetReader reader(path);
            for (const QString& table : reader.tables())
                reader.readRows(table, [](const QVariantList&) {});
        } catch (...) {
            status = 1;
        }
        // Unlike exit, this skips atexit handlers and does not flush stdio buffers copied from the
        // parent.
        _exit(status);
    }
    int status = 0;
    pid_t done = -1;
    do {
        // A signal handled in the parent can interrupt the wait, which is then repeated.
        done = waitpid(child, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done == child && WIFSIGNALED(status)) {
        if (WTERMSIG(status) == SIGALRM)
            throw ReadError(QStringLiteral("لم تنته قراءة الملف %1 في %2 ثانية؛ الملف تالف على الأرجح.")
                                .arg(data::displayPath(path))
                                .arg(timeLimitSeconds));
        throw ReadError(
            QStringLiteral("الملف %1 تالف: توقف قارئ الملفات عند قراءته.").arg(data::displayPath(path)));
    }
#else
    Q_UNUSED(path);
    Q_UNUSED(timeLimitSeconds);
#endif
}

} // namespace tardel::jet
