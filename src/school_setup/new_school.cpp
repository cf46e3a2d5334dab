/*
 * Checks a new school's code, name and folder, and writes its two database files so that a failed
 * attempt is undone. makeSchool asks folderProblem, builds both files under temporary names inside
 * the folder, then moves them to their final names, the school file before the shared one.
 * makeSchoolOnServer runs the same makeSchool in a temporary folder and copies the result to the
 * server. Neither of them calls checkedSchoolCode or checkedSchoolName, so a caller has to run
 * these first and pass on the plain forms they return.
 */
#include "new_school.h"

#include "data/numeric_text.h"
#include "data/school_files.h"
#include "data/server_address.h"
#include "server_copy.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tardel::school_setup {

// Both alternatives are QString, so only the index tells them apart: 0 is the code to store, 1 the
// message. That is why the results are built with in_place_index and must be read by index.
std::variant<QString, QString> checkedSchoolCode(const QString& code) {
    const QString plain = data::asciiDigits(code).trimmed();
    bool ok = !plain.isEmpty() && plain.size() <= 20;
    // The ranges are spelled out because QChar's own letter test would accept Arabic letters as
    // well, and the code becomes part of a file name.
    for (const QChar c : plain)
        ok = ok && ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'));
    if (!ok)
        return std::variant<QString, QString>(
            std::in_place_index<1>,
            QStringLiteral("رمز المدرسة (--code) من 1 إلى 20 حرفاً لاتينياً أو رقماً، وليس «%1».").arg(code));
    return std::variant<QString, QString>(std::in_place_index<0>, plain);
}

// Returns the name at index 0 or the message at index 1, as checkedSchoolCode does. simplified()
// runs first, so tabs and line breaks inside the name become single blanks and are not refused as
// control characters.
std::variant<QString, QString> checkedSchoolName(const QString& name) {
    const QString plain = name.simplified();
    if (plain.isEmpty())
        return std::variant<QString, QString>(std::in_place_index<1>,
                                              QStringLiteral("اذكر اسم المدرسة (--name)."));
    for (const QChar c : plain)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return std::variant<QString, QString>(std::in_place_index<1>,
                                                  QStringLiteral("في اسم المدرسة (--name) محارف لا تُكتب."));
    return std::variant<QString, QString>(std::in_place_index<0>, plain);
}

namespace {

// Case is ignored so that ziz3.mdb or M12aref.MDB is recognised on a file system that tells the
// cases apart.
bool isSchoolFileName(const QString& name) {
    return name.compare(data::kSharedDbName, Qt::CaseInsensitive) == 0 ||
           name.compare(data::kDefaultSchoolDbName, Qt::CaseInsensitive) == 0 ||
           (name.startsWith(u'm', Qt::CaseInsensitive) &&
            name.endsWith(QStringLiteral("AREF.mdb"), Qt::CaseInsensitive));
}

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

void removeDatabaseFile(const QString& path) {
    // The empty suffix is the database itself; the others are the side files SQLite may leave
    // after an interrupted write. Removing a file that is not there does nothing.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// Puts a finished file in place under its final name; fails, rather than
// replacing it, when that name is taken.
void placeFile(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // The kernel checks the name and moves the file in one step, so no other process can take the
    // name in between, as it could with a separate existence test.
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return;
    if (errno == EEXIST)
        throw SetupError(QStringLiteral("ظهر الملف %1 في المجلد أثناء إنشاء المدرسة، فلم يُكتب فوقه شيء.")
                             .arg(data::displayPath(to)));
    // A file system without the no-replace rename: a hard link fails on a
    // taken name just as well.
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        // For a moment the file has both names, then the temporary one goes. The target name leads
        // to a complete file from the start.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return;
        }
        if (errno == EEXIST)
            throw SetupError(QStringLiteral("ظهر الملف %1 في المجلد أثناء إنشاء المدرسة، فلم يُكتب فوقه شيء.")
                                 .arg(data::displayPath(to)));
    }
    throw SetupError(
        QStringLiteral("تعذّر وضع الملف %1 في مكانه: %2.").arg(data::displayPath(to), errnoText()));
}

// Flushes the folder's entries, so that the new names survive a power failure. A folder that
// cannot be opened is passed over without an error, since both files are already in place by then.
void syncFolder(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void writeSharedFile(const QString& path, const NewSchool& school) {
    // The writer lives only in this function, so it is destroyed before makeSchool renames the
    // file. writeSchoolFile does the same.
    schema::Writer writer(path);
    writer.createSharedTables();
    writer.addSchools({{school.name, school.code}});
}

// The lists go in by dependency: sections name a grade's code, and students name both a grade's
// and a section's.
void writeSchoolFile(const QString& path, const NewSchool& school) {
    schema::Writer writer(path);
    writer.createSchoolTables(false, true);
    std::vector<schema::Grade> grades;
    for (const RosterGrade& g : school.roster.grades)
        grades.push_back({g.code, g.name});
    writer.addGrades(grades);
    std::vector<schema::Section> sections;
    for (const RosterSection& s : school.roster.sections)
        sections.push_back({s.gradeCode, s.code, s.name});
    writer.addSections(sections);
    // An empty text in the roster is stored as a null, not as an empty string.
    auto orNull = [](const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); };
    std::vector<schema::Student> students;
    students.reserve(school.roster.students.size());
    for (const RosterStudent& s : school.roster.students) {
        // The braces fill schema::Student by position, so this order must match the order of its
        // fields; swapping two names here would still compile. The mobile and email are set by
        // name below.
        schema::Student row{s.number,        orNull(s.name1), orNull(s.name2), orNull(s.name3),
                            orNull(s.name4), s.gradeCode,     s.sectionCode};
        row.guardianMobile = orNull(s.mobile);
        row.guardianEmail = orNull(s.email);
        students.push_back(std::move(row));
    }
    writer.addStudents(students);
    writer.addWeeks(school.weeks);
    // A school the program makes keeps, from its first day, who recorded,
    // changed or deleted each lateness row.
    writer.addLatenessAudit();
}

} // namespace

// The number of students comes from the caller and is not counted from school.roster, while the
// weeks are counted from school.
QString madeSchoolText(const NewSchool& school, const QString& dataDir, int students) {
    return QStringLiteral("أُنشئت المدرسة «%1» (الرمز %2) في %3: %4 طالباً، %5 أسبوعاً دراسياً.\n")
        .arg(school.name, school.code, data::displayPath(dataDir))
        .arg(students)
        .arg(school.weeks.size());
}

std::optional<QString> folderProblem(const QString& dataDir) {
    const QFileInfo info(dataDir);
    if (info.exists() && !info.isDir())
        return QStringLiteral("المسار %1 ليس مجلداً.").arg(data::displayPath(dataDir));
    if (!info.exists()) {
        // A missing folder is acceptable only when its parent exists, because makeSchool creates a
        // single level with mkdir.
        if (!QFileInfo(info.absolutePath()).isDir())
            return QStringLiteral("المجلد %1 غير موجود، ولا المجلد الذي فيه.")
                .arg(data::displayPath(dataDir));
        return std::nullopt;
    }
    // Hidden files are listed too, but subfolders are not, and files with other names do not stand
    // in the way. The temporary files of makeSchool start with a dot and so do not count as a
    // school.
    const QStringList names = QDir(dataDir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (isSchoolFileName(name))
            return QStringLiteral("في المجلد %1 مدرسة من قبل (الملف %2)؛ لا يُنشأ فيه شيء ولا يُكتب فوقه.")
                .arg(data::displayPath(dataDir), name);
    return std::nullopt;
}

// Up to the try block only the folder itself may have been created. From there on each exception
// goes through undo before it leaves as a SetupError.
void makeSchool(const QString& dataDir, const NewSchool& school, const StepObserver& beforeStep) {
    if (const auto problem = folderProblem(dataDir))
        throw SetupError(*problem);
    const QString dir = QFileInfo(dataDir).absoluteFilePath();
    // Remembers whether this call created the folder, so that undo leaves one that was there
    // before.
    bool madeFolder = false;
    if (!QFileInfo::exists(dir)) {
        if (!QDir().mkdir(dir))
            throw SetupError(QStringLiteral("تعذّر إنشاء المجلد %1.").arg(data::displayPath(dir)));
        madeFolder = true;
    }
    const QString sharedPath = data::sharedDbPath(dir);
    const QString schoolPath = data::schoolDbPath(dir, school.code);
    // The temporary files lie in the target folder itself, so placing them is a rename within one
    // file system. The process number keeps two running programs apart: process 4321 writes
    // .tardel-new-4321-ZIZ3.mdb.
    const QString stem =
        QStringLiteral("%1/.tardel-new-%2-").arg(dir).arg(QCoreApplication::applicationPid());
    const QString sharedTemp = stem + data::kSharedDbName;
    const QString schoolTemp = stem + QFileInfo(schoolPath).fileName();
    bool schoolPlaced = false;
    // Captures by reference, so it sees schoolPlaced as it stands at the moment of failure. The
    // placed school file goes only if this call put it there. The shared file needs no such flag:
    // it is placed last, and syncFolder after it reports no failure. rmdir removes only an empty
    // folder, so files from elsewhere are kept.
    auto undo = [&] {
        removeDatabaseFile(sharedTemp);
        removeDatabaseFile(schoolTemp);
        if (schoolPlaced)
            QFile::remove(schoolPath);
        if (madeFolder)
            QDir().rmdir(dir);
    };
    auto announce = [&beforeStep](MakeStep step) {
        // The observer is empty by default, and calling an empty std::function would throw.
        if (beforeStep)
            beforeStep(step);
    };
    try {
        if (QFileInfo::exists(sharedTemp) || QFileInfo::exists(schoolTemp))
            throw SetupError(QStringLiteral("في المجلد %1 ملف مؤقت من إنشاء آخر للمدرسة يجري الآن.")
                                 .arg(data::displayPath(dir)));
        announce(MakeStep::SharedFile);
        writeSharedFile(sharedTemp, school);
        announce(MakeStep::SchoolFile);
        writeSchoolFile(schoolTemp, school);
        announce(MakeStep::PlaceFiles);
        // The school file first: a folder is taken to hold a school once
        // ZIZ3.mdb is there.
        placeFile(schoolTemp, schoolPath);
        // Set only after placeFile has returned: if the name was taken, the file there belongs to
        // someone else and undo must not delete it.
        schoolPlaced = true;
        placeFile(sharedTemp, sharedPath);
        syncFolder(dir);
    } catch (const SetupError&) {
        undo();
        throw;
    } catch (const std::exception& e) {
        undo();
        throw SetupError(QStringLiteral("تعذّر إنشاء ملفات المدرسة في %1، ولم يبقَ منها شيء: %2")
                             .arg(data::displayPath(dir), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        undo();
        throw SetupError(
            QStringLiteral("تعذّر إنشاء ملفات المدرسة في %1، ولم يبقَ منها شيء.").arg(data::displayPath(dir)));
    }
}

bool isServerLocation(const QString& location) {
    return data::isServerAddress(location);
}

void makeSchoolOnServer(const QString& address, const NewSchool& school) {
    // Deleted with all its contents when the function ends, whether by return or by exception.
    const QTemporaryDir work;
    if (!work.isValid())
        throw SetupError(QStringLiteral("تعذّر إنشاء مجلد مؤقت لملفات المدرسة: %1").arg(work.errorString()));
    // This subfolder does not exist yet. Its parent does, which is what folderProblem asks for,
    // and makeSchool creates it.
    const QString folder = QDir(work.path()).filePath(QStringLiteral("school"));
    // Stands outside the try block because it already reports its failures as SetupError. The
    // server is not contacted until the files are complete.
    makeSchool(folder, school);
    try {
        const copy::ServerAddress server = copy::parseServerAddress(address);
        copy::CopyOptions options;
        options.addToSchoolList = true;
        // On a server that keeps the record of changes, the new school's
        // lateness rows are kept under it from the first.
        options.withAudit = copy::serverKeepsAudit(server);
        copy::copyDataFolder(
            folder, server, [](const QString&) {}, options);
    } catch (const copy::CopyError& e) {
        throw SetupError(e.message());
    }
}

} // namespace tardel::school_setup
