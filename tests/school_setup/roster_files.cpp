/*
 * Makes roster files in memory for the tests: text encoded as Windows-1256 through ICU, and a
 * minimal XLSX package zipped into a buffer by QuaZip. The workbook is built in one pass over the
 * rows that writes the sheet and collects the shared strings together, so that each index in the
 * sheet matches a place in the list. A failure that is checked here ends in qFatal, which stops
 * the whole test program and not just one test.
 */
#include "roster_files.h"

#include <QBuffer>
#include <QFile>
#include <QtTest>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <unicode/ucnv.h>
#include <vector>

namespace tardel::test {

QByteArray windows1256(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-1256", &status);
    // Windows-1256 needs one byte a character, so this is ample: three letters get 16 bytes and
    // use 3. The extra four keep the buffer from being empty for an empty text.
    std::vector<char> out(static_cast<size_t>(text.size()) * 4 + 4);
    // ICU calls do nothing once the status holds a failure, so a converter that did not open is
    // caught by the one check below. A character the encoding lacks is substituted and is no
    // failure.
    const int32_t length = ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                           reinterpret_cast<const UChar*>(text.utf16()),
                                           static_cast<int32_t>(text.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        qFatal("windows-1256 conversion failed");
    return QByteArray(out.data(), length);
}

namespace {

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

QString columnName(int column) {
    QString name;
    // Letters count from 1, with no zero digit, hence the two steps back by one. Column 27 becomes
    // 28, gives B, leaves 1, gives A: "AB".
    for (++column; column > 0; column = (column - 1) / 26)
        name.prepend(QChar(u'A' + (column - 1) % 26));
    return name;
}

void addPart(QuaZip& zip, const QString& name, const QByteArray& bytes) {
    QuaZipFile part(&zip);
    if (!part.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
        qFatal("cannot add a part to the workbook");
    part.write(bytes);
    part.close();
}

} // namespace

QByteArray xlsxWorkbook(const QList<QStringList>& rows, qint64 sheetPadding) {
    QStringList shared;
    QString sheet = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
    for (int r = 0; r < rows.size(); ++r) {
        sheet += QStringLiteral("<row r=\"%1\">").arg(r + 1);
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString& value = rows[r][c];
            const QString ref = columnName(c) + QString::number(r + 1);
            bool number = false;
            value.toDouble(&number);
            // The cell is left out but the column still counts, so "11", "", "x" fill A1 and C1.
            if (value.isEmpty())
                continue;
            if (number) {
                // The text goes in as given, so leading zeros stay in the file.
                sheet += QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(ref, value);
            } else {
                // The index is the list's size before the append. A repeated text is stored again
                // under its own index.
                sheet += QStringLiteral("<c r=\"%1\" t=\"s\"><v>%2</v></c>").arg(ref).arg(shared.size());
                shared.append(value);
            }
        }
        sheet += QStringLiteral("</row>");
    }
    sheet += QStringLiteral("</sheetData></worksheet>");
    QByteArray sheetBytes = sheet.toUtf8();
    // This many blanks are added after the root element, where XML allows them: the part grows and
    // the rows stay the same.
    if (sheetPadding > 0)
        sheetBytes.append(QByteArray(sheetPadding, ' '));
    QString strings =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
    for (const QString& s : shared)
        strings += QStringLiteral("<si><t>%1</t></si>").arg(escaped(s));
    strings += QStringLiteral("</sst>");

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        QuaZip zip(&buffer);
        if (!zip.open(QuaZip::mdCreate))
            qFatal("cannot make the workbook");
        // The sheet is found only through rId7 in the relationships, not under the customary
        // sheet1.xml.
        addPart(zip, QStringLiteral("xl/workbook.xml"),
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                "<sheets><sheet name=\"roster\" sheetId=\"1\" r:id=\"rId7\"/></sheets></workbook>");
        addPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"),
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId7\" Type=\"worksheet\" Target=\"worksheets/roster.xml\"/>"
                "</Relationships>");
        addPart(zip, QStringLiteral("xl/sharedStrings.xml"), strings.toUtf8());
        addPart(zip, QStringLiteral("xl/worksheets/roster.xml"), sheetBytes);
        // Closing writes the zip's directory, without which the buffer is no readable archive.
        zip.close();
    }
    return buffer.data();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write a test file");
}

} // namespace tardel::test
