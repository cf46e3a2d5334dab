#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>
#include <vector>

// What every printed list and export holds, free of widgets: a title, lines
// that say what the list is, a table, and lines at its foot. The page,
// workbook and CSV builders take a Sheet; the windows and the export
// command build one.
namespace tardel::output {

enum class CellKind {
    Text,
    Number,   // a count, a week, a term: stored as a number in workbooks
    Duration, // minutes; shown as h:mm
};

struct Column {
    QString title;
    CellKind kind = CellKind::Text;
    double width = 1; // share of the page's width
};

// A labelled figure at the foot of a list: a counter or a total.
struct FooterItem {
    QString label;
    QVariant value;
    CellKind kind = CellKind::Number;
};

struct Sheet {
    QString title; // e.g. "قائمة المتأخرين"
    QString schoolName;
    QStringList headerLines; // what the list is: selection, date, week, term
    QStringList paragraphs;  // running text after the header lines, wrapped (letters)
    std::vector<Column> columns;
    // One value per column: QString for text, a number for numbers and
    // durations (minutes); an invalid QVariant is an empty cell.
    std::vector<std::vector<QVariant>> rows;
    std::vector<FooterItem> footer; // counters, totals
    QStringList signatures;         // who signs at the foot, side by side (letters)
    // A letter: shrunk to fit one page (down to half size) rather than run
    // onto a second page.
    bool onePage = false;
    // A wide table (many columns): printed on landscape pages.
    bool landscape = false;
    QString emptyText; // what an empty list says instead of a table
    QString fileStem;  // proposed file name, without extension
};

// The text of a cell as shown on paper and in CSV: durations as h:mm,
// numbers without a needless ".0".
QString cellText(const Column& column, const QVariant& value);

// "label: value" as the foot of a page shows it.
QString footerText(const FooterItem& item);

// A failure to write a file, in Arabic, naming the file.
// systemError is the errno behind it, when known (ENOSPC for a full disk).
class OutputError : public std::runtime_error {
public:
    explicit OutputError(const QString& message, int systemError = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_systemError(systemError) {}
    const QString& message() const { return m_message; }
    int systemError() const { return m_systemError; }
    // The clerk stopped the writing; nothing was written.
    static OutputError cancelled() {
        OutputError e(QStringLiteral("أُلغيت الكتابة؛ لم يُكتب ملف."));
        e.m_cancelled = true;
        return e;
    }
    bool isCancelled() const { return m_cancelled; }

private:
    QString m_message;
    int m_systemError = 0;
    bool m_cancelled = false;
};

} // namespace tardel::output
