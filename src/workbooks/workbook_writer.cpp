/*
 * Lays a Sheet out as a one-worksheet xlsx file, top to bottom: title lines, column titles, rows,
 * footer. writeWorkbook moves a single row counter down the page and passes each cell to writeText
 * or writeValue, which leave a cell untouched when there is nothing to put in it. Workbook owns
 * the library's handle, and the file is finished in its close(). Failures travel as OutputError
 * inside and leave as a Written.
 */
#include "output/xlsx.h"
#include "workbooks.h"

#include <QFile>
#include <cerrno>
#include <xlsxwriter.h>

namespace tardel::workbooks {

using output::cellFitted;
using output::CellKind;
using output::FooterItem;
using output::OutputError;
using output::Sheet;

namespace {

// A worksheet name: at most 31 characters, none of []:*?/\.
QString sheetName(const QString& title) {
    QString name = title;
    for (QChar c : {u'[', u']', u':', u'*', u'?', u'/', u'\\'})
        name.replace(c, u' ');
    name = name.trimmed().left(31);
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

class Workbook {
public:
    explicit Workbook(const QString& path) {
        m_path = QFile::encodeName(path);
        lxw_workbook_options options{};
        options.constant_memory = LXW_FALSE;
        m_book = workbook_new_opt(m_path.constData(), &options);
        if (!m_book)
            throw OutputError(QStringLiteral("libxlsxwriter: cannot create the workbook"));
    }
    // Reached with a book still held only when an exception skipped close(); the library frees its
    // memory in workbook_close.
    ~Workbook() {
        if (m_book)
            workbook_close(m_book);
    }
    void close() {
        // Cleared so that a value left by an earlier call is not taken for the cause of this
        // failure.
        errno = 0;
        const lxw_error error = workbook_close(m_book);
        // The library's own error says only "zip error"; the system's says
        // why (a full disk).
        const int systemError = errno;
        // The library frees the book even when closing fails, so the pointer is dropped before the
        // throw, or the destructor would close it twice.
        m_book = nullptr;
        if (error != LXW_NO_ERROR)
            throw OutputError(QString::fromUtf8(lxw_strerror(error)),
                              systemError == ENOSPC || systemError == EDQUOT ? systemError : 0);
    }
    lxw_workbook* get() const { return m_book; }

private:
    QByteArray m_path;
    lxw_workbook* m_book = nullptr;
};

} // namespace

namespace {

void writeText(lxw_worksheet* ws, int row, int col, const QString& text, lxw_format* format = nullptr) {
    if (text.isEmpty())
        return;
    const lxw_error error = worksheet_write_string(ws, row, static_cast<lxw_col_t>(col),
                                                   cellFitted(text).toUtf8().constData(), format);
    if (error != LXW_NO_ERROR)
        throw OutputError(QString::fromUtf8(lxw_strerror(error)));
}

void writeValue(lxw_worksheet* ws, int row, int col, CellKind kind, const QVariant& value,
                lxw_format* duration) {
    // A missing value stays a blank cell; converted, it would show as 0 or 0:00.
    if (!value.isValid() || value.isNull())
        return;
    switch (kind) {
    case CellKind::Number: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // A value that does not parse as a number, such as "12a", is kept as text.
        if (ok)
            worksheet_write_number(ws, row, static_cast<lxw_col_t>(col), d, nullptr);
        else
            writeText(ws, row, col, value.toString());
        return;
    }
    // The value is in minutes: 90 / 1440 = 0.0625 shows as 1:30, and 1500 shows as 25:00 because
    // [h] does not wrap at a day.
    case CellKind::Duration:
        // A time of day is a fraction of a day; [h]:mm shows it as h:mm.
        worksheet_write_number(ws, row, static_cast<lxw_col_t>(col), value.toDouble() / 1440.0, duration);
        return;
    case CellKind::Text:
        writeText(ws, row, col, value.toString());
        return;
    }
}

} // namespace

Written writeWorkbook(const Sheet& sheet, const QString& path) {
    // The library's failures become the caller's OutputError on its side of
    // the module.
    try {
        Workbook book(path);
        lxw_worksheet* ws = workbook_add_worksheet(book.get(), sheetName(sheet.title).toUtf8().constData());
        if (!ws)
            throw OutputError(QStringLiteral("libxlsxwriter: cannot add the worksheet"));
        worksheet_right_to_left(ws);
        lxw_format* bold = workbook_add_format(book.get());
        format_set_bold(bold);
        lxw_format* duration = workbook_add_format(book.get());
        format_set_num_format(duration, "[h]:mm");

        int row = 0;
        writeText(ws, row++, 0, sheet.title, bold);
        if (!sheet.schoolName.isEmpty())
            writeText(ws, row++, 0, sheet.schoolName);
        for (const QString& line : sheet.headerLines)
            writeText(ws, row++, 0, line);
        // Leaves a blank row: with a school name and two header lines, row is 4 here and the
        // column titles go to row 5.
        ++row;
        for (size_t c = 0; c < sheet.columns.size(); ++c) {
            writeText(ws, row, static_cast<int>(c), sheet.columns[c].title, bold);
            worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                 12 * sheet.columns[c].width, nullptr);
        }
        // The header row stays in view while the table scrolls.
        worksheet_freeze_panes(ws, static_cast<lxw_row_t>(row + 1), 0);
        ++row;
        for (const auto& cells : sheet.rows) {
            // A row shorter than the columns leaves the rest blank; cells beyond the last column
            // are dropped.
            for (size_t c = 0; c < sheet.columns.size() && c < cells.size(); ++c)
                writeValue(ws, row, static_cast<int>(c), sheet.columns[c].kind, cells[c], duration);
            ++row;
        }
        if (sheet.rows.empty() && !sheet.emptyText.isEmpty())
            writeText(ws, row++, 0, sheet.emptyText);
        ++row;
        for (const FooterItem& item : sheet.footer) {
            writeText(ws, row, 0, item.label, bold);
            writeValue(ws, row, 1, item.kind, item.value, duration);
            ++row;
        }
        // Closed here and not left to the destructor, which discards the error.
        book.close();
    } catch (const OutputError& e) {
        return {false, e.message(), e.systemError()};
    }
    return {};
}

} // namespace tardel::workbooks
