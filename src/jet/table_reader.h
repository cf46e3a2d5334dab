#pragma once

#include "file_kind.h"
#include "read_error.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

namespace tardel::jet {

// What a column holds, as the reader hands it over.
enum class ValueKind {
    Boolean,  // bool (a genuine Yes/No is never NULL)
    Integer,  // qint64: Byte, Integer, Long Integer
    Real,     // double: Single, Double, Decimal
    Currency, // double, from the stored ten-thousandths
    DateTime, // QDateTime in UTC (dates as stored, with no zone meant)
    Text,     // QString
    Memo,     // QString
    Binary,   // OLE and binary columns: not read, every value NULL
    Other,    // anything else, as text
};

struct ReaderColumn {
    QString name;
    ValueKind kind;
    // The type as the file declares it ("SMALLINT", "TEXT"); for a genuine
    // file the engine's type in the words a stand-in file uses for it.
    QString declaredType;
};

// One database file read table by table, never written. NULL comes as a
// null QVariant, an empty text as an empty (not null) QString.
//
// Two implementations: the genuine file through mdbtools' library
// (jet_reader.h) and the SQLite stand-in through Qt SQL
// (stand_in_reader.h), so whatever reads a school's tables reads both the
// same way. Failures throw ReadError with an Arabic sentence.
class TableReader {
public:
    virtual ~TableReader() = default;
    virtual QString path() const = 0;
    virtual FileKind kind() const = 0;
    // The user tables, in the file's order.
    virtual QStringList tables() = 0;
    // A table's columns in table order; ReadError when there is no such table.
    virtual std::vector<ReaderColumn> columns(const QString& table) = 0;
    // Every row of a table in stored order, one call per row.
    virtual void readRows(const QString& table, const std::function<void(const QVariantList&)>& visit) = 0;

    // Whether the file has a table of that name (compared without regard
    // to case, as the engines compare names), and its name as stored.
    QString storedTableName(const QString& table);
    // Every row at once.
    std::vector<QVariantList> rows(const QString& table);
};

// Opens a file by what its first bytes say it is. Genuine files are first
// read whole in a separate process (reader_guard.h), so a damaged file that
// would crash or hang the library fails with a sentence instead. Throws
// ReadError for anything else: missing, a folder or FIFO, empty, unknown,
// truncated or damaged.
std::unique_ptr<TableReader> openReader(const QString& path);

} // namespace tardel::jet
