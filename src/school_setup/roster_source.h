#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// Reading a school's roster file into rows of texts: CSV (UTF-8 or
// Windows-1256), XLSX and XLS. Which columns mean what is roster.h's affair;
// these readers only turn a file into rows, so every format shares one
// column logic and tests feed the readers memory buffers.
namespace tardel::school_setup {

// A roster file that cannot be read, with one Arabic sentence saying why.
class RosterError {
public:
    explicit RosterError(QString message) : m_message(std::move(message)) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// One row of the file: the line (CSV) or sheet row (XLSX, XLS) it starts on,
// counted from 1 as the clerk sees it in an editor or a spreadsheet.
struct SourceRow {
    int line = 0;
    QStringList cells;
};

class RowSource {
public:
    virtual ~RowSource() = default;
    // The next row, or nothing at the end. Throws RosterError.
    virtual std::optional<SourceRow> next() = 0;
};

// What a reader takes at most, so that a hostile or mistaken file ends with
// a sentence instead of filling the memory.
struct ReadLimits {
    qint64 fileBytes = 32 * 1024 * 1024;     // a CSV or XLS file, an XLSX file
    qint64 unpackedBytes = 64 * 1024 * 1024; // one part of an XLSX file, unpacked
    int rows = 50000;
    int columns = 256;
};

enum class RosterFormat { Csv, Xlsx, Xls };

// The rows of a CSV text: UTF-8 with or without a byte-order mark, else
// Windows-1256 when the text reads as Arabic; comma, semicolon or tab as the
// delimiter, whichever the first twenty lines use most (title lines above
// the headers have none); quoted cells may hold
// delimiters, doubled quotes and line breaks.
std::unique_ptr<RowSource> csvRows(const QByteArray& bytes, const ReadLimits& limits = {});

// The rows of the first sheet of an XLSX file (shared strings and inline
// texts; numbers as written, whole numbers without a fraction).
std::unique_ptr<RowSource> xlsxRows(const QString& path, const ReadLimits& limits = {});

// The rows of the first sheet of an XLS (BIFF) file.
std::unique_ptr<RowSource> xlsRows(const QString& path, const ReadLimits& limits = {});

// The format of a file by its name, then by its first bytes: a zip is XLSX,
// an OLE2 compound file is XLS, anything else is read as CSV.
RosterFormat formatOf(const QString& path, const QByteArray& firstBytes);

// Opens a roster file of any of the formats. The path is checked with stat
// first: a folder, a FIFO, a device or a file over the size limit is refused
// without opening it, so nothing ever blocks. Throws RosterError.
std::unique_ptr<RowSource> openRosterFile(const QString& path, const ReadLimits& limits = {});

// Whether a reader hands the row on: false for a blank one; counts it in
// kept and throws RosterError once more rows than the limit were kept.
bool keepRow(const SourceRow& row, int& kept, const ReadLimits& limits);

} // namespace tardel::school_setup
