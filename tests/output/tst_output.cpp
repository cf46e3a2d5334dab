// The page, workbook and CSV builders, read back as a reader would: a strict
// CSV reader, the workbook's own XML, and the PDF's text (pdftotext).
#include "fixture.h"
#include "output/atomic_file.h"
#include "output/csv.h"
#include "output/pages.h"
#include "output/xlsx.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

using namespace tardel::output;

namespace {

// RFC 4180, strictly: a quote may only open a field or be doubled inside a
// quoted one; anything else is an error.
std::optional<std::vector<QStringList>> parseCsv(const QString& text) {
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, wasQuoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"') {
            if (!field.isEmpty() || wasQuoted)
                return std::nullopt;
            quoted = wasQuoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
            wasQuoted = false;
        } else if (c == u'\r') {
            if (i + 1 >= text.size() || text[i + 1] != u'\n')
                return std::nullopt;
            row << field;
            rows.push_back(row);
            row.clear();
            field.clear();
            wasQuoted = false;
            ++i;
        } else {
            if (wasQuoted)
                return std::nullopt;
            field += c;
        }
    }
    if (quoted || !field.isEmpty() || !row.isEmpty())
        return std::nullopt; // every record ends with CRLF
    return rows;
}

Sheet sampleSheet(int rows = 3) {
    Sheet s;
    s.title = QStringLiteral("قائمة الطلاب المتأخرين");
    s.schoolName = QStringLiteral("متوسطة الملك فهد");
    s.headerLines = {QStringLiteral("التاريخ: 1448/7/7 هـ")};
    s.columns = {{QStringLiteral("رقم الطالب")}, {QStringLiteral("اسم الطالب"), CellKind::Text, 2},
                 {QStringLiteral("الأسبوع"), CellKind::Number}, {QStringLiteral("المدة"), CellKind::Duration},
                 {QStringLiteral("السبب"), CellKind::Text, 2}};
    const QStringList reasons = {QStringLiteral("موعد \"طبي\", في المستشفى"), QStringLiteral("=HYPERLINK(\"x\")"),
                                 QStringLiteral("سطر أول\nسطر ثان")};
    for (int i = 0; i < rows; ++i)
        s.rows.push_back({QStringLiteral("10%1").arg(i, 4, 10, QChar(u'0')), QStringLiteral("أحمد سعد القحطاني %1").arg(i),
                          13, 65 + i, reasons[i % reasons.size()]});
    s.footer = {{QStringLiteral("عدد المتأخرين"), rows, CellKind::Number},
                {QStringLiteral("مجموع ساعات التأخير"), 125, CellKind::Duration}};
    s.emptyText = QStringLiteral("لا يوجد طلاب متأخرون في هذا اليوم.");
    return s;
}

using tardel::test::run;
using tardel::test::pdfText;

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
    QString raw;
};
SheetXml readXlsx(const QString& path) {
    SheetXml out;
    QStringList shared;
    QXmlStreamReader strings(run("unzip", {"-p", path, "xl/sharedStrings.xml"}));
    while (!strings.atEnd()) {
        if (strings.readNext() == QXmlStreamReader::StartElement && strings.name() == u"t")
            shared << strings.readElementText();
    }
    const QByteArray sheet = run("unzip", {"-p", path, "xl/worksheets/sheet1.xml"});
    out.raw = QString::fromUtf8(sheet);
    QXmlStreamReader xml(sheet);
    QString ref, type, style;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"c") {
            ref = xml.attributes().value("r").toString();
            type = xml.attributes().value("t").toString();
            style = xml.attributes().value("s").toString();
        } else if (xml.isStartElement() && xml.name() == u"v") {
            const QString v = xml.readElementText();
            out.values.insert(ref, type == u"s" ? shared.value(v.toInt()) : v);
            out.types.insert(ref, type);
            out.styles.insert(ref, style);
        }
    }
    return out;
}

} // namespace

class TestOutput : public QObject {
    Q_OBJECT

private slots:
    void csvReadsBackWithAStrictReader() {
        const Sheet sheet = sampleSheet();
        const QByteArray bytes = csvBytes(sheet);
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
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
        QTest::newRow("=") << "=1+1" << "'=1+1";
        QTest::newRow("+") << "+1" << "'+1";
        QTest::newRow("-") << "-1" << "'-1";
        QTest::newRow("@") << "@SUM(A1)" << "'@SUM(A1)";
        QTest::newRow("plain") << QStringLiteral("ظرف عائلي") << QStringLiteral("ظرف عائلي");
    }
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
        QCOMPARE(x.values.value("D6").toDouble(), 65.0 / 1440.0);
        QVERIFY(!x.styles.value("D6").isEmpty()); // shown h:mm
        QCOMPARE(x.values.value("E8"), QStringLiteral("سطر أول\nسطر ثان"));
        // The foot after a blank row: label beside its figure.
        QCOMPARE(x.values.value("A10"), QStringLiteral("عدد المتأخرين"));
        QCOMPARE(x.values.value("B10"), QStringLiteral("3"));
        QCOMPARE(x.values.value("B11").toDouble(), 125.0 / 1440.0);
    }

    void pdfTextHoldsTheListAndItsPages() {
        QTemporaryDir dir;
        const QString path = dir.filePath("late.pdf");
        const int pages = writePdf(sampleSheet(), path, {QStringLiteral("1448/7/7"), QStringLiteral("2026/12/16")});
        QCOMPARE(pages, 1);
        QCOMPARE(pdfPages(path), 1);
        const QString text = pdfText(path);
        for (const QString& expected :
             {QStringLiteral("قائمةالطلابالمتأخرين"), QStringLiteral("متوسطةالملكفهد"), QStringLiteral("1448/7/7"),
              QStringLiteral("2026/12/16"), QStringLiteral("أحمدسعدالقحطاني2"), QStringLiteral("100002"),
              QStringLiteral("عددالمتأخرين3"), QStringLiteral("مجموعساعاتالتأخير205"), QStringLiteral("صفحة1من1")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));
    }

    void aThousandRowsTakeTheirPagesWithHeadersOnEach() {
        QTemporaryDir dir;
        const QString path = dir.filePath("long.pdf");
        const int pages = writePdf(sampleSheet(1000), path, {QStringLiteral("1448/7/7"), QStringLiteral("2026/12/16")});
        QCOMPARE(pdfPages(path), pages);
        QVERIFY2(pages >= 1000 / 40 && pages <= 1000 / 8, qPrintable(QString::number(pages)));
        QVERIFY(pdfText(path, pages).contains(QStringLiteral("صفحة%1من%1").arg(pages)));
        // The page with the last row opens with the table's header again.
        int lastRowPage = pages;
        while (lastRowPage > 1 && !pdfText(path, lastRowPage).contains(QStringLiteral("100999")))
            --lastRowPage;
        QVERIFY(pdfText(path, lastRowPage).contains(QStringLiteral("100999")));
        QVERIFY(pdfText(path, lastRowPage).contains(QStringLiteral("اسمالطالب")));
        QVERIFY(pdfText(path, pages / 2).contains(QStringLiteral("اسمالطالب")));
    }

    void anEmptyListPrintsAPageThatSaysSo() {
        QTemporaryDir dir;
        const QString path = dir.filePath("empty.pdf");
        QCOMPARE(writePdf(sampleSheet(0), path, {QStringLiteral("1448/7/7"), QStringLiteral("2026/12/16")}), 1);
        QVERIFY(pdfText(path).contains(QStringLiteral("يوجدطلابمتأخرونفيهذااليوم")));
    }

    void aFailedWriteLeavesNoHalfFile() {
        QTemporaryDir dir;
        // A folder that is not there.
        const QString missing = dir.filePath("no/such/folder/late.csv");
        try {
            writeCsv(sampleSheet(), missing);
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
            writeAtomically(path, [](const QString& temporaryPath) {
                QFile f(temporaryPath);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("half");
                f.close();
                throw OutputError(QStringLiteral("No space left on device"));
            });
            QFAIL("the failure was not passed on");
        } catch (const OutputError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("القرص ممتلئ")), qPrintable(e.message()));
        }
        QVERIFY(before.open(QIODevice::ReadOnly));
        QCOMPARE(before.readAll(), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"late.csv"});
    }
};

QTEST_MAIN(TestOutput)
#include "tst_output.moc"
