/*
 * Reads the first sheet of an old binary Excel workbook as rows of text. The constructor opens the
 * file and takes the sheet's size, throwing RosterError when either fails; next() then walks the
 * rows in order and hands out those keepRow accepts. Cell values pass through cellText, so callers
 * see text whatever type the cell was stored with.
 */
#include "roster_source.h"

#include "data/school_files.h"

#include <QFile>
#include <cmath>
#include <freexl.h>

namespace tardel::school_setup {

namespace {

QString damaged(const QString& path) {
    return QStringLiteral("الملف %1 تالف أو ليس ملف Excel (xls)؛ لم يُقرأ منه شيء.")
        .arg(data::displayPath(path));
}

QString cellText(const FreeXL_CellValue& cell) {
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE: {
        // A student number stored as 1012345678.0 becomes "1012345678", and 2.5 stays "2.5". Below
        // 1e15 a whole double is exact and fits qint64, so the cast loses nothing.
        const double v = cell.value.double_value;
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
            return QString::number(static_cast<qint64>(v));
        return QString::number(v, 'g', 15);
    }
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
    default:
        return {};
    }
}

// The first sheet, read cell by cell through FreeXL (which holds the whole
// workbook while open).
class XlsSource final : public RowSource {
public:
    XlsSource(const QString& path, const ReadLimits& limits) : m_path(path), m_limits(limits) {
        if (freexl_open(QFile::encodeName(path).constData(), &m_handle) != FREEXL_OK) {
            // A constructor that throws gets no destructor call, so the handle has to be released
            // here.
            close();
            throw RosterError(damaged(path));
        }
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(m_handle, 0) != FREEXL_OK ||
            freexl_worksheet_dimensions(m_handle, &m_rowCount, &columns) != FREEXL_OK) {
            close();
            throw RosterError(damaged(path));
        }
        // Columns past the limit are not read at all.
        m_columnCount = std::min<int>(columns, limits.columns);
    }
    ~XlsSource() override { close(); }

    std::optional<SourceRow> next() override {
        while (m_row < m_rowCount) {
            SourceRow row;
            row.line = static_cast<int>(m_row) + 1;
            // A cell that cannot be read still adds an empty text, so the later cells keep their
            // column positions.
            for (int c = 0; c < m_columnCount; ++c) {
                FreeXL_CellValue cell{};
                row.cells.append(
                    freexl_get_cell_value(m_handle, m_row, static_cast<unsigned short>(c), &cell) == FREEXL_OK
                        ? cellText(cell)
                        : QString());
            }
            // Moves on before keepRow is asked, so a row it turns down is not read again.
            ++m_row;
            if (keepRow(row, m_rows, m_limits))
                return row;
        }
        return std::nullopt;
    }

private:
    void close() {
        if (m_handle)
            freexl_close(m_handle);
        m_handle = nullptr;
    }

    QString m_path;
    ReadLimits m_limits;
    const void* m_handle = nullptr;
    unsigned int m_rowCount = 0;
    unsigned int m_row = 0;
    int m_columnCount = 0;
    int m_rows = 0;
};

} // namespace

std::unique_ptr<RowSource> xlsRows(const QString& path, const ReadLimits& limits) {
    return std::make_unique<XlsSource>(path, limits);
}

} // namespace tardel::school_setup
