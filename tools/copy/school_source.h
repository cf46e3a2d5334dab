#pragma once

#include "data/field_types.h"
#include "jet/table_reader.h"

#include <QString>
#include <QVariantList>
#include <memory>
#include <vector>

// Which tables of a data folder make a school for this program, read
// through jet::TableReader so that the genuine files and the stand-ins go
// through the very same code: ZIZ3.mdb's MAR1, and from each school file
// that MAR1 names (raRUVI.mdb when it names none) the grades, sections,
// students, weeks and lateness tables. Other tables of the school system's
// files are no business of this program and are not copied; binary (OLE)
// columns are left out.
namespace tardel::copy {

struct SourceTable {
    int file = 0;                           // index into SchoolSource::files()
    QString table;                          // as the file names it
    QString schema;                         // on a server: public, or m<code>aref
    std::vector<jet::ReaderColumn> columns; // the columns copied
    std::vector<int> positions;             // where each sits in the file's row
};

struct SourceFile {
    QString path;
    QString fileName; // the name it keeps in a copied folder
    std::shared_ptr<jet::TableReader> reader;
};

// The fields the program reads, per table: a school file without them is
// refused before anything is copied.
struct RequiredTable {
    QString table;
    QStringList fields;
};
const std::vector<RequiredTable>& requiredSchoolTables();
const RequiredTable& requiredSharedTable();

// The kind of column a copy stores a reader's kind as.
data::ColumnKind targetKind(jet::ValueKind kind);
// A reader's value as the target stores it (data::toStorage's input): a
// Yes/No becomes -1 or 0 as the school system counts it.
QVariant targetValue(const QVariant& value);

class SchoolSource {
public:
    // Opens every file of the folder that the copy needs, each by what its
    // header says it is. Throws jet::ReadError or data::DbError (a school
    // code no file name may hold), both in Arabic.
    explicit SchoolSource(const QString& dataDir);

    const std::vector<SourceFile>& files() const { return m_files; }
    const std::vector<SourceTable>& tables() const { return m_tables; }
    bool anyGenuine() const;

    // A table's rows, only the copied columns, values as the reader gives them.
    void readRows(const SourceTable& table, const std::function<void(const QVariantList&)>& visit) const;

private:
    void addFile(const QString& path, const QString& schema, const std::vector<RequiredTable>& wanted);
    std::vector<SourceFile> m_files;
    std::vector<SourceTable> m_tables;
};

} // namespace tardel::copy
