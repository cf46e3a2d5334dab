/*
 * Checks how a small day-shift index is parsed from bytes and kept as text in date.txt inside a
 * given folder. The parse rows feed the parser directly; the other tests go through
 * readOffsetIndex and writeOffsetIndex on a temporary folder of their own. Content or files that
 * cannot be used must all end as kNoShiftIndex, not as an error. The special files are made with
 * POSIX calls.
 */
#include "dates/day_offset.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace tardel::dates;

class TestDayOffset : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("index");
        QTest::newRow("as written") << QByteArray(" 3 \r\n") << 3;
        QTest::newRow("no blanks") << QByteArray("0") << 0;
        QTest::newRow("second line ignored") << QByteArray(" 1 \r\n 4 \r\n") << 1;
        // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Rounding halves up would
        // give 3 for the first.
        QTest::newRow("half to even down") << QByteArray("2.5") << 2;
        QTest::newRow("half to even up") << QByteArray("3.5") << 4;
        QTest::newRow("number then text") << QByteArray("4abc") << 4;
        // The exponent counts before the range is checked: 30e-1 is 3 and is accepted, while 4e1
        // further down is 40 and is refused, not cut to 4.
        QTest::newRow("exponent inside") << QByteArray("30e-1") << 3;
        QTest::newRow("letter e without exponent") << QByteArray("1e") << 1;
        // Unusable content means no shift.
        QTest::newRow("empty") << QByteArray() << kNoShiftIndex;
        QTest::newRow("blank line") << QByteArray("   \r\n") << kNoShiftIndex;
        QTest::newRow("text") << QByteArray("abc") << kNoShiftIndex;
        QTest::newRow("seven") << QByteArray("7") << kNoShiftIndex;
        QTest::newRow("minus one") << QByteArray("-1") << kNoShiftIndex;
        QTest::newRow("huge exponent") << QByteArray("1e308") << kNoShiftIndex;
        QTest::newRow("exponent outside") << QByteArray("4e1") << kNoShiftIndex;
        QTest::newRow("hexadecimal") << QByteArray("0x3") << kNoShiftIndex;
        QTest::newRow("binary prefix") << QByteArray("0b1") << kNoShiftIndex;
        // The explicit length is needed because the first byte is NUL; without it the array would
        // be empty and repeat the "empty" row.
        QTest::newRow("binary") << QByteArray("\x00\xff\x13", 3) << kNoShiftIndex;
    }
    void parse() {
        QFETCH(QByteArray, content);
        QFETCH(int, index);
        // A parse without a result is mapped to kNoShiftIndex, so good and unusable content can
        // share one int column.
        QCOMPARE(parseOffsetIndex(content).value_or(kNoShiftIndex), index);
    }

    void fileRoundTrip() {
        QTemporaryDir dir;
        QCOMPARE(readOffsetIndex(dir.path()), kNoShiftIndex); // no file
        QVERIFY(writeOffsetIndex(dir.path(), 2));
        QFile f(dir.filePath(QStringLiteral("date.txt")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Pins the exact bytes on disk. The file is opened without text mode, so the carriage
        // return is not translated away.
        QCOMPARE(f.readAll(), QByteArray(" 2 \r\n"));
        f.close();
        // Writing again must replace the earlier 2, not add a line after it, since only the first
        // line is read.
        QVERIFY(writeOffsetIndex(dir.path(), 4));
        QCOMPARE(readOffsetIndex(dir.path()), 4);

        // A huge file: only the first line counts.
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 1 << 20 is 1048576 nines with no line end, all on the second line.
        f.write(QByteArray(" 1 \r\n") + QByteArray(1 << 20, '9'));
        f.close();
        QCOMPARE(readOffsetIndex(dir.path()), 1);

        // The writer reports failure for a missing folder and does not create it.
        QVERIFY(!writeOffsetIndex(dir.filePath(QStringLiteral("no/such/folder")), 1));
    }

    // Something that is not a plain file under the name: read as an
    // unreadable file, at once (a pipe with no writer would block a reader
    // for ever).
    void notAPlainFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << "fifo";
        QTest::newRow("link to a pipe") << "link-fifo";
        QTest::newRow("folder") << "dir";
        QTest::newRow("device") << "link-device";
    }
    void notAPlainFile() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        // mkfifo takes bytes in the file system's encoding, not a QString.
        const QByteArray name = QFile::encodeName(dir.filePath(QStringLiteral("date.txt")));
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe")));
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        // Here date.txt is a symbolic link, so the kind of its target has to decide, not the link
        // itself.
        if (kind == u"link-fifo") {
            QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
            QVERIFY(QFile::link(QString::fromLocal8Bit(fifo), QString::fromLocal8Bit(name)));
        }
        if (kind == u"dir")
            QVERIFY(QDir().mkpath(QString::fromLocal8Bit(name)));
        // /dev/zero never ends and holds no line break, so reading up to the end of a line would
        // not finish.
        if (kind == u"link-device")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), QString::fromLocal8Bit(name)));
        QCOMPARE(readOffsetIndex(dir.path()), kNoShiftIndex);
    }
};

QTEST_GUILESS_MAIN(TestDayOffset)
#include "tst_day_offset.moc"
