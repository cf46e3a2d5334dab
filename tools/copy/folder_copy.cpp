/*
 * Copies a school's data folder into a new folder of SQLite files that appears at its target only
 * after it has been checked. copyToStandInFolder() first turns down an unsuitable target, then has
 * copyInto() fill a temporary folder beside it. There each source file's tables go into one new
 * file, and after the commit each table is read back and compared with the count and checksum
 * taken while writing. Only then is the folder renamed to the target, so a failure during copying
 * or checking leaves no partial copy there.
 */
#include "folder_copy.h"

#include "checksum.h"
#include "data/db_error.h"
#include "data/school_files.h"
#include "jet/stand_in_reader.h"
#include "school_source.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <map>

namespace tardel::copy {

namespace {

// Doubles any quote inside the name, as SQL requires: a"b becomes "a""b".
QString quotedName(const QString& name) {
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// How a stand-in declares a column: the source's own words where the data
// layer reads them as the same kind, else the plain word for the kind.
QString declaredType(const jet::ReaderColumn& column) {
    const data::ColumnKind kind = targetKind(column.kind);
    if (!column.declaredType.isEmpty() && data::columnKindOf(column.declaredType) == kind)
        return column.declaredType;
    switch (kind) {
    case data::ColumnKind::Integer:
        return QStringLiteral("INTEGER");
    case data::ColumnKind::Real:
        return QStringLiteral("DOUBLE");
    case data::ColumnKind::DateTime:
        return QStringLiteral("DATETIME");
    default:
        return QStringLiteral("TEXT");
    }
}

// A new SQLite file, written in one transaction.
class NewFile {
public:
    // The random name keeps this connection apart from those of the other new files, several of
    // which can be open at once.
    explicit NewFile(const QString& path)
        : m_name(QStringLiteral("tardel-folder-copy-") + QUuid::createUuid().toString()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (!db.open())
            throw CopyError(QStringLiteral("تعذر إنشاء الملف %1: %2")
                                .arg(data::displayPath(path), db.lastError().text()));
        // The journal mode has to be set before BEGIN, since SQLite does not switch it to or from
        // WAL inside a transaction. With DELETE, a finished file stands alone, without a
        // write-ahead log beside it.
        run(QStringLiteral("PRAGMA journal_mode=DELETE"));
        run(QStringLiteral("BEGIN"));
    }
    // Closing without an earlier COMMIT rolls the transaction back, so an abandoned copy keeps
    // none of its rows. The inner block ends the handle before the connection is removed.
    ~NewFile() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    void run(const QString& sql) {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql))
            throw CopyError(
                QStringLiteral("تعذر إنشاء الملف البديل:\n%1\n%2").arg(sql, q.lastError().text()));
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    // Only the name is kept and the connection is looked up on each use, so no handle held here
    // outlives removeDatabase().
    QString m_name;
};

// Accepts a path that does not exist yet or an empty folder. Hidden and system entries count as
// content, so a folder with a single dot file is refused.
void refuseTarget(const QString& newDir) {
    const QFileInfo info(newDir);
    if (info.exists() && !info.isDir())
        throw CopyError(
            QStringLiteral("المسار %1 موجود وليس مجلداً؛ لم يُنسخ شيء.").arg(data::displayPath(newDir)));
    if (info.isDir() &&
        !QDir(newDir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        throw CopyError(
            QStringLiteral("المجلد %1 ليس فارغاً؛ انسخ إلى مجلد جديد.").arg(data::displayPath(newDir)));
    // The parent must exist already because the temporary folder is created in it.
    if (!QFileInfo(info.absolutePath()).isDir())
        throw CopyError(QStringLiteral("المجلد الذي يحوي %1 غير موجود.").arg(data::displayPath(newDir)));
}

std::vector<CopiedTable> copyInto(const SchoolSource& source, const QString& work,
                                  const std::function<void(const QString&)>& progress) {
    std::vector<CopiedTable> copied;
    // One new file per source file, each table as the program reads it.
    std::map<int, std::unique_ptr<NewFile>> files;
    for (const SourceTable& t : source.tables()) {
        // Opened at the first table that belongs to it and kept open, so the tables of different
        // files may come in any order.
        auto& file = files[t.file];
        if (!file)
            file = std::make_unique<NewFile>(QDir(work).filePath(source.files()[t.file].fileName));
        QStringList definitions, marks;
        for (const auto& c : t.columns) {
            definitions << quotedName(c.name) + u' ' + declaredType(c);
            marks << QStringLiteral("?");
        }
        file->run(QStringLiteral("CREATE TABLE %1 (%2)")
                      .arg(quotedName(t.table), definitions.join(QStringLiteral(", "))));
        QSqlQuery insert(file->db());
        const QString sql =
            QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quotedName(t.table), marks.join(u','));
        // Prepared only after CREATE TABLE, since SQLite checks the table when it compiles the
        // statement.
        if (!insert.prepare(sql))
            throw CopyError(
                QStringLiteral("تعذر إنشاء الملف البديل:\n%1\n%2").arg(sql, insert.lastError().text()));
        Checksum sum;
        source.readRows(t, [&](const QVariantList& row) {
            QVariantList seen;
            for (int c = 0; c < row.size(); ++c) {
                const data::ColumnKind kind = targetKind(t.columns[c].kind);
                QVariant stored;
                try {
                    stored = data::toStorage(kind, targetValue(row[c]));
                } catch (const data::DbError& e) {
                    // The row is counted only after its insert, so the one in hand is number
                    // rows() + 1; a failure on the first row reports 1.
                    throw CopyError(
                        QStringLiteral("تعذر نسخ الصف %1 من الجدول %2 في %3: %4")
                            .arg(sum.rows() + 1)
                            .arg(t.table, data::displayPath(source.files()[t.file].path), e.message()));
                }
                insert.addBindValue(stored);
                // The checksum is fed the stored value converted back, not the source's own,
                // because that is what reading the new file should return. A change of form made
                // by the conversion therefore does not count as a difference.
                seen << data::fromStorage(kind, stored);
            }
            if (!insert.exec())
                throw CopyError(QStringLiteral("تعذر نسخ الصف %1 من الجدول %2 في %3:\n%4")
                                    .arg(sum.rows() + 1)
                                    .arg(t.table, data::displayPath(source.files()[t.file].path),
                                         insert.lastError().text()));
            sum.add(seen);
        });
        insert.finish();
        progress(
            QStringLiteral("%1/%2: %3 صفاً").arg(source.files()[t.file].fileName, t.table).arg(sum.rows()));
        copied.push_back({source.files()[t.file].fileName, t.table, sum.rows(), sum.text()});
    }
    // Commits come once all tables of all files are written, and before the files are closed, as
    // closing first would discard the rows.
    for (auto& [index, file] : files)
        file->run(QStringLiteral("COMMIT"));
    // Destroys the NewFile objects and so closes their connections; the check below then opens
    // finished files through connections of its own.
    files.clear();

    // What the new files hold, read back through the stand-in reader.
    for (const CopiedTable& c : copied) {
        jet::StandInReader reader(QDir(work).filePath(c.schema));
        Checksum sum;
        reader.readRows(c.table, [&sum](const QVariantList& row) { sum.add(row); });
        // The order in which the reader returns the rows does not matter, as the sum is the same
        // for any order.
        if (sum.rows() != c.rows || sum.text() != c.checksum)
            throw CopyError(QStringLiteral("الجدول %1 في %2 لا يطابق الأصل بعد النسخ: %3 صفاً (الأصل %4)")
                                .arg(c.table, c.schema)
                                .arg(sum.rows())
                                .arg(c.rows));
        progress(QStringLiteral("تحقق %1/%2: %3 صفاً، المجموع %4")
                     .arg(c.schema, c.table)
                     .arg(sum.rows())
                     .arg(sum.text()));
    }
    return copied;
}

} // namespace

std::vector<CopiedTable> copyToStandInFolder(const QString& dataDir, const QString& newDir,
                                             const std::function<void(const QString&)>& progress) {
    refuseTarget(newDir);
    try {
        const SchoolSource source(dataDir);
        const QFileInfo target(newDir);
        // Created in the target's own parent folder so that the final rename need not cross file
        // systems. If anything throws before the rename, its destructor deletes the folder with
        // all it holds.
        QTemporaryDir work(QDir(target.absolutePath()).filePath(QStringLiteral(".tardel-copy-XXXXXX")));
        if (!work.isValid())
            throw CopyError(QStringLiteral("تعذر إنشاء مجلد مؤقت بجانب %1: %2")
                                .arg(data::displayPath(newDir), work.errorString()));
        auto copied = copyInto(source, work.path(), progress);

        // Into place in one rename; an empty folder that was there is
        // put back when that fails.
        const bool existed = target.isDir();
        // The rename needs the name to be free. rmdir removes only an empty folder, so anything
        // put there since refuseTarget() looked is kept and the copy stops.
        if (existed && !QDir().rmdir(target.absoluteFilePath()))
            throw CopyError(QStringLiteral("تعذر استعمال المجلد %1.").arg(data::displayPath(newDir)));
        if (!QDir().rename(work.path(), target.absoluteFilePath())) {
            if (existed)
                QDir().mkdir(target.absoluteFilePath());
            throw CopyError(QStringLiteral("تعذر نقل النسخة إلى %1.").arg(data::displayPath(newDir)));
        }
        // The folder now lives under the target's name, so the destructor must not try to remove
        // the old path.
        work.setAutoRemove(false);
        return copied;
    } catch (const jet::ReadError& e) {
        // Reader and data layer errors are passed on as CopyError with their message kept, so a
        // caller can handle them like the copy's own failures.
        throw CopyError(e.message());
    } catch (const data::DbError& e) {
        throw CopyError(e.message());
    }
}

} // namespace tardel::copy
