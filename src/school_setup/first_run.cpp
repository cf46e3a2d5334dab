/*
 * Sorts a data folder by what it holds, and makes the demo school or a copy of a genuine one in a
 * folder of its own. folderContents is the shared judgement: makeDemoSchool asks it first, to
 * leave an existing demo alone, and again when the final move fails, to accept a demo that another
 * process has just put there. The demo is built beside its destination and renamed into place.
 * copyGenuineSchool and serverProblem hand the work to other modules and turn their exceptions
 * into a SetupError or a returned message.
 */
#include "first_run.h"

#include "data/database.h"
#include "data/db_error.h"
#include "data/recordset.h"
#include "data/school_files.h"
#include "data/server_address.h"
#include "folder_copy.h"
#include "jet/file_kind.h"
#include "jet/read_error.h"
#include "lateness/school_session.h"
#include "new_school.h"
#include "sample_data.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>

namespace tardel::school_setup {

FolderContents folderContents(const QString& dataDir) {
    const QFileInfo info(dataDir);
    if (!info.exists())
        return FolderContents::NothingYet;
    if (!info.isDir())
        return FolderContents::Broken;
    // folderProblem also objects to a path that is no folder and to a missing parent. Both are
    // ruled out above, so a problem reported here can only mean that a school file is present.
    if (!folderProblem(dataDir))
        return FolderContents::NothingYet;
    switch (jet::fileKindOf(data::sharedDbPath(dataDir))) {
    case jet::FileKind::StandIn:
        return FolderContents::StandInSchool;
    case jet::FileKind::Jet3:
    case jet::FileKind::Jet4:
    case jet::FileKind::Ace:
        return FolderContents::GenuineSchool;
    default:
        return FolderContents::Broken;
    }
}

QString ownFoldersPlace() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString demoFolder() {
    return QDir(ownFoldersPlace()).filePath(QStringLiteral("demo"));
}

QString freeOwnFolder(const QString& stem) {
    const QDir place(ownFoldersPlace());
    QString name = stem;
    // With "copy" and "copy-2" taken this gives "copy-3". The folder is not created, so the name
    // is free only at the moment of asking.
    for (int n = 2; QFileInfo::exists(place.filePath(name)); ++n)
        name = QStringLiteral("%1-%2").arg(stem).arg(n);
    return place.filePath(name);
}

void makeDemoSchool(const QString& folder, const QDate& today) {
    const QString dir = QFileInfo(folder).absoluteFilePath();
    const FolderContents contents = folderContents(dir);
    if (contents == FolderContents::StandInSchool)
        return;
    // Hidden entries count as well, so a folder that looks empty in a file manager can still be
    // refused. A genuine school ends up here too.
    if (QFileInfo::exists(dir) && !QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        throw SetupError(QStringLiteral("في المجلد %1 ملفات أخرى؛ لا تُنشأ المدرسة التجريبية فوقها.")
                             .arg(data::displayPath(dir)));
    const QString parent = QFileInfo(dir).absolutePath();
    if (!QDir().mkpath(parent))
        throw SetupError(QStringLiteral("تعذّر إنشاء المجلد %1.").arg(data::displayPath(parent)));
    // Made in the destination's parent so that both lie on one file system, where a rename moves
    // the folder whole. Until automatic removal is turned off at the end, each return or throw
    // deletes it with its contents.
    QTemporaryDir made(parent + QStringLiteral("/.tardel-demo-XXXXXX"));
    if (!made.isValid())
        throw SetupError(QStringLiteral("تعذّر الكتابة في المجلد %1.").arg(data::displayPath(parent)));
    sample::Options options;
    options.outDir = made.path();
    options.schools = 2;
    options.studentsPerSchool = 300;
    options.lateTodayPercent = 10;
    options.seed = 7;
    options.today = today;
    try {
        sample::generate(options);
    } catch (const std::exception& e) {
        throw SetupError(
            QStringLiteral("تعذّر إنشاء المدرسة التجريبية: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    // An empty folder of that name (one the clerk made, or left by an
    // earlier try) gives way; anything that appeared meanwhile does not.
    QDir().rmdir(dir);
    const QByteArray from = QFile::encodeName(made.path());
    const QByteArray to = QFile::encodeName(dir);
    int moved = renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    // A file system without the no-replace rename: the name was free a
    // moment ago, and a plain rename never replaces a folder that holds
    // anything.
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) && !QFileInfo::exists(dir))
        moved = std::rename(from.constData(), to.constData());
    // Another start of the program made the demo at the same moment: its
    // school serves as well as this one.
    if (moved != 0 && folderContents(dir) == FolderContents::StandInSchool)
        return;
    if (moved != 0)
        throw SetupError(QStringLiteral("تعذّر وضع المدرسة التجريبية في %1: %2.")
                             .arg(data::displayPath(dir), QString::fromLocal8Bit(std::strerror(errno))));
    // The folder now lives under its final name, so the destructor must no longer remove anything.
    // The return above leaves removal on, which discards this surplus demo when another one got
    // there first.
    made.setAutoRemove(false);
}

// Both results are thrown away: getting through without an exception is the proof that the server
// can be used. The address is parsed first, so a badly written one is reported before any read is
// tried. Exceptions other than DbError pass through to the caller.
std::optional<QString> serverProblem(const QString& address) {
    try {
        data::parseServerAddress(address);
        lateness::readSchoolList(address, lateness::Nulls::Empty);
    } catch (const data::DbError& e) {
        return e.message();
    }
    return std::nullopt;
}

void copyGenuineSchool(const QString& fromDir, const QString& newDir) {
    // Only the parent is made here; newDir itself is left to the copy.
    QDir().mkpath(QFileInfo(newDir).absolutePath());
    try {
        copy::copyToStandInFolder(fromDir, newDir, [](const QString&) {});
    } catch (const copy::CopyError& e) {
        throw SetupError(e.message());
    } catch (const jet::ReadError& e) {
        throw SetupError(e.message());
    } catch (const data::DbError& e) {
        throw SetupError(e.message());
    } catch (const std::exception& e) {
        throw SetupError(QStringLiteral("تعذّر نسخ المدرسة من %1: %2")
                             .arg(data::displayPath(fromDir), QString::fromLocal8Bit(e.what())));
    }
}

} // namespace tardel::school_setup
