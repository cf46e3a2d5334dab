/*
 * Reads the first worksheet of an Excel package and hands out its rows one at a time as plain text
 * cells. The XlsxSource constructor does all the work that needs the package: it finds the sheet,
 * loads the shared strings and unpacks the sheet into memory, and the package is closed when it
 * returns. next() then moves one XML reader forward through that sheet, and readRow() turns each
 * row element into cells, looking up shared strings by index. Failures leave as RosterError with a
 * sentence for the clerk.
 */
#include "roster_source.h"

#include "data/school_files.h"
#include "workbooks/workbooks.h"

#include <QFile>
#include <QXmlStreamReader>
#include <cmath>
#include <memory>

namespace tardel::school_setup {

namespace {

QString damaged(const QString& path) {
    return QStringLiteral("الملف %1 تالف أو ناقص، أو ليس ملف Excel (xlsx)؛ لم يُقرأ منه شيء.")
        .arg(data::displayPath(path));
}

// The package, opened read only through the workbooks module (libzip),
// closed again by the module.
class Package {
public:
    // Takes over the open handle. It may be null when opening failed, so the caller tests get()
    // before reading parts.
    Package(const workbooks::Workbooks* calls, void* package) : m_calls(calls), m_package(package) {}
    // A copy would close the same handle a second time.
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;
    ~Package() {
        if (m_package)
            m_calls->closePackage(m_package);
    }
    const workbooks::Workbooks* calls() const { return m_calls; }
    void* get() const { return m_package; }

private:
    const workbooks::Workbooks* m_calls;
    void* m_package;
};

// One part of the package, unpacked; never more than the limit, whatever
// size the package claims for it. Nothing when the part is not there.
std::optional<QByteArray> readPart(const Package& package, const QString& name, const QString& path,
                                   const ReadLimits& limits) {
    QByteArray bytes;
    // Damaged leaves the switch for the throw at the end, while TooLarge has a sentence of its
    // own. The limit is given there in whole megabytes: 67108864 bytes read as 64.
    switch (package.calls()->readPart(package.get(), name, limits.unpackedBytes, &bytes)) {
    case workbooks::PartRead::Read:
        return bytes;
    case workbooks::PartRead::Absent:
        return std::nullopt;
    case workbooks::PartRead::Damaged:
        break;
    case workbooks::PartRead::TooLarge:
        throw RosterError(
            QStringLiteral("الملف %1 يتمدد عند فك ضغطه إلى أكثر من %2 ميغابايت؛ هذا لا يكون قائمة "
                           "طلاب، فلم يُقرأ.")
                .arg(data::displayPath(path))
                .arg(limits.unpackedBytes / (1024 * 1024)));
    }
    throw RosterError(damaged(path));
}

QString attribute(const QXmlStreamReader& xml, QStringView localName) {
    // Compares local names without their prefix, so "id" finds r:id on a sheet element but not
    // sheetId. A missing attribute gives an empty string.
    for (const QXmlStreamAttribute& a : xml.attributes())
        if (a.name() == localName)
            return a.value().toString();
    return {};
}

// The path inside the package of the workbook's first sheet.
QString firstSheetPart(const Package& zip, const QString& path, const ReadLimits& limits) {
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    const auto workbook = readPart(zip, QStringLiteral("xl/workbook.xml"), path, limits);
    const auto rels = readPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), path, limits);
    if (!workbook || !rels)
        return fallback;
    QString id;
    // Stops at the first sheet element that has an id, in the order the workbook lists them, which
    // need not be the order of the part names.
    for (QXmlStreamReader xml(*workbook); !xml.atEnd() && id.isEmpty();)
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sheet")
            id = attribute(xml, u"id");
    for (QXmlStreamReader xml(*rels); !xml.atEnd();) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship" &&
            attribute(xml, u"Id") == id) {
            // A target with a leading slash counts from the package root, where part names have no
            // slash; any other counts from xl/. So "/xl/worksheets/sheet2.xml" and
            // "worksheets/sheet2.xml" both give "xl/worksheets/sheet2.xml".
            const QString target = attribute(xml, u"Target");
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
    // The reader must stand on the item's start element. The name is copied because the reader's
    // own view of it changes with the next token.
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
    // Below 1e15 a double holds every whole number exactly, so the cast loses no digit:
    // "1.012345678E9" becomes "1012345678". "12.5", and text that is no number, come back as
    // stored.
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
            // Letters are digits from 1 to 26: B gives 2, then C gives 2 * 26 + 3 = 55, less 1 is
            // 54. Refusing a fourth letter also keeps the sum far from overflowing.
            column = column * 26 + (c.unicode() - u'A' + 1);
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
        QString problem;
        const workbooks::Workbooks* calls = workbooks::workbooks(&problem);
        if (!calls)
            throw RosterError(QStringLiteral("لم يُقرأ الملف %1: %2").arg(data::displayPath(path), problem));
        // Lives as long as the constructor runs, so the file is also closed when a later step
        // throws. Nothing after this point may keep a reference to it.
        const Package zip(calls, calls->openPackage(path));
        if (!zip.get())
            throw RosterError(damaged(path));
        const QString sheetName = firstSheetPart(zip, path, limits);
        // A workbook without this part is accepted: the list stays empty, and a cell that points
        // into it reads as blank.
        if (const auto shared = readPart(zip, QStringLiteral("xl/sharedStrings.xml"), path, limits)) {
            QXmlStreamReader xml(*shared);
            // Items are appended even when their text is empty, because cells refer to them by
            // position.
            while (!xml.atEnd())
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
                    m_shared.append(textOfItem(xml));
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
        // atEnd() is also true after an XML error, so the two endings are told apart here. Rows
        // before the break have already been handed out by then, and a caller must not treat them
        // as a whole list until next() returns nothing.
        if (m_xml.hasError())
            throw RosterError(damaged(m_path));
        return std::nullopt;
    }

private:
    SourceRow readRow() {
        SourceRow row;
        bool ok = false;
        row.line = attribute(m_xml, u"r").toInt(&ok);
        // The row number is optional in the sheet. Without a usable one the row follows the last:
        // after row 7 comes 8, and a first row is 1.
        if (!ok || row.line <= 0)
            row.line = m_lastLine + 1;
        m_lastLine = row.line;
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::EndElement && m_xml.name() == u"row")
                break;
            if (token != QXmlStreamReader::StartElement || m_xml.name() != u"c")
                continue;
            int column = columnOf(attribute(m_xml, u"r"));
            if (column < 0)
                column = static_cast<int>(row.cells.size());
            const QString type = attribute(m_xml, u"t");
            QString value;
            while (!m_xml.atEnd()) {
                const auto inner = m_xml.readNext();
                if (inner == QXmlStreamReader::EndElement && m_xml.name() == u"c")
                    break;
                if (inner != QXmlStreamReader::StartElement)
                    continue;
                if (m_xml.name() == u"v")
                    value = m_xml.readElementText(QXmlStreamReader::IncludeChildElements);
                else if (m_xml.name() == u"is")
                    value = textOfItem(m_xml);
            }
            // A shared cell stores an index, not text. An index that is no number or lies outside
            // the list gives a blank value, which is then skipped.
            if (type == u"s") {
                bool indexOk = false;
                const int index = value.toInt(&indexOk);
                value = indexOk && index >= 0 && index < m_shared.size() ? m_shared[index] : QString();
            } else if (type.isEmpty() || type == u"n") {
                value = numberText(value);
            }
            // Tested before the column limit, so empty cells far to the right, such as formatted
            // ones, neither widen the row nor get the file refused.
            if (value.isEmpty())
                continue;
            if (column >= m_limits.columns)
                throw RosterError(QStringLiteral("في الصف %1 من الملف %2 قيمة بعد العمود %3؛ هذا لا يكون "
                                                 "قائمة طلاب.")
                                      .arg(row.line)
                                      .arg(data::displayPath(m_path))
                                      .arg(m_limits.columns));
            // Blank cells are left out of the row until a later value needs them: with two cells
            // held and a value for column 4, three blanks are added and the last is overwritten.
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
    int m_lastLine = 0;
    int m_rows = 0;
};

} // namespace

std::unique_ptr<RowSource> xlsxRows(const QString& path, const ReadLimits& limits) {
    return std::make_unique<XlsxSource>(path, limits);
}

} // namespace tardel::school_setup
