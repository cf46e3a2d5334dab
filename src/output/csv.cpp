/*
 * Turns a Sheet into one CSV byte array held in memory, then hands it to the atomic file writer.
 * Each value passes through field, which escapes it, before line joins the record, so line itself
 * adds no quoting.
 */
#include "csv.h"

#include "atomic_file.h"

#include <QIODevice>

namespace tardel::output {

namespace {

QString field(QString text, bool guardFormula) {
    // The apostrophe goes in before quoting, while the first character is still the text's own:
    // =1,2 becomes '=1,2 and then "'=1,2".
    if (guardFormula && !text.isEmpty()) {
        const QChar first = text.front();
        if (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
            first == u'\r')
            text.prepend(u'\'');
    }
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r') ||
        text.startsWith(u' ') || text.endsWith(u' ')) {
        // Inner quotes are doubled before the outer pair is added, so a"b becomes "a""b".
        text.replace(u'"', QStringLiteral("\"\""));
        return u'"' + text + u'"';
    }
    return text;
}

void line(QString& out, const QStringList& fields) {
    out += fields.join(u',');
    out += QStringLiteral("\r\n");
}

} // namespace

QByteArray csvBytes(const Sheet& sheet) {
    QString out;
    line(out, {field(sheet.title, true)});
    if (!sheet.schoolName.isEmpty())
        line(out, {field(sheet.schoolName, true)});
    for (const QString& l : sheet.headerLines)
        line(out, {field(l, true)});
    QStringList titles;
    for (const Column& c : sheet.columns)
        titles << field(c.title, true);
    line(out, titles);
    for (const auto& row : sheet.rows) {
        QStringList cells;
        for (size_t c = 0; c < sheet.columns.size(); ++c) {
            // The columns set the record's length: a short row is filled up with null values, and
            // surplus cells are dropped.
            const QVariant value = c < row.size() ? row[c] : QVariant();
            // Numbers are written as numbers; only text can hold a formula.
            cells << field(cellText(sheet.columns[c], value), sheet.columns[c].kind == CellKind::Text);
        }
        line(out, cells);
    }
    if (sheet.rows.empty() && !sheet.emptyText.isEmpty())
        line(out, {field(sheet.emptyText, true)});
    // A footer value has no column of its own, so a temporary untitled one carries its kind to
    // cellText.
    for (const FooterItem& item : sheet.footer)
        line(out, {field(item.label, true),
                   field(cellText(Column{QString(), item.kind}, item.value), item.kind == CellKind::Text)});
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

void writeCsv(const Sheet& sheet, const QString& path) {
    const QByteArray bytes = csvBytes(sheet);
    // The device keeps a write error; writeAtomically reports it.
    writeAtomically(path, [&bytes](QIODevice& file) { file.write(bytes); });
}

} // namespace tardel::output
