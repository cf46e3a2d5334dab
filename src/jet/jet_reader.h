#pragma once

#include "table_reader.h"

#include <memory>

namespace tardel::jet {

// A genuine Jet 3 / Jet 4 / ACE file read through mdbtools' library, opened
// read only (the program never writes a genuine file).
//
// The library hands every value over as text and gets some of it wrong, so
// only text, memo and decimal columns are taken from its text; each row is
// also split by the library's own row cracker, whose null mask tells NULL
// from an empty text (both arrive as text of length 0) and whose field
// positions give the fixed-size values (numbers, currency, dates) as
// stored. Dates are converted here (jet_values.h): libmdb 1.0.0 puts dates
// of leap years a day late and has no text for dates outside its range.
// Jet 3 text is converted from the file's code page (1256 for Arabic).
//
// What the file's size and page counts can tell is checked before the
// library is given the file; what they cannot is left to openReader's
// separate process (reader_guard.h).
class JetReader : public TableReader {
public:
    // Throws ReadError for a file that is not genuine, truncated, or that
    // the library refuses.
    explicit JetReader(const QString& path);
    ~JetReader() override;
    JetReader(const JetReader&) = delete;
    JetReader& operator=(const JetReader&) = delete;

    QString path() const override { return m_path; }
    FileKind kind() const override { return m_kind; }
    QStringList tables() override;
    std::vector<ReaderColumn> columns(const QString& table) override;
    void readRows(const QString& table, const std::function<void(const QVariantList&)>& visit) override;

    // The code page Jet 3 text is read in; 0 for Jet 4 and ACE (UCS-2).
    int codePage() const { return m_codePage; }

private:
    struct Library;
    QString m_path;
    FileKind m_kind;
    qint64 m_pages = 0;
    int m_codePage = 0;
    std::unique_ptr<Library> m_library;
};

} // namespace tardel::jet
