/*
 * Reads the first sheet of an xlsx workbook as rows of text, with libzip for the package and
 * QXmlStreamReader for its parts. The constructor finds the sheet, unpacks it and the shared
 * strings into memory, and lets the package go before any row is read. next() then parses the
 * sheet step by step, with readRow building each row and resolving shared strings by index. Damage
 * to the package or the shared strings is therefore reported on construction, while broken sheet
 * XML shows only as the rows are read.
 */
#include "roster_source.h"

#include "data/school_files.h"

#include <QFile>
#include <QXmlStreamReader>
#include <cmath>
#include <memory>
#include <zip.h>

namespace tardel::school_setup {

namespace {

QString damaged(const QString& path) {
    return QStringLiteral("الملف %1 تالف أو ناقص، أو ليس ملف Excel (xlsx)؛ لم يُقرأ منه شيء.")
        .arg(data::displayPath(path));
}

// The package, opened read only. libzip rather than a library built on
// minizip: the workbook writer of the exports carries minizip's zip
// functions under the same names, and one process cannot hold both.
using Package = std::unique_ptr<zip_t, decltype(&zip_discard)>;

// One part of the package, unpacked; never more than the limit, whatever
// size the package claims for it. Nothing when the part is not there.
std::optional<QByteArray> readPart(zip_t* zip, const QString& name, const QString& path,
                                   const ReadLimits& limits) {
    // Part names are matched without regard to case. A missing part is left to the caller to
    // judge, since the shared strings may be absent but the sheet may not; a part that is there
    // but does not open is damage.
    const zip_int64_t index = zip_name_locate(zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return std::nullopt;
    const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> part(
        zip_fopen_index(zip, zip_uint64_t(index), 0), &zip_fclose);
    if (!part)
        throw RosterError(damaged(path));
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_fread(part.get(), buffer, sizeof buffer);
        if (got < 0)
            throw RosterError(damaged(path));
        if (got == 0)
            break;
        // Checked before the append, so bytes never grows past the limit; a part of exactly the
        // limit still passes. The limit holds for one part at a time.
        if (bytes.size() + got > limits.unpackedBytes)
            throw RosterError(
                QStringLiteral("الملف %1 يتمدد عند فك ضغطه إلى أكثر من %2 ميغابايت؛ هذا لا يكون قائمة "
                               "طلاب، فلم يُقرأ.")
                    .arg(data::displayPath(path))
                    .arg(limits.unpackedBytes / (1024 * 1024)));
        bytes.append(buffer, qsizetype(got));
    }
    return bytes;
}

// Compares the name without its prefix, so asking for "id" finds r:id on a sheet element and does
// not match sheetId. The result is empty when the attribute is missing.
QString attribute(const QXmlStreamReader& xml, QStringView localName) {
    for (const QXmlStreamAttribute& a : xml.attributes())
        if (a.name() == localName)
            return a.value().toString();
    return {};
}

// The path inside the package of the workbook's first sheet.
QString firstSheetPart(zip_t* zip, const QString& path, const ReadLimits& limits) {
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    // The workbook names its sheets in order with a relationship id, and the relationships part
    // maps that id to a file. Both are needed, as the first sheet need not be stored as
    // sheet1.xml.
    const auto workbook = readPart(zip, QStringLiteral("xl/workbook.xml"), path, limits);
    const auto rels = readPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), path, limits);
    if (!workbook || !rels)
        return fallback;
    QString id;
    // Stops at the first sheet element that has an id, which makes it the first sheet in workbook
    // order.
    for (QXmlStreamReader xml(*workbook); !xml.atEnd() && id.isEmpty();)
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sheet")
            id = attribute(xml, u"id");
    for (QXmlStreamReader xml(*rels); !xml.atEnd();) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship" &&
            attribute(xml, u"Id") == id) {
            const QString target = attribute(xml, u"Target");
            // A target with a leading slash counts from the package root, others from the xl
            // folder: "/xl/worksheets/sheet2.xml" and "worksheets/sheet2.xml" both give
            // "xl/worksheets/sheet2.xml".
            return target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
        }
    }
    return fallback;
}

// The text of the current element up to its end, the texts of its <t>
// elements only (rich text runs; phonetic runs left out).
QString textOfItem(QXmlStreamReader& xml) {
    QString text;
    int phonetic = 0;
    // Taken before the first readNext(), while the reader still stands on the opening tag. This
    // lets the same code serve si in the shared strings and is in a cell.
    const QString end = xml.name().toString();
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.name() == u"rPh")
            ++phonetic;
        else if (token == QXmlStreamReader::EndElement && xml.name() == u"rPh")
            --phonetic;
        else if (token == QXmlStreamReader::StartElement && xml.name() == u"t" && phonetic == 0)
            text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (token == QXmlStreamReader::EndElement && xml.name() == end)
            break;
    }
    return text;
}

// A number cell as the clerk sees it: a whole number without fraction or
// exponent (a student number typed as a number is stored "1.012345678E9").
QString numberText(const QString& stored) {
    bool ok = false;
    const double value = stored.toDouble(&ok);
    // Text that is no number, an empty one and a fraction such as "2.50" are returned just as
    // stored. The 1e15 bound keeps the cast to qint64 exact.
    if (ok && std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return stored;
}

// "BC12" -> 54 (from 0); -1 when the reference holds no column.
int columnOf(const QString& reference) {
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        if (c >= u'A' && c <= u'Z') {
            // Base 26 with A as 1, not 0: B gives 2, then C gives 2 * 26 + 3 = 55, and the final -
            // 1 makes it 54. Counting A as 0 would make "A" and "AA" the same column.
            column = column * 26 + (c.unicode() - u'A' + 1);
            // Three letters reach at most 18278, so column cannot overflow however long the
            // reference is.
            if (++letters > 3)
                return -1;
        } else {
            break;
        }
    }
    return letters == 0 ? -1 : column - 1;
}

class XlsxSource final : public RowSource {
public:
    XlsxSource(const QString& path, const ReadLimits& limits) : m_path(path), m_limits(limits) {
        int error = 0;
        // Opened with libzip's stricter consistency checks. The deleter is zip_discard, which
        // closes without writing anything back.
        const Package package(
            zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error), &zip_discard);
        if (!package)
            throw RosterError(damaged(path));
        zip_t* zip = package.get();
        const QString sheetName = firstSheetPart(zip, path, limits);
        // A workbook without shared strings is accepted; its cells then hold their values
        // themselves.
        if (const auto shared = readPart(zip, QStringLiteral("xl/sharedStrings.xml"), path, limits)) {
            QXmlStreamReader xml(*shared);
            while (!xml.atEnd())
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
                    m_shared.append(textOfItem(xml));
            // atEnd() is also true after a parse error, so without this check a cut-off list would
            // pass as a short one.
            if (xml.hasError())
                throw RosterError(damaged(path));
        }
        const auto sheet = readPart(zip, sheetName, path, limits);
        if (!sheet)
            throw RosterError(damaged(path));
        m_sheet = *sheet;
        m_xml.addData(m_sheet);
    }

    std::optional<SourceRow> next() override {
        while (!m_xml.atEnd()) {
            if (m_xml.readNext() != QXmlStreamReader::StartElement || m_xml.name() != u"row")
                continue;
            SourceRow row = readRow();
            if (keepRow(row, m_rows, m_limits))
                return row;
        }
        // Rows read before the damage may already have been handed out, so a caller should keep
        // none of them until next() has returned nothing.
        if (m_xml.hasError())
            throw RosterError(damaged(m_path));
        return std::nullopt;
    }

private:
    SourceRow readRow() {
        SourceRow row;
        bool ok = false;
        row.line = attribute(m_xml, u"r").toInt(&ok);
        // A row without a usable number follows the one before it: after row 5 it becomes 6. The
        // number goes into messages, so it should match what the clerk sees in Excel.
        if (!ok || row.line <= 0)
            row.line = m_lastLine + 1;
        m_lastLine = row.line;
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::EndElement && m_xml.name() == u"row")
                break;
            if (token != QXmlStreamReader::StartElement || m_xml.name() != u"c")
                continue;
            // A sheet may leave empty cells out, so the position comes from the cell's reference
            // rather than from counting elements.
            int column = columnOf(attribute(m_xml, u"r"));
            if (column < 0)
                column = static_cast<int>(row.cells.size());
            // Read before the inner loop, which moves the reader off the opening tag and so loses
            // its attributes.
            const QString type = attribute(m_xml, u"t");
            QString value;
            while (!m_xml.atEnd()) {
                const auto inner = m_xml.readNext();
                if (inner == QXmlStreamReader::EndElement && m_xml.name() == u"c")
                    break;
                if (inner != QXmlStreamReader::StartElement)
                    continue;
                // v holds a stored value or a shared string index, is holds text written in the
                // cell itself. Other children, such as a formula, are passed over.
                if (m_xml.name() == u"v")
                    value = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
                else if (m_xml.name() == u"is")
                    value = textOfItem(m_xml);
            }
            if (type == u"s") {
                bool indexOk = false;
                const int index = value.toInt(&indexOk);
                // An index that is no number or lies outside the list gives an empty text, and the
                // cell is then treated as blank.
                value = indexOk && index >= 0 && index < m_shared.size() ? m_shared[index] : QString();
            } else if (type.isEmpty() || type == u"n") {
                value = numberText(value);
            }
            // Comes before the column check, so blank cells that only carry formatting far to the
            // right do not get the file refused.
            if (value.isEmpty())
                continue;
            if (column >= m_limits.columns)
                throw RosterError(QStringLiteral("في الصف %1 من الملف %2 قيمة بعد العمود %3؛ هذا لا يكون "
                                                 "قائمة طلاب.")
                                      .arg(row.line)
                                      .arg(data::displayPath(m_path))
                                      .arg(m_limits.columns));
            // Fills the gap with empty texts: with only A filled, a value in D (column 3) adds
            // three entries, and the value then replaces the last. The check above bounds how far
            // this can grow.
            while (row.cells.size() <= column)
                row.cells.append(QString());
            row.cells[column] = value;
        }
        return row;
    }

    QString m_path;
    ReadLimits m_limits;
    QStringList m_shared;
    QByteArray m_sheet;
    QXmlStreamReader m_xml;
    // Line of the latest row, from which a row without a number takes its own.
    int m_lastLine = 0;
    int m_rows = 0;
};

} // namespace

std::unique_ptr<RowSource> xlsxRows(const QString& path, const ReadLimits& limits) {
    return std::make_unique<XlsxSource>(path, limits);
}

} // namespace tardel::school_setup
