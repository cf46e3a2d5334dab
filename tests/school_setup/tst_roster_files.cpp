// Reading roster files into rows: CSV in its encodings and delimiters,
// XLSX made here with QuaZip, and the files that must be refused.
#include "roster_files.h"
#include "school_setup/roster_source.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace tardel;
using school_setup::ReadLimits;
using school_setup::RosterError;

namespace {

// Two lists in step: lines[i] is the line of the file where rows[i] starts.
struct Read {
    QList<QStringList> rows;
    QList<int> lines;
};

// Pulls rows until next() gives nothing. An error thrown halfway leaves with the exception, and
// the rows read so far are dropped.
Read drain(school_setup::RowSource& source) {
    Read read;
    while (const auto row = source.next()) {
        read.rows.append(row->cells);
        read.lines.append(row->line);
    }
    return read;
}

// The sentence reading the file ends with; empty when it reads.
QString refusalOf(const QString& path, const ReadLimits& limits = {}) {
    // Opening and draining share one try because a file may be refused at either step. Only
    // RosterError becomes a sentence; another exception would fail the test.
    try {
        auto source = school_setup::openRosterFile(path, limits);
        drain(*source);
    } catch (const RosterError& e) {
        return e.message();
    }
    return {};
}

const QString kHeader = QStringLiteral("رقم الطالب");
const QString kName = QStringLiteral("عبدالله محمد سعد الغامدي");

} // namespace

class TestRosterFiles : public QObject {
    Q_OBJECT

private slots:
    void csv_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QList<int>>("lines");
        // The text ends with a line break, and the expected two rows show that it adds no third,
        // empty row.
        const QString text =
            kHeader + u',' + QStringLiteral("اسم الطالب") + QStringLiteral("\n101,") + kName + u'\n';
        const QList<QStringList> two = {{kHeader, QStringLiteral("اسم الطالب")},
                                        {QStringLiteral("101"), kName}};
        QTest::newRow("utf-8, comma") << text.toUtf8() << two << QList<int>{1, 2};
        // The mark must not stick to the first cell, or the first header would no longer equal
        // kHeader.
        QTest::newRow("utf-8 with a byte-order mark")
            << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << two << QList<int>{1, 2};
        // The replacements work on a copy, since replace() changes the string it is called on. The
        // carriage return must not remain at the end of the last cell in a row.
        QTest::newRow("windows-1256, semicolon, CRLF")
            << test::windows1256(
                   QString(text).replace(u',', u';').replace(QStringLiteral("\n"), QStringLiteral("\r\n")))
            << two << QList<int>{1, 2};
        QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        QTest::newRow("utf-16 (Excel's Unicode text), tab")
            << QByteArray(utf16(QString(text).replace(u',', u'\t'))) << two << QList<int>{1, 2};
        // Each line has one tab and one comma, so counting alone cannot decide; the tab is taken
        // and "b,c" stays one cell.
        QTest::newRow("tab wins over a comma inside a cell")
            << QByteArray("a\tb,c\n1\t2,3\n") << QList<QStringList>{{"a", "b,c"}, {"1", "2,3"}}
            << QList<int>{1, 2};
        QTest::newRow("quotes: delimiter, doubled quote, line break")
            << QByteArray("a,b\n\"x, y\",\"say \"\"hi\"\"\nnext\"\n7,8")
            << QList<QStringList>{{"a", "b"}, {"x, y", "say \"hi\"\nnext"}, {"7", "8"}}
            << QList<int>{1, 2, 4};
        QTest::newRow("blank lines are skipped, lines still counted")
            << QByteArray("a,b\n\n,\n1,2\n") << QList<QStringList>{{"a", "b"}, {"1", "2"}}
            << QList<int>{1, 4};
    }
    void csv() {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QList<int>, lines);
        // The source is a temporary that lives until the end of this statement; drain() copies the
        // cells out before it goes.
        const Read read = drain(*school_setup::csvRows(bytes));
        QCOMPARE(read.rows, rows);
        QCOMPARE(read.lines, lines);
    }

    void xlsx() {
        // The second row has an empty cell in the middle, which must keep its place so that later
        // cells stay under their headers, and characters that XML escapes. The number
        // 1.012345678E9 must come back as the ten digits 1012345678.
        const QList<QStringList> rows = {
            {QStringLiteral("title")},
            {kHeader, QStringLiteral("اسم الطالب"), QString(), QStringLiteral("x & <y>")},
            {QStringLiteral("1.012345678E9"), kName}};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("roster.xlsx"));
        test::writeFile(path, test::xlsxWorkbook(rows));
        const Read read = drain(*school_setup::openRosterFile(path));
        QCOMPARE(read.lines, (QList<int>{1, 2, 3}));
        QCOMPARE(read.rows[1], rows[1]);
        QCOMPARE(read.rows[2], (QStringList{QStringLiteral("1012345678"), kName}));
    }

    void refused_data() {
        QTest::addColumn<QString>("kind"); // file, folder, fifo, missing
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        const QByteArray workbook = test::xlsxWorkbook({{kHeader}, {QStringLiteral("1")}});
        QTest::newRow("empty file") << "file"
                                    << "r.csv" << QByteArray() << QStringLiteral("فارغ");
        // The length is given because the bytes contain zeros, where a plain literal would end: 1
        // + 3 + 3 + 3 + 4 = 14. The literal is broken after the first byte because the E would
        // otherwise be read as part of the hex escape.
        QTest::newRow("binary named .csv") << "file"
                                           << "r.csv"
                                           << QByteArray("\x7F"
                                                         "ELF\x02\x01\x01\0\0\0junk",
                                                         14)
                                           << QStringLiteral("ليس ملف نصوص");
        // An E9 byte followed by a plain letter is not valid UTF-8.
        QTest::newRow("latin-1, not arabic")
            << "file"
            << "r.csv" << QByteArray("nom,pr\xE9nom\n1,\xE9l\xE8ve \xE0 \xE9t\xE9\n")
            << QStringLiteral("ليس UTF-8");
        // A ZIP archive keeps its directory at the end, so half of the file has lost it.
        QTest::newRow("truncated xlsx")
            << "file"
            << "r.xlsx" << workbook.left(workbook.size() / 2) << QStringLiteral("تالف");
        // The 3 MiB asked for here goes over the 1 MiB of unpacked data that refused() allows.
        QTest::newRow("zip bomb xlsx")
            << "file"
            << "r.xlsx" << test::xlsxWorkbook({{kHeader}}, 3 * 1024 * 1024) << QStringLiteral("يتمدد");
        QTest::newRow("garbage named .xls") << "file"
                                            << "r.xls" << QByteArray(4096, 'x') << QStringLiteral("تالف");
        // The name says .csv, but the expected sentence is the one for a damaged file, not the one
        // for a file that is not text: the leading bytes count for more than the extension.
        QTest::newRow("compound-file header, then nothing")
            << "file"
            << "r.csv" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(600, '\0')
            << QStringLiteral("تالف");
        QTest::newRow("a folder") << "folder"
                                  << "r.csv" << QByteArray() << QStringLiteral("مجلد");
        // Opening a FIFO to read waits for a writer, and none comes here. The kind of file
        // therefore has to be checked before a blocking open, or this row would hang.
        QTest::newRow("a FIFO") << "fifo"
                                << "r.csv" << QByteArray() << QStringLiteral("ليس ملفاً عادياً");
        QTest::newRow("missing") << "missing"
                                 << "r.csv" << QByteArray() << QStringLiteral("غير موجود");
    }
    void refused() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        // A new folder for each row, deleted with its contents when the function ends.
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (kind == u"file")
            test::writeFile(path, bytes);
        else if (kind == u"folder")
            QVERIFY(QDir().mkdir(path));
        else if (kind == u"fifo")
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        // No branch above handles "missing", so in that row nothing exists at the path.
        ReadLimits limits;
        limits.unpackedBytes = 1024 * 1024;
        const QString message = refusalOf(path, limits);
        // If the file was read after all, the message is empty and this fails, because every row
        // expects some text.
        QVERIFY2(message.contains(says), qPrintable(message));
        QVERIFY(!message.contains(u'\n'));
    }

    // More rows than a school has: a sentence, not a full memory.
    void tooManyRows() {
        QByteArray bytes = "n,name\n";
        // 200 rows against a limit of 100. Since csvRows() and drain() are in one expression, the
        // refusal may come from either.
        for (int i = 0; i < 200; ++i)
            bytes += QByteArray::number(i) + ",x\n";
        ReadLimits limits;
        limits.rows = 100;
        QVERIFY_THROWS_EXCEPTION(RosterError, drain(*school_setup::csvRows(bytes, limits)));
    }
};

QTEST_GUILESS_MAIN(TestRosterFiles)
#include "tst_roster_files.moc"
