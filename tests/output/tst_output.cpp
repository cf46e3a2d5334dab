// The page, workbook and CSV builders, read back as a reader would: a strict
// CSV reader, the workbook's own XML, and the PDF's text (pdftotext).
#include "fixture.h"
#include "output/atomic_file.h"
#include "output/csv.h"
#include "output/pages.h"
#include "output/write_sheet.h"
#include "output/xlsx.h"

#include <QDir>
#include <QDirIterator>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QXmlStreamReader>
#include <QtTest>
#include <numeric>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

using namespace tardel::output;

namespace {

// RFC 4180, strictly: a quote may only open a field or be doubled inside a
// quoted one; anything else is an error.
std::optional<std::vector<QStringList>> parseCsv(const QString& text) {
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    // quoted means the reader is between the quotes; wasQuoted means the current field was opened
    // by one. The second stays set after the closing quote, until a comma or line end starts a new
    // field.
    bool quoted = false, wasQuoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                // Two quotes in a row inside a quoted field stand for one: "a""b" is read as a"b.
                // The extra step over the second keeps it from closing the field.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            // Inside quotes, commas and line breaks are plain text, so they must not reach the
            // separator checks below. The sample's two-line reason depends on this.
            continue;
        }
        if (c == u'"') {
            // A quote after text, as in a"b", makes the whole input invalid.
            if (!field.isEmpty() || wasQuoted)
                return std::nullopt;
            quoted = wasQuoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
            wasQuoted = false;
        } else if (c == u'\r') {
            // A carriage return must be followed by a line feed; the pair ends the record and is
            // skipped together.
            if (i + 1 >= text.size() || text[i + 1] != u'\n')
                return std::nullopt;
            row << field;
            rows.push_back(row);
            row.clear();
            field.clear();
            wasQuoted = false;
            ++i;
        } else {
            // Text after the closing quote, as in "a"b, is an error.
            if (wasQuoted)
                return std::nullopt;
            field += c;
        }
    }
    if (quoted || !field.isEmpty() || !row.isEmpty())
        return std::nullopt; // every record ends with CRLF
    // Empty input gives an empty list of rows, not an error.
    return rows;
}

// Builds the common sheet of five columns for any number of rows. Zero rows leave the table empty,
// so that emptyText is needed.
Sheet sampleSheet(int rows = 3) {
    Sheet s;
    s.title = QStringLiteral("قائمة الطلاب المتأخرين");
    s.schoolName = QStringLiteral("متوسطة الملك فهد");
    s.headerLines = {QStringLiteral("التاريخ: 1448/7/7 هـ")};
    s.columns = {{QStringLiteral("رقم الطالب")},
                 {QStringLiteral("اسم الطالب"), CellKind::Text, 2},
                 {QStringLiteral("الأسبوع"), CellKind::Number},
                 {QStringLiteral("المدة"), CellKind::Duration},
                 {QStringLiteral("السبب"), CellKind::Text, 2}};
    // One reason holds quotes and a comma, one starts like a formula, one breaks its line. They
    // are dealt out in turn, so the default three rows hold one of each in this order.
    const QStringList reasons = {QStringLiteral("موعد \"طبي\", في المستشفى"),
                                 QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("سطر أول\nسطر ثان")};
    // The number is padded to four digits after "10": row 0 is 100000 and row 999 is 100999. The
    // duration is 65 minutes plus the row, so row 0 shows 1:05 and row 2 shows 1:07.
    for (int i = 0; i < rows; ++i)
        s.rows.push_back({QStringLiteral("10%1").arg(i, 4, 10, QChar(u'0')),
                          QStringLiteral("أحمد سعد القحطاني %1").arg(i), 13, 65 + i,
                          reasons[i % reasons.size()]});
    // The count follows the rows, but the total is a fixed 125 minutes, shown as 2:05, and is not
    // the sum of the column.
    s.footer = {{QStringLiteral("عدد المتأخرين"), rows, CellKind::Number},
                {QStringLiteral("مجموع ساعات التأخير"), 125, CellKind::Duration}};
    s.emptyText = QStringLiteral("لا يوجد طلاب متأخرون في هذا اليوم.");
    return s;
}

using tardel::test::pdfText;
using tardel::test::run;

// Takes what stands after "Pages:" up to the line's end. If pdfinfo printed nothing usable the
// result is 0, which fails the comparison with a real page count.
int pdfPages(const QString& path) {
    const QString info = QString::fromUtf8(run("pdfinfo", {path}));
    return info.section(QStringLiteral("Pages:"), 1).section(u'\n', 0, 0).trimmed().toInt();
}

// Cells of the workbook's first sheet by reference ("B7"), shared strings
// resolved; styles kept apart.
struct SheetXml {
    QHash<QString, QString> values;
    QHash<QString, QString> types;
    QHash<QString, QString> styles;
    // The unparsed XML, for settings that belong to the sheet and not to a cell, such as its
    // direction and the frozen rows.
    QString raw;
};
SheetXml readXlsx(const QString& path) {
    SheetXml out;
    QStringList shared;
    QXmlStreamReader strings(run("unzip", {"-p", path, "xl/sharedStrings.xml"}));
    while (!strings.atEnd()) {
        // Strings are kept in file order because cells refer to them by position. This holds while
        // each shared string has a single text element; one split into several would shift the
        // later positions.
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"t")
            shared << strings.readElementText();
    }
    const QByteArray sheet = run("unzip", {"-p", path, "xl/worksheets/sheet1.xml"});
    out.raw = QString::fromUtf8(sheet);
    QXmlStreamReader xml(sheet);
    // These carry over from a cell's opening tag to the value element inside it. A cell without a
    // value is never stored, so looking it up gives an empty string.
    QString ref, type, style;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"c") {
            ref = xml.attributes().value("r").toString();
            type = xml.attributes().value("t").toString();
            style = xml.attributes().value("s").toString();
        } else if (xml.isStartElement() && xml.name() == u"v") {
            const QString v = xml.readElementText();
            // For type "s" the value is a position in the shared list: 2 means the third string. A
            // position outside the list gives an empty string instead of a crash.
            out.values.insert(ref, type == u"s" ? shared.value(v.toInt()) : v);
            out.types.insert(ref, type);
            out.styles.insert(ref, style);
        }
    }
    return out;
}

} // namespace

// Each slot builds a sheet, usually from sampleSheet, writes it, and reads the result back with
// something other than the writer: parseCsv, unzip or the PDF tools. The slots share no state of
// their own, but they run in one process, so a setting such as the umask or the simulated full
// disk has to be put back. A slot whose name ends in _data supplies the rows for its namesake.
class TestOutput : public QObject {
    Q_OBJECT

private slots:
    void csvReadsBackWithAStrictReader() {
        const Sheet sheet = sampleSheet();
        const QByteArray bytes = csvBytes(sheet);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        // The three bytes skipped are the UTF-8 byte order mark checked just above; left in, they
        // would become part of the title.
        const auto rows = parseCsv(QString::fromUtf8(bytes.mid(3)));
        QVERIFY(rows);
        // Title, school, one header line, the column titles, three rows, the foot.
        QCOMPARE(rows->size(), size_t(9));
        QCOMPARE((*rows)[0], QStringList{sheet.title});
        QCOMPARE((*rows)[3].size(), 5);
        QCOMPARE((*rows)[4], QStringList({"100000", QStringLiteral("أحمد سعد القحطاني 0"), "13", "1:05",
                                          QStringLiteral("موعد \"طبي\", في المستشفى")}));
        // A text that would be a formula is written so that none runs.
        QCOMPARE((*rows)[5][4], QStringLiteral("'=HYPERLINK(\"x\")"));
        QCOMPARE((*rows)[6][4], QStringLiteral("سطر أول\nسطر ثان"));
        QCOMPARE((*rows)[7], QStringList({QStringLiteral("عدد المتأخرين"), "3"}));
        QCOMPARE((*rows)[8], QStringList({QStringLiteral("مجموع ساعات التأخير"), "2:05"}));
    }

    void formulaStartsAreDisarmed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("=") << "=1+1"
                           << "'=1+1";
        QTest::newRow("+") << "+1"
                           << "'+1";
        QTest::newRow("-") << "-1"
                           << "'-1";
        QTest::newRow("@") << "@SUM(A1)"
                           << "'@SUM(A1)";
        QTest::newRow("plain") << QStringLiteral("ظرف عائلي") << QStringLiteral("ظرف عائلي");
    }
    // The sheet has one cell and no foot, so the last record read back is that cell alone.
    void formulaStartsAreDisarmed() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        Sheet s;
        s.title = QStringLiteral("t");
        s.columns = {{QStringLiteral("c")}};
        s.rows = {{text}};
        const auto rows = parseCsv(QString::fromUtf8(csvBytes(s).mid(3)));
        QVERIFY(rows);
        QCOMPARE(rows->back(), QStringList{written});
    }

    void xlsxHoldsNamesNumbersAndTotalsInTheirCells() {
        QTemporaryDir dir;
        const QString path = dir.filePath("late.xlsx");
        writeXlsx(sampleSheet(), path);
        const SheetXml x = readXlsx(path);
        QVERIFY2(!x.raw.isEmpty(), "unzip could not read the workbook");
        // The direction belongs to the sheet's view and not to a cell, so it is looked for in the
        // raw XML.
        QVERIFY(x.raw.contains(QStringLiteral("rightToLeft=\"1\"")));
        // Title, school, header line, a blank row, then the column titles
        // on row 5, frozen below them.
        QCOMPARE(x.values.value("A1"), QStringLiteral("قائمة الطلاب المتأخرين"));
        QCOMPARE(x.values.value("B5"), QStringLiteral("اسم الطالب"));
        QVERIFY(!x.styles.value("B5").isEmpty()); // bold
        QVERIFY(x.raw.contains(QStringLiteral("ySplit=\"5\"")));
        QCOMPARE(x.values.value("A6"), QStringLiteral("100000"));
        QCOMPARE(x.types.value("A6"), QStringLiteral("s")); // a student number stays text
        QCOMPARE(x.values.value("B6"), QStringLiteral("أحمد سعد القحطاني 0"));
        QCOMPARE(x.values.value("C6"), QStringLiteral("13"));
        QCOMPARE(x.types.value("C6"), QString()); // a number
        // A duration is stored as a part of a day: 65 of 1,440 minutes, about 0.045. That keeps it
        // a number the reader can add up, while the cell's style shows it as hours and minutes.
        QCOMPARE(x.values.value("D6").toDouble(), 65.0 / 1440.0);
        QVERIFY(!x.styles.value("D6").isEmpty()); // shown h:mm
        QCOMPARE(x.values.value("E8"), QStringLiteral("سطر أول\nسطر ثان"));
        // The foot after a blank row: label beside its figure.
        QCOMPARE(x.values.value("A10"), QStringLiteral("عدد المتأخرين"));
        // Data takes rows 6 to 8 and row 9 is blank, so the foot's two lines stand on rows 10 and
        // 11.
        QCOMPARE(x.values.value("B10"), QStringLiteral("3"));
        QCOMPARE(x.values.value("B11").toDouble(), 125.0 / 1440.0);
    }

    void pdfTextHoldsTheListAndItsPages() {
        QTemporaryDir dir;
        const QString path = dir.filePath("late.pdf");
        const int pages =
            writePdf(sampleSheet(), path, {QStringLiteral("1448/7/7"), QStringLiteral("2026/12/16")});
        QCOMPARE(pages, 1);
        QCOMPARE(pdfPages(path), 1);
        // The expected strings follow the form pdfText returns, without blanks between words and
        // without the colon of a duration: 2:05 is looked for as 205.
        const QString text = pdfText(path);
        for (const QString& expected :
             {QStringLiteral("قائمةالطلابالمتأخرين"), QStringLiteral("متوسطةالملكفهد"),
              QStringLiteral("1448/7/7"), QStringLiteral("2026/12/16"), QStringLiteral("أحمدسعدالقحطاني2"),
              QStringLiteral("100002"), QStringLiteral("عددالمتأخرين3"),
              QStringLiteral("مجموعساعاتالتأخير205"), QStringLiteral("صفحة1من1")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));
    }

    void aThousandRowsTakeTheirPagesWithHeadersOnEach() {
        QTemporaryDir dir;
        const QString path = dir.filePath("long.pdf");
        const int pages =
            writePdf(sampleSheet(1000), path, {QStringLiteral("1448/7/7"), QStringLiteral("2026/12/16")});
        QCOMPARE(pdfPages(path), pages);
        // 1000 / 40 and 1000 / 8 allow between 25 and 125 pages. The range is wide so that a
        // change of font or spacing does not fail the test, while a lost or runaway table does.
        QVERIFY2(pages >= 1000 / 40 && pages <= 1000 / 8, qPrintable(QString::number(pages)));
        // Both markers are %1, so one argument fills the two places: page N of N.
        QVERIFY(pdfText(path, pages).contains(QStringLiteral("صفحة%1من%1").arg(pages)));
        // The page with the last row opens with the table's header again.
        int lastRowPage = pages;
        // Searches backwards, since the test does not assume that the last row is on the last
        // page. The loop also stops at page 1 without a match, which is why the row is checked
        // again after it.
        while (lastRowPage > 1 && !pdfText(path, lastRowPage).contains(QStringLiteral("100999")))
            --lastRowPage;
        QVERIFY(pdfText(path, lastRowPage).contains(QStringLiteral("100999")));
        QVERIFY(pdfText(path, lastRowPage).contains(QStringLiteral("اسمالطالب")));
        QVERIFY(pdfText(path, pages / 2).contains(QStringLiteral("اسمالطالب")));
    }

    void anEmptyListPrintsAPageThatSaysSo() {
        QTemporaryDir dir;
        const QString path = dir.filePath("empty.pdf");
        QCOMPARE(writePdf(sampleSheet(0), path, {QStringLiteral("1448/7/7"), QStringLiteral("2026/12/16")}),
                 1);
        // The phrase is looked for without its first word, which leaves the rest of emptyText to
        // be matched.
        QVERIFY(pdfText(path).contains(QStringLiteral("يوجدطلابمتأخرونفيهذااليوم")));
    }

    // A wide table turns the page; the others stay upright.
    void wideTablesArePrintedLandscape_data() {
        QTest::addColumn<bool>("landscape");
        QTest::newRow("portrait") << false;
        QTest::newRow("landscape") << true;
    }
    void wideTablesArePrintedLandscape() {
        QFETCH(bool, landscape);
        QTemporaryDir dir;
        const QString path = dir.filePath("wide.pdf");
        Sheet sheet = sampleSheet();
        sheet.landscape = landscape;
        writePdf(sheet, path, {QStringLiteral("1448/7/7"), QStringLiteral("2026/12/16")});
        const QString info = QString::fromUtf8(run("pdfinfo", {path}));
        // pdfinfo gives the size as width, "x", height and unit, for instance "842 x 595 pts".
        // After the split the width is at 0 and the height at 2, hence the need for three parts.
        const QStringList size =
            info.section(QStringLiteral("Page size:"), 1).section(u'\n', 0, 0).simplified().split(u' ');
        QVERIFY2(size.size() >= 3, qPrintable(info));
        QCOMPARE(size[0].toDouble() > size[2].toDouble(), landscape);
    }

    // A column whose share of the page is narrower than its widest word
    // (a date, a number) gets that word's width from the other columns.
    void noCellIsCut() {
        Sheet sheet;
        // The shares are 6, 0.2 and 0.2, together 6.4. A narrow column's plain share of 1,000 is
        // then 1000 * 0.2 / 6.4 = 31.25.
        sheet.columns = {{QStringLiteral("الاسم"), CellKind::Text, 6},
                         {QStringLiteral("آخر تأخر"), CellKind::Text, 0.2},
                         {QStringLiteral("مرات"), CellKind::Number, 0.2}};
        sheet.rows = {{QStringLiteral("أحمد علي سعد القحطاني"), QStringLiteral("1448/12/27"), 123456},
                      {QStringLiteral("خالد"), QStringLiteral("1448/6/1"), 7}};
        // The image is never painted on; it is the device whose resolution turns the point size
        // into widths. The same one must serve columnWidths and the metrics, or the two could not
        // be compared.
        QImage page(1000, 1400, QImage::Format_RGB32);
        const std::vector<double> widths = columnWidths(sheet, page, 1000);
        QCOMPARE(widths.size(), size_t(3));
        QFont font;
        font.setFamilies({QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")});
        font.setPointSizeF(8);
        const QFontMetricsF metrics(font, &page);
        // Their shares alone would cut them.
        QVERIFY(1000 * 0.2 / 6.4 < metrics.horizontalAdvance(QStringLiteral("1448/12/27")));
        QVERIFY(widths[1] > metrics.horizontalAdvance(QStringLiteral("1448/12/27")));
        QVERIFY(widths[2] > metrics.horizontalAdvance(QStringLiteral("123456")));
        QVERIFY(widths[0] > widths[1]); // the name keeps the rest
        // What the narrow columns gain the name column must lose, so the sum stays the page's
        // width, apart from rounding.
        QVERIFY(qAbs(std::accumulate(widths.begin(), widths.end(), 0.0) - 1000.0) < 1e-6);
    }

    // A word wider than the page (a reason typed without a blank) takes its
    // column no further than an even split of the page: the other columns
    // keep their widest words, and all of them stay on the page.
    void aWordWiderThanThePageLeavesTheOtherColumnsTheirRoom_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("120 letters") << 120;
        QTest::newRow("2,000 letters") << 2000;
    }
    void aWordWiderThanThePageLeavesTheOtherColumnsTheirRoom() {
        QFETCH(int, length);
        Sheet sheet = sampleSheet(3);
        // Column 4 is the reason. With no blank in it the text is a single word, so wrapping at
        // blanks cannot make it narrower.
        sheet.rows[1][4] = QString(length, u'x');
        QImage page(1000, 1400, QImage::Format_RGB32);
        const std::vector<double> widths = columnWidths(sheet, page, 1000);
        QCOMPARE(widths.size(), size_t(5));
        QVERIFY(qAbs(std::accumulate(widths.begin(), widths.end(), 0.0) - 1000.0) < 1e-6);
        const QFontMetricsF metrics(pageFont(8), &page);
        QVERIFY2(widths[0] > metrics.horizontalAdvance(QStringLiteral("100002")),
                 qPrintable(QString::number(widths[0])));
        // A name may wrap between its words, so the column has to hold its longest word and not
        // the whole name.
        QVERIFY2(widths[1] > metrics.horizontalAdvance(QStringLiteral("القحطاني")),
                 qPrintable(QString::number(widths[1])));
        QVERIFY2(widths[3] > metrics.horizontalAdvance(QStringLiteral("1:07")),
                 qPrintable(QString::number(widths[3])));
        // The long word's column stays under half the page, whether the word has 120 letters or
        // 2,000.
        QVERIFY(widths[4] < 1000.0 / 2);
    }

    // A text too long for any page is cut inside its cell with a visible
    // "…" (read back as three dots): the row stays on one page, with every
    // other column printed, and the totals after it.
    void aCellTooLongForThePageIsCutWithAMark() {
        QTemporaryDir dir;
        const QString path = dir.filePath("long.pdf");
        Sheet sheet = sampleSheet(3);
        QStringList words;
        for (int i = 0; i < 3000; ++i)
            words << QStringLiteral("كلمة");
        // With blanks between them the words can wrap, so it is the height of the cell that
        // exceeds the page here, not its width.
        sheet.rows[1][4] = words.join(u' ');
        QCOMPARE(writePdf(sheet, path, {QStringLiteral("1448/7/7"), QStringLiteral("2026/12/16")}), 1);
        const QString text = pdfText(path);
        QVERIFY2(text.contains(QStringLiteral("...")), qPrintable(text.left(2000)));
        const qsizetype printed = text.count(QStringLiteral("كلمة"));
        // The lower bound shows that the cell was filled before the cut, the upper one that it was
        // really cut.
        QVERIFY2(printed > 20 && printed < 3000, qPrintable(QString::number(printed)));
        // 100001, the name ending in 1 and 106 (1:06) belong to the cut row itself and show that
        // its other columns survived. 100002 and the count show that the table went on after it.
        for (const QString& expected :
             {QStringLiteral("100000"), QStringLiteral("100001"), QStringLiteral("100002"),
              QStringLiteral("أحمدسعدالقحطاني1"), QStringLiteral("105"), QStringLiteral("106"),
              QStringLiteral("عددالمتأخرين3")})
            QVERIFY2(text.contains(expected), qPrintable(expected));
    }

    // However many rows, the totals are never alone on a page: the page
    // that holds them holds the table's last row too.
    void theTotalsStayWithTheTable() {
        QTemporaryDir dir;
        int onePage = 0, morePages = 0;
        // Each length from 12 to 40 is printed, so the page's end falls at different places in the
        // table, also just where the last row fits and the totals do not.
        for (int rows = 12; rows <= 40; ++rows) {
            const QString path = dir.filePath(QStringLiteral("late%1.pdf").arg(rows));
            const int pages =
                writePdf(sampleSheet(rows), path, {QStringLiteral("1448/7/7"), QStringLiteral("2026/12/16")});
            (pages == 1 ? onePage : morePages)++;
            const QString last = pdfText(path, pages);
            QVERIFY2(last.contains(QStringLiteral("عددالمتأخرين%1").arg(rows)),
                     qPrintable(QString::number(rows)));
            // Rows count from 0, so the last of 12 rows is number 100011.
            QVERIFY2(last.contains(QStringLiteral("10%1").arg(rows - 1, 4, 10, QChar(u'0'))),
                     qPrintable(QStringLiteral("%1 rows: the totals alone on page %2").arg(rows).arg(pages)));
        }
        QVERIFY2(onePage > 0 && morePages > 0, qPrintable(QStringLiteral("%1 %2").arg(onePage).arg(
                                                   morePages))); // the rows crossed a page's end
    }

    // A disk that fills up half-way through the file: every writer says so,
    // the earlier file stays as it was, and nothing is left beside it.
    void aFullDiskKeepsTheEarlierFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("roomBytes");
        for (const char* kind : {"pdf", "letters", "csv"}) {
            QTest::addRow("%s, no room at all", kind) << QString::fromLatin1(kind) << qint64(0);
            QTest::addRow("%s, full after 1000 bytes", kind) << QString::fromLatin1(kind) << qint64(1000);
        }
    }
    void aFullDiskKeepsTheEarlierFile() {
        QFETCH(QString, kind);
        QFETCH(qint64, roomBytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(kind == u"csv" ? "late.csv" : "late.pdf");
        const PrintStamp stamp{QStringLiteral("1448/7/7"), QStringLiteral("2026/12/16")};
        // Used twice, first for the earlier file and then for the failing one. "letters" takes the
        // writePdf overload for several sheets in one file.
        auto write = [&] {
            if (kind == u"pdf")
                writePdf(sampleSheet(200), path, stamp);
            else if (kind == u"letters")
                writePdf(std::vector<Sheet>{sampleSheet(5), sampleSheet(5)}, path, stamp);
            else
                writeCsv(sampleSheet(200), path);
        };
        write();
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        const QByteArray old = earlier.readAll();
        earlier.close();
        // The second write produces about the same amount as the first, so a file smaller than the
        // limit would mean that the disk never fills and nothing is tested.
        QVERIFY(old.size() > roomBytes);

        failWritesAfterForTesting(roomBytes);
        bool failed = false;
        try {
            write();
        } catch (const OutputError& e) {
            failed = true;
            QVERIFY2(e.message().contains(QStringLiteral("القرص ممتلئ")), qPrintable(e.message()));
        }
        // Lifts the limit again, since the later slots write in this same process.
        failWritesAfterForTesting(std::nullopt);
        QVERIFY2(failed, "a write on a full disk was taken for a success");
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), old);
        // Hidden files are listed too, so a temporary file whose name starts with a dot would be
        // found.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(path).fileName()});
    }

    // A new file gets the process's umask; a replaced one keeps its mode.
    void newFilesFollowTheUmaskAndReplacedFilesKeepTheirMode() {
        QTemporaryDir dir;
        // umask returns the former mask, which is kept to be restored once the three files are
        // written. Under 027 a new file asked for with 0666 comes out as 0640.
        const mode_t before = ::umask(027);
        const QString fresh = dir.filePath("new.csv");
        const QString kept = dir.filePath("kept.csv");
        writeCsv(sampleSheet(), kept);
        ::chmod(QFile::encodeName(kept).constData(), 0604);
        writeCsv(sampleSheet(), fresh);
        // This write replaces a file whose mode was set to 0604. That differs from the 0640 a new
        // file gets here, so a lost mode cannot go unnoticed.
        writeCsv(sampleSheet(1), kept);
        ::umask(before);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        // 07777 keeps the permission bits and drops those that tell the file's type.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(::stat(QFile::encodeName(kept).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0604));
    }

    // Only a regular, writable file or a new name is written; everything
    // else is refused with a message, and left as it was.
    void onlyRegularFilesAreWrittenOver_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("fifo") << "fifo" << QStringLiteral("أنبوب");
        QTest::newRow("device") << "device" << QStringLiteral("جهاز");
        QTest::newRow("read-only file") << "read-only" << QStringLiteral("للقراءة فقط");
        QTest::newRow("link to a device") << "link to device" << QStringLiteral("جهاز");
    }
    // Makes a target of the given kind, notes its state, then asks refusedTargetMessage and tries
    // the three formats on it. The early answer and the thrown error must both name the same
    // reason.
    void onlyRegularFilesAreWrittenOver() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString path = dir.filePath("late.csv");
        const QByteArray target = QFile::encodeName(path);
        if (kind == u"fifo") {
            // Opening a pipe for writing normally waits until somebody reads from it, so the
            // refusal has to come before the open or the test would hang.
            QCOMPARE(::mkfifo(target.constData(), 0644), 0);
        } else if (kind.contains(u"device")) {
            // The same device as /dev/null, made here, so that a failing
            // test replaces nothing of the system's.
            const QByteArray node = kind == u"device" ? target : QFile::encodeName(dir.filePath("null"));
            if (::mknod(node.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("making a device node needs root");
            if (kind != u"device")
                QVERIFY(QFile::link(dir.filePath("null"), path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier");
            file.close();
            // Read-only by its mode bits, whoever runs the test (root too).
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ReadOther));
        }
        struct stat before {};
        // stat follows a link, so in the link case it is the device behind it that is compared
        // before and after.
        QCOMPARE(::stat(target.constData(), &before), 0);
        const auto refused = refusedTargetMessage(path);
        QVERIFY(refused);
        QVERIFY2(refused->contains(said), qPrintable(*refused));
        for (const char* format : {"csv", "xlsx", "pdf"}) {
            try {
                writeSheet(sampleSheet(), path, *formatNamed(QString::fromLatin1(format)),
                           {QStringLiteral("1448/7/7"), QStringLiteral("2026/12/16")});
                QFAIL(qPrintable(QStringLiteral("%1 was written over").arg(format)));
            } catch (const OutputError& e) {
                QVERIFY2(e.message().contains(said), qPrintable(e.message()));
            }
        }
        struct stat after {};
        QCOMPARE(::stat(target.constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        // A file swapped in by renaming would have another inode even with equal mode and content,
        // so this shows that the target was not replaced.
        QCOMPARE(after.st_ino, before.st_ino);
        // Content is compared for the regular file alone; the pipe and the devices hold none to
        // read back.
        if (kind == u"read-only") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("earlier"));
        }
    }

    // The databases of the data folder are never written over; the same
    // names elsewhere, and other names in the data folder, are ordinary.
    void theDataFoldersDatabasesAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("inDataFolder");
        QTest::addColumn<bool>("refused");
        QTest::newRow("the school's file") << "raRUVI.mdb" << true << true;
        QTest::newRow("the shared file") << "ZIZ3.mdb" << true << true;
        QTest::newRow("a school of MAR1") << "m114AREF.mdb" << true << true;
        QTest::newRow("its journal") << "m114AREF.mdb-wal" << true << true;
        QTest::newRow("a list in the data folder") << "late.csv" << true << false;
        QTest::newRow("the same name elsewhere") << "raRUVI.mdb" << false << false;
    }
    void theDataFoldersDatabasesAreRefused() {
        QFETCH(QString, name);
        QFETCH(bool, inDataFolder);
        QFETCH(bool, refused);
        QTemporaryDir dataDir, elsewhere;
        const QString path = (inDataFolder ? dataDir : elsewhere).filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The same bytes go into every row's file, late.csv included, so the answer can depend
        // only on the name and the folder.
        file.write("SQLite format 3");
        file.close();
        const auto message = refusedTargetMessage(path, dataDir.path());
        QCOMPARE(bool(message), refused);
        if (refused) {
            QVERIFY2(message->contains(QStringLiteral("ملفات بيانات المدرسة")), qPrintable(*message));
            // Also reached through another spelling of the folder.
            QVERIFY(
                refusedTargetMessage(dataDir.path() + QStringLiteral("/./") + name, dataDir.path() + u'/'));
        }
    }

    // The longest name a folder may hold is written, whatever the length
    // of the temporary file's name beside it.
    void aLongLegalFileNameIsWritten_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("csv") << "csv";
        QTest::newRow("xlsx") << "xlsx";
        QTest::newRow("pdf") << "pdf";
    }
    void aLongLegalFileNameIsWritten() {
        QFETCH(QString, format);
        QTemporaryDir dir;
        // For csv that is 246 letters, the dot and 3 more, for xlsx 245 and 4; both come to 250.
        // Common Linux file systems allow 255 bytes, so a temporary name made by adding more than
        // five characters to this one could not be created.
        const QString name = QString(250 - 1 - format.size(), u'x') + u'.' + format;
        QCOMPARE(name.size(), 250);
        const QString path = dir.filePath(name);
        writeSheet(sampleSheet(), path, *formatNamed(format),
                   {QStringLiteral("1448/7/7"), QStringLiteral("2026/12/16")});
        QVERIFY(QFileInfo(path).size() > 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    // A workbook cell holds 32,767 characters: a longer text is cut there
    // with a visible "…", and the rest of the row is written.
    void aTextLongerThanACellIsCutWithAMark_data() {
        QTest::addColumn<int>("length");
        // The mark counts towards the limit: from 32,768 characters on, 32,766 of the text are
        // kept and "…" makes the 32,767th. A text of exactly 32,767 is kept whole.
        QTest::addColumn<int>("kept");
        QTest::newRow("at the limit") << 32767 << 32767;
        QTest::newRow("one over") << 32768 << 32766;
        QTest::newRow("far over") << 100000 << 32766;
    }
    void aTextLongerThanACellIsCutWithAMark() {
        QFETCH(int, length);
        QFETCH(int, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath("long.xlsx");
        Sheet sheet = sampleSheet(1);
        QString reason;
        // The words carry changing digits, so a text that lost or shifted a few characters would
        // not match. The truncation then gives the exact length of the row.
        for (int i = 0; reason.size() < length; ++i)
            reason += QStringLiteral("سبب%1 ").arg(i % 10);
        reason.truncate(length);
        sheet.rows[0][4] = reason;
        writeXlsx(sheet, path);
        const SheetXml x = readXlsx(path);
        // The first data row is row 6, and the reason is the fifth column, E.
        const QString cell = x.values.value("E6");
        QCOMPARE(cell.size(), length <= kCellTextLimit ? length : kCellTextLimit);
        QCOMPARE(cell.left(kept), reason.left(kept));
        if (length > kCellTextLimit)
            QCOMPARE(cell.back(), QChar(0x2026));
        QCOMPARE(x.values.value("B6"), QStringLiteral("أحمد سعد القحطاني 0"));
        QCOMPARE(x.values.value("C6"), QStringLiteral("13"));
    }

    // A letter's paragraph longer than a page runs on to the next page; no
    // line of it is printed over the foot ("صفحة 1 من 2").
    void aParagraphLongerThanAPageRunsOn_data() {
        QTest::addColumn<bool>("onePage");
        QTest::newRow("letter") << true;
        QTest::newRow("list") << false;
    }
    void aParagraphLongerThanAPageRunsOn() {
        QFETCH(bool, onePage);
        QTemporaryDir dir;
        const QString path = dir.filePath("letter.pdf");
        Sheet letter = sampleSheet(2);
        // The letter asks for one page, yet its paragraph cannot fit on one; it must run on in
        // both settings rather than be cut.
        letter.onePage = onePage;
        QStringList words;
        // w0000 to w2499 are all different and five characters long, so each can be recognised on
        // the page and counted once.
        for (int i = 0; i < 2500; ++i)
            words << QStringLiteral("w%1").arg(i, 4, 10, QChar(u'0'));
        letter.paragraphs = {words.join(u' ')};
        const int pages = writePdf(letter, path, {QStringLiteral("1448/7/7"), QStringLiteral("2026/12/16")});
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        // Every word, on a page, above that page's foot.
        const QString html = QString::fromUtf8(run("pdftotext", {"-bbox", path, "-"}));
        QVERIFY(!html.isEmpty());
        QSet<QString> seen;
        const QStringList pageTexts = html.split(QStringLiteral("<page "));
        // The split leaves the document's head before the first page, so there is one part more
        // than there are pages, and the loop below starts from the second part.
        QCOMPARE(pageTexts.size() - 1, pages);
        const QRegularExpression word(
            QStringLiteral("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
        for (const QString& page : pageTexts.mid(1)) {
            // The foot is the lowest line of the page that is not the
            // paragraph's.
            double footTop = 0, lowest = 0;
            for (auto m = word.globalMatch(page); m.hasNext();) {
                const auto hit = m.next();
                const QString text = hit.captured(3);
                // Five characters starting with w mark a word of the paragraph, and its lower edge
                // counts. For other text the upper edge counts, and the largest of these is the
                // top of the foot.
                if (text.size() == 5 && text.startsWith(u'w')) {
                    seen.insert(text);
                    lowest = std::max(lowest, hit.captured(2).toDouble());
                } else {
                    footTop = std::max(footTop, hit.captured(1).toDouble());
                }
            }
            // On a page without any of the paragraph lowest stays 0, so the check passes there.
            QVERIFY2(
                lowest < footTop,
                qPrintable(QStringLiteral("a line at %1 reaches the foot at %2").arg(lowest).arg(footTop)));
        }
        // The set ignores repeats, so its size reaches 2,500 only if no word was lost between the
        // pages.
        QCOMPARE(seen.size(), words.size());
    }

    // The folder is moved or renamed while a file is written into it: the
    // clerk is told so in Arabic, the earlier file stays as it was in the
    // folder's new place, and no temporary file is left anywhere.
    void aFolderMovedDuringTheWriteKeepsNothing_data() {
        QTest::addColumn<bool>("byPath");
        QTest::addColumn<QString>("move");
        for (const bool byPath : {false, true}) {
            for (const char* move : {"renamed", "moved into another folder", "replaced by a new folder"})
                QTest::addRow("%s, %s", byPath ? "library writing by name" : "device", move)
                    << byPath << QString::fromLatin1(move);
        }
    }
    void aFolderMovedDuringTheWriteKeepsNothing() {
        QFETCH(bool, byPath);
        QFETCH(QString, move);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("lists")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("archive")));
        const QString folder = root.filePath(QStringLiteral("lists"));
        const QString path = folder + QStringLiteral("/late.pdf");
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
        earlier.close();
        // "moved" puts the folder under archive with its own name; the other two cases rename it
        // to lists-old beside its former place.
        const QString movedTo = root.filePath(move.startsWith(u"moved") ? QStringLiteral("archive/lists")
                                                                        : QStringLiteral("lists-old"));
        // A failing check inside the lambda ends the lambda and not the slot; the failure is still
        // recorded.
        auto moveFolder = [&] {
            QVERIFY(QDir().rename(folder, movedTo));
            // Here the old path is valid again but leads to a new, empty folder. A writer that
            // looked only at the path would save there and report success.
            if (move.startsWith(u"replaced"))
                QVERIFY(QDir().mkdir(folder));
        };
        // The content is 1,100 KiB. The device case writes half of it, moves the folder and writes
        // the rest, so the move falls in the middle of the file.
        const QByteArray content(1100 * 1024, 'x');
        QString message;
        try {
            if (byPath) {
                // In this mode the callback gets a path and opens the file itself, after the
                // folder has gone. The system's own error text, if the open fails, must not reach
                // the clerk, as checked further down.
                writeAtomicallyByPath(path, [&](const QString& temporaryPath) {
                    moveFolder();
                    QFile file(temporaryPath);
                    if (!file.open(QIODevice::WriteOnly))
                        throw OutputError(file.errorString());
                    file.write(content);
                });
            } else {
                writeAtomically(path, [&](QIODevice& file) {
                    file.write(content.left(content.size() / 2));
                    moveFolder();
                    file.write(content.mid(content.size() / 2));
                });
            }
        } catch (const OutputError& e) {
            message = e.message();
        }
        // An empty message means that no OutputError was thrown.
        QVERIFY2(!message.isEmpty(), "a write into a moved folder was taken for a success");
        QVERIFY2(message.contains(QStringLiteral("نُقل المجلد")) &&
                     message.contains(QStringLiteral("لم يُحفظ")),
                 qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("No such file")), qPrintable(message));
        QStringList files;
        // Walks the whole root, hidden files included, so a temporary file left in the old, the
        // new or the archive folder would appear in the list beside the one expected.
        for (QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            files << QDir(root.path()).relativeFilePath(it.next());
        QCOMPARE(files,
                 QStringList{QDir(root.path()).relativeFilePath(movedTo + QStringLiteral("/late.pdf"))});
        QFile kept(movedTo + QStringLiteral("/late.pdf"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("earlier"));
    }

    void aFailedWriteLeavesNoHalfFile() {
        QTemporaryDir dir;
        // A folder that is not there.
        const QString missing = dir.filePath("no/such/folder/late.csv");
        try {
            writeCsv(sampleSheet(), missing);
            // Reached only if the write did not throw.
            QFAIL("wrote into a missing folder");
        } catch (const OutputError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("تعذر حفظ الملف")), qPrintable(e.message()));
        }
        // A writer that fails half-way: the earlier file stays whole, and
        // no temporary file is left beside it.
        const QString path = dir.filePath("late.csv");
        writeCsv(sampleSheet(), path);
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray old = before.readAll();
        before.close();
        try {
            // Fails after some bytes have been written, with the system's English text as its
            // message. The check below expects the Arabic sentence for a full disk, so the text is
            // translated on its way out.
            writeAtomically(path, [](QIODevice& file) {
                file.write("half");
                throw OutputError(QStringLiteral("No space left on device"));
            });
            QFAIL("the failure was not passed on");
        } catch (const OutputError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("القرص ممتلئ")), qPrintable(e.message()));
        }
        QVERIFY(before.open(QIODevice::ReadOnly));
        // The callback had already written "half", so equal content shows that those bytes went
        // somewhere other than the earlier file.
        QCOMPARE(before.readAll(), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"late.csv"});
    }
};

// Fonts, images and PDF pages need a GUI application object, which this macro creates before the
// slots run.
QTEST_MAIN(TestOutput)
#include "tst_output.moc"
