/*
 * Reads genuine Jet and ACE files through mdbtools and hands their rows out as Qt values. The
 * constructor settles what the other calls rest on: the kind, the page count, the open handle, the
 * text converters and the catalog. Both columns and readRows then load the table's definition
 * afresh with readTable, and readRows takes text from buffers bound to the library but numbers and
 * dates from the bytes of the current page. A file or table that fails a check ends in a
 * ReadError, and the handle and definitions are freed by their owners.
 */
#include "jet_reader.h"

#include "data/school_files.h"
#include "jet_values.h"

// The library's header includes glib inside extern "C"; glib's own C++
// parts must come first.
#include <glib.h>
#include <mdbtools.h>

#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace tardel::jet {

namespace {

// Text and memo values are copied into buffers of this size; a longer memo
// would be cut, so it is refused instead.
constexpr size_t kBindSize = 256 * 1024;

QString damaged(const QString& path) {
    return QStringLiteral("الملف %1 تالف أو ناقص، فلا يُقرأ.").arg(data::displayPath(path));
}

// Integer widths fall together here, and a type without a case, such as a replication id, becomes
// Other, which readAsText sends through the library's text.
ValueKind kindOf(int columnType) {
    switch (columnType) {
    case MDB_BOOL:
        return ValueKind::Boolean;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
        return ValueKind::Integer;
    case MDB_MONEY:
        return ValueKind::Currency;
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
        return ValueKind::Real;
    case MDB_DATETIME:
        return ValueKind::DateTime;
    case MDB_TEXT:
        return ValueKind::Text;
    case MDB_MEMO:
        return ValueKind::Memo;
    case MDB_OLE:
    case MDB_BINARY:
        return ValueKind::Binary;
    default:
        return ValueKind::Other;
    }
}

// Keeps apart what kindOf merges: MDB_INT and MDB_LONGINT are both Integer there, but SMALLINT and
// INTEGER here.
QString declaredTypeOf(int columnType) {
    switch (columnType) {
    case MDB_BOOL:
        return QStringLiteral("BIT");
    case MDB_BYTE:
        return QStringLiteral("BYTE");
    case MDB_INT:
        return QStringLiteral("SMALLINT");
    case MDB_LONGINT:
        return QStringLiteral("INTEGER");
    case MDB_MONEY:
        return QStringLiteral("CURRENCY");
    case MDB_FLOAT:
        return QStringLiteral("REAL");
    case MDB_DOUBLE:
        return QStringLiteral("DOUBLE");
    case MDB_NUMERIC:
        return QStringLiteral("DECIMAL");
    case MDB_DATETIME:
        return QStringLiteral("DATETIME");
    case MDB_OLE:
    case MDB_BINARY:
        return QStringLiteral("BLOB");
    default: // text, memo, replication ids: all read as text
        return QStringLiteral("TEXT");
    }
}

// Whether the value is taken from the library's text (the rest is decoded
// from the stored bytes, and binary values are not read).
bool readAsText(int columnType) {
    switch (kindOf(columnType)) {
    case ValueKind::Text:
    case ValueKind::Memo:
    case ValueKind::Other:
        return true;
    default:
        // A decimal is Real to the caller, yet its value arrives as text, which readRows turns
        // into a double.
        return columnType == MDB_NUMERIC;
    }
}

// Bytes a fixed-size value takes on the page. Zero means no size is known; readRows deals with
// Yes/No and text-read types before asking, so there zero can only mean binary.
int storedSize(int columnType) {
    switch (columnType) {
    case MDB_BYTE:
        return 1;
    case MDB_INT:
        return 2;
    case MDB_LONGINT:
    case MDB_FLOAT:
        return 4;
    case MDB_MONEY:
    case MDB_DOUBLE:
    case MDB_DATETIME:
        return 8;
    default:
        return 0;
    }
}

// Copies the bytes instead of casting the pointer, because a value may start at an address its
// type is not aligned for.
template <class T> T little(const unsigned char* p) {
    // Stored little-endian, as every machine we build for is.
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// Owns a definition from readTable and frees it on leaving the scope, also when a ReadError or the
// visitor's own exception passes through. It must not be copied, or the definition would be freed
// twice.
struct TableDef {
    MdbTableDef* def = nullptr;
    ~TableDef() {
        if (def)
            mdb_free_tabledef(def);
    }
};

} // namespace

// Holds the handle in a member of its own, so that it is closed even when the constructor throws
// after mdb_open and ~JetReader never runs.
struct JetReader::Library {
    MdbHandle* mdb = nullptr;
    ~Library() {
        if (mdb)
            mdb_close(mdb);
    }
};

JetReader::JetReader(const QString& path)
    : m_path(path), m_kind(fileKindOf(path)), m_library(std::make_unique<Library>()) {
    if (!isGenuine(m_kind)) {
        const QString refusal = refusalFor(m_kind, path);
        throw ReadError(
            refusal.isEmpty()
                ? QStringLiteral("الملف %1 ليس ملفاً أصلياً لنظام المدارس.").arg(data::displayPath(path))
                : refusal);
    }
    // A file is whole pages; the catalog is on page 2. A file cut short
    // anywhere but at a page boundary is caught here, before the library
    // reads past its end.
    const qint64 size = QFileInfo(path).size();
    const int pageSize = pageSizeOf(m_kind);
    // Pages 0 to 2 must be there. For Jet 4 that is 12288 bytes; a file of 14000 bytes is long
    // enough but leaves 1712 over, so it is refused.
    if (size < 3 * pageSize || size % pageSize != 0)
        throw ReadError(damaged(path));
    m_pages = size / pageSize;

    m_library->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    MdbHandle* mdb = m_library->mdb;
    // The library works out the page size for itself; the bounds checks below hold only if it
    // agrees with ours.
    if (!mdb || mdb->fmt->pg_size != pageSize)
        throw ReadError(damaged(path));
    // Must equal the size of the buffers readRows binds, as the library takes it for the room it
    // may write to.
    mdb_set_bind_size(mdb, kBindSize);
    if (m_kind == FileKind::Jet3) {
        // The library reads Jet 3 text as Windows-1252 unless told; the
        // school's files are in the code page their header names.
        m_codePage = textCodePage(mdb->f->code_page, mdb->f->lang_id);
        const QByteArray name = codePageName(m_codePage);
        iconv_t in = iconv_open("UTF-8", name.constData());
        iconv_t out = iconv_open(name.constData(), "UTF-8");
        if (in == reinterpret_cast<iconv_t>(-1) || out == reinterpret_cast<iconv_t>(-1))
            throw ReadError(QStringLiteral("لا يعرف النظام ترميز الملف %1 (%2).")
                                .arg(data::displayPath(path), QString::fromLatin1(name)));
        // The old converters are closed only once both new ones are open, so a failure above
        // leaves the handle a pair it can still close. From here the handle owns the new pair.
        iconv_close(mdb->iconv_in);
        iconv_close(mdb->iconv_out);
        mdb->iconv_in = in;
        mdb->iconv_out = out;
    }
    // Loaded once; tables and readTable walk the entries the handle keeps.
    if (!mdb_read_catalog(mdb, MDB_TABLE))
        throw ReadError(damaged(path));
}

JetReader::~JetReader() = default;

QStringList JetReader::tables() {
    QStringList names;
    MdbHandle* mdb = m_library->mdb;
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        // System tables are left off the list, though readTable does not refuse one asked for by
        // name.
        if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
            names << QString::fromUtf8(entry->object_name);
    }
    return names;
}

namespace {

// Finds the table by its exact name, case included, and returns a definition with its columns
// loaded. The caller owns it and must free it, which is what TableDef is for.
MdbTableDef* readTable(MdbHandle* mdb, const QString& table, qint64 pages, const QString& path) {
    MdbCatalogEntry* found = nullptr;
    for (unsigned i = 0; i < mdb->num_catalog && !found; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && QString::fromUtf8(entry->object_name) == table)
            found = entry;
    }
    if (!found)
        throw ReadError(
            QStringLiteral("لا يوجد في الملف %1 جدول باسم «%2».").arg(data::displayPath(path), table));
    // Page 0 is the file's header and pages count from 0, so a file of 10 pages can hold a
    // definition on pages 1 to 9 only.
    if (found->table_pg == 0 || static_cast<qint64>(found->table_pg) >= pages)
        throw ReadError(damaged(path));
    MdbTableDef* def = mdb_read_table(found);
    if (!def)
        throw ReadError(damaged(path));
    // The order matters: the count is checked before the columns are read, and the column array is
    // looked at only once that has succeeded. The upper limit is also the size of the field array
    // in readRows.
    if (def->num_cols == 0 || def->num_cols > MDB_MAX_COLS || !mdb_read_columns(def) ||
        def->columns->len != def->num_cols) {
        // No TableDef owns the definition yet, so it is freed by hand before the throw.
        mdb_free_tabledef(def);
        throw ReadError(damaged(path));
    }
    return def;
}

} // namespace

// The columns come in the definition's order, the same order in which readRows lays out each row's
// values.
std::vector<ReaderColumn> JetReader::columns(const QString& table) {
    TableDef t{readTable(m_library->mdb, table, m_pages, m_path)};
    std::vector<ReaderColumn> result;
    for (unsigned c = 0; c < t.def->num_cols; ++c) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(t.def->columns, c));
        result.push_back(
            {QString::fromUtf8(col->name), kindOf(col->col_type), declaredTypeOf(col->col_type)});
    }
    return result;
}

// Calls visit once per row, with one value per column. Rows already visited are not taken back
// when a later one throws, so a caller that needs the whole table must be ready to drop them.
void JetReader::readRows(const QString& table, const std::function<void(const QVariantList&)>& visit) {
    MdbHandle* mdb = m_library->mdb;
    TableDef t{readTable(mdb, table, m_pages, m_path)};
    const unsigned count = t.def->num_cols;
    std::vector<MdbColumn*> cols(count);
    // The library keeps pointers into these buffers and lengths for the whole scan, so neither
    // vector may be resized once binding starts. Each text column costs 256 KiB: twenty of them
    // take 5 MiB.
    std::vector<QByteArray> text(count);
    std::vector<int> lengths(count, 0);
    for (unsigned c = 0; c < count; ++c) {
        cols[c] = static_cast<MdbColumn*>(g_ptr_array_index(t.def->columns, c));
        if (readAsText(cols[c]->col_type)) {
            text[c].resize(static_cast<qsizetype>(kBindSize));
            // The library counts columns from 1 when binding.
            mdb_bind_column(t.def, static_cast<int>(c) + 1, text[c].data(), &lengths[c]);
        }
    }

    // No page holds more rows than this; more means the library is
    // walking the same pages again.
    const qint64 mostRows = m_pages * (mdb->fmt->pg_size / 4);
    qint64 seen = 0;
    const int pageSize = static_cast<int>(mdb->fmt->pg_size);
    std::vector<MdbField> fields(MDB_MAX_COLS);
    std::vector<int> fieldOf(count);
    mdb_rewind_table(t.def);
    while (mdb_fetch_row(t.def)) {
        // With 100 pages of 4096 bytes the limit is 100 × 1024 = 102400 rows; one more ends the
        // read instead of letting it circle.
        if (++seen > mostRows)
            throw ReadError(damaged(m_path));
        // The row just fetched is still on the current page: split it
        // again for its null mask and field positions.
        int start = 0;
        size_t size = 0;
        // The fetch has already moved cur_row past the row it filled, hence the minus one; the
        // test for 0 keeps -1 from being passed as a row number.
        if (t.def->cur_row == 0 ||
            mdb_find_row(mdb, static_cast<int>(t.def->cur_row) - 1, &start, &size) != 0)
            throw ReadError(damaged(m_path));
        // The low 13 bits are the offset in the page; the bits above them are the row's flags.
        start &= 0x1fff;
        const int found = mdb_crack_row(t.def, start, size, fields.data());
        // Cleared for each row, or a column this row lacks would keep its place from the row
        // before.
        std::fill(fieldOf.begin(), fieldOf.end(), -1);
        for (int f = 0; f < found && f < MDB_MAX_COLS; ++f) {
            if (fields[f].colnum >= 0 && static_cast<unsigned>(fields[f].colnum) < count)
                fieldOf[fields[f].colnum] = f;
        }

        QVariantList row;
        row.reserve(static_cast<qsizetype>(count));
        for (unsigned c = 0; c < count; ++c) {
            const int type = cols[c]->col_type;
            const int f = fieldOf[c];
            // Must come before the null test, which would turn every No into NULL. A row without
            // the column reads as No.
            if (type == MDB_BOOL) {
                // A Yes/No value is its bit in the null mask: set is Yes.
                row << QVariant(f >= 0 && !fields[f].is_null);
                continue;
            }
            // A column missing from the row (added to the table after the
            // row was written) is NULL, as the engine reads it.
            if (f < 0 || fields[f].is_null) {
                row << QVariant();
                continue;
            }
            if (readAsText(type)) {
                const int length = lengths[c];
                // A length of 262143 bytes or more leaves no sign whether the text was cut, so it
                // is refused even if it just fitted.
                if (length < 0 || static_cast<size_t>(length) >= kBindSize - 1)
                    throw ReadError(QStringLiteral("في الجدول «%1» من الملف %2 نص أطول مما يقرؤه البرنامج.")
                                        .arg(table, data::displayPath(m_path)));
                const QString value = QString::fromUtf8(text[c].constData(), length);
                if (type == MDB_NUMERIC)
                    row << QVariant(value.toDouble());
                else
                    row << QVariant(value);
                continue;
            }
            const int need = storedSize(type);
            if (need == 0) { // binary: not read
                // This null carries the byte array type, so it can be told from the untyped null
                // of an empty column.
                row << QVariant(QMetaType(QMetaType::QByteArray));
                continue;
            }
            // The value must lie inside the page and its field be wide enough: a double at 4090 in
            // a page of 4096 would end at 4098 and is refused.
            if (fields[f].start < 0 || fields[f].start + need > pageSize || fields[f].siz < need)
                throw ReadError(damaged(m_path));
            const unsigned char* p = mdb->pg_buf + fields[f].start;
            switch (type) {
            case MDB_BYTE:
                // A byte is unsigned, 0 to 255; the two wider integers are signed, so the bytes FE
                // FF in an MDB_INT give -2.
                row << QVariant(static_cast<qint64>(p[0]));
                break;
            case MDB_INT:
                row << QVariant(static_cast<qint64>(little<qint16>(p)));
                break;
            case MDB_LONGINT:
                row << QVariant(static_cast<qint64>(little<qint32>(p)));
                break;
            case MDB_FLOAT:
                row << QVariant(static_cast<double>(little<float>(p)));
                break;
            case MDB_DOUBLE:
                row << QVariant(little<double>(p));
                break;
            case MDB_MONEY:
                // Money is stored as a whole number of ten-thousandths: 125000 is 12.5.
                row << QVariant(static_cast<double>(little<qint64>(p)) / 10000.0);
                break;
            case MDB_DATETIME: {
                const QDateTime when = dateTimeFromSerial(little<double>(p));
                // A serial that makes no valid date becomes a null of date type, and the row is
                // still delivered.
                row << (when.isValid() ? QVariant(when) : QVariant(QMetaType(QMetaType::QDateTime)));
                break;
            }
            default:
                row << QVariant();
            }
        }
        // The scan is still open on the handle's one page buffer, so visit must not read through
        // this same reader.
        visit(row);
    }
}

} // namespace tardel::jet
