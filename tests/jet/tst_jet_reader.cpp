// The reader of genuine files on the three sample files written by the real
// engines, and on temporary copies with rows added by mdbtools' library.
#include "jet/jet_reader.h"
#include "jet/jet_values.h"
#include "jet/table_reader.h"

#include <glib.h>
#include <mdbtools.h>

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <sys/stat.h>

using namespace tardel::jet;

// Lets the two enums be stored in a QVariant, which is how test data columns hold them. The
// columns spell out the same qualified names.
Q_DECLARE_METATYPE(tardel::jet::ValueKind)
Q_DECLARE_METATYPE(tardel::jet::FileKind)

namespace {

// The folder is fixed at build time by the JET_SAMPLES_DIR definition. The samples are only read
// from there; tests that write work on a copy.
QString sample(const QString& name) {
    return QDir(QStringLiteral(JET_SAMPLES_DIR)).filePath(name);
}

// A writable copy of a sample in a temporary folder.
QString copyOf(const QTemporaryDir& dir, const QString& name) {
    const QString to = dir.filePath(name);
    // QFile::copy does not overwrite, so an earlier copy of the same name has to go first.
    QFile::remove(to);
    if (!QFile::copy(sample(name), to))
        qFatal("cannot copy %s", qPrintable(name));
    // The copy takes over the permissions of the sample, which may be read-only, while the tests
    // go on to write to it.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    return to;
}

// The match is exact, including case. Without a match the result is -1, and
// QVariantList::value(-1) gives an invalid QVariant that also counts as null, so a column name has
// to be spelt as the file has it.
int columnIndex(const std::vector<ReaderColumn>& columns, const QString& name) {
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

// The first row whose column key holds value.
QVariantList rowWhere(TableReader& reader, const QString& table, const QString& key, const QVariant& value) {
    // The index is the same for every row, as rows come in the order of columns(). Callers pass
    // the value in the type the reader delivers, such as qint64 for a long. No match gives an
    // empty list.
    const int at = columnIndex(reader.columns(table), key);
    for (const QVariantList& row : reader.rows(table)) {
        if (row.value(at) == value)
            return row;
    }
    return {};
}

// One row added to a table of a writable copy by mdbtools' library: each
// value as the engine stores it (raw bytes), or NULL when empty.
void insertRow(const QString& path, const QString& table, const std::vector<QByteArray>& values) {
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_WRITABLE);
    // A failed check leaves only this helper. The test is marked as failed, but its remaining
    // lines still run.
    QVERIFY(mdb);
    // The catalog has to be read first, because the table is looked up in it by name.
    QVERIFY(mdb_read_catalog(mdb, MDB_TABLE));
    QByteArray name = table.toUtf8();
    MdbTableDef* def = mdb_read_table_by_name(mdb, name.data(), MDB_TABLE);
    QVERIFY(def);
    // Fills in the columns, and after them the indices, before the definition is used for the
    // insert.
    mdb_read_columns(def);
    mdb_read_indices(def);
    // One value for each column, in the table's own order, so a NULL needs its empty place in the
    // list too.
    QCOMPARE(values.size(), size_t(def->num_cols));
    std::vector<MdbField> fields(def->num_cols);
    // The fields only point at the bytes. This writable copy gives the library the non-const
    // pointers it asks for and has to live until the row is inserted.
    std::vector<QByteArray> kept = values;
    for (unsigned c = 0; c < def->num_cols; ++c) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, c));
        // Null and empty differ here: QByteArray() is stored as NULL, while QByteArray("") is a
        // value of length 0.
        mdb_fill_temp_field(&fields[c], kept[c].isNull() ? nullptr : kept[c].data(), kept[c].size(),
                            col->is_fixed, kept[c].isNull(), 0, static_cast<int>(c));
    }
    QVERIFY(mdb_insert_row(def, static_cast<int>(def->num_cols), fields.data()));
    // The definition belongs to the open handle, so it is freed before the handle is closed.
    mdb_free_tabledef(def);
    mdb_close(mdb);
}

// The bytes are taken as they lie in memory. Jet files are little-endian, so this fits on a
// little-endian machine, where 70 becomes 46 00 00 00 in hexadecimal.
QByteArray int32Bytes(qint32 v) {
    return QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
}
QByteArray doubleBytes(double v) {
    return QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
}
// Two bytes for each UTF-16 unit and no terminator, as the length is passed along separately. The
// 15 characters of the Arabic text below make 30 bytes.
QByteArray ucs2(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

// Most tests read the samples in place. Those that add rows, change the header or cut a file work
// in a temporary folder of their own, so the samples stay as they are and the order of the tests
// does not matter.
class TestJetReader : public QObject {
    Q_OBJECT

private slots:
    // A failure in initTestCase stops the whole run, so a missing folder is reported once and not
    // by each test. One sample stands for the folder.
    void initTestCase() {
        if (!QFileInfo(sample(QStringLiteral("nwind.mdb"))).isFile())
            QFAIL(qPrintable(QStringLiteral("The genuine sample files are not in %1; these tests read them.")
                                 .arg(QStringLiteral(JET_SAMPLES_DIR))));
    }

    // Days since 1899-12-30, counted without libmdb's leap-year slip; the
    // dates are the engine's own landmarks.
    void serialDates_data() {
        QTest::addColumn<double>("serial");
        QTest::addColumn<QString>("seen"); // yyyy-MM-dd HH:mm:ss.zzz, or empty for none
        QTest::newRow("day zero") << 0.0 << "1899-12-30 00:00:00.000";
        QTest::newRow("noon of day zero") << 0.5 << "1899-12-30 12:00:00.000";
        // Counted out: 2 days reach 1 January 1900, 31 more reach 1 February, and 28 more make 61
        // and reach 1 March. With a 29 February in 1900 the result would be a day early.
        QTest::newRow("1900 is no leap year") << 61.0 << "1900-03-01 00:00:00.000";
        QTest::newRow("a leap year's January") << 45306.0 << "2024-01-15 00:00:00.000";
        QTest::newRow("29 February 2024") << 45351.0 << "2024-02-29 00:00:00.000";
        // The whole part counts days backwards but the fraction still runs forwards: -1 is 29
        // December and .25 is 06:00 on it. Plain addition would give 18:00 on 28 December.
        QTest::newRow("before day zero, time forwards") << -1.25 << "1899-12-29 06:00:00.000";
        QTest::newRow("one second before midnight") << 1.0 + 86399.0 / 86400.0 << "1899-12-31 23:59:59.000";
        // The value is about 9 microseconds short of midnight. Rounded to milliseconds the time is
        // a full day, which has to carry into the date and not stay as 24:00 on 31 December.
        QTest::newRow("rounding reaches the next day") << 1.9999999999 << "1900-01-01 00:00:00.000";
        // This row and the next are the two ends of the range, and both still count as dates. One
        // day further on either side gives none.
        QTest::newRow("last day") << 2958465.0 << "9999-12-31 00:00:00.000";
        QTest::newRow("first day") << -657434.0 << "0100-01-01 00:00:00.000";
        QTest::newRow("after the last day") << 2958466.0 << "";
        QTest::newRow("before the first day") << -657435.0 << "";
        // NaN compares false with both ends of the range, so checks for too small and too large
        // alone would let it through.
        QTest::newRow("not a number") << std::nan("") << "";
    }
    void serialDates() {
        QFETCH(double, serial);
        QFETCH(QString, seen);
        const QDateTime when = dateTimeFromSerial(serial);
        // An invalid result becomes an empty string, so the rows without a date compare like the
        // others.
        QCOMPARE(when.isValid() ? when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QString(), seen);
    }

    void codePages_data() {
        QTest::addColumn<int>("header");
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("codePage");
        // A code page in the header wins over the language: the language here is English, yet the
        // text is read as Arabic.
        QTest::newRow("Arabic in the header") << 1256 << 0x0409 << 1256;
        QTest::newRow("Western in the header") << 1252 << 0x0409 << 1252;
        // With 0 in the header the language decides. The low ten bits name it and the rest is the
        // region: 0x0401 and 0x0c01 both give 1, Arabic, while 0x0409 gives 9, English.
        QTest::newRow("no code page, Arabic (Saudi Arabia)") << 0 << 0x0401 << 1256;
        QTest::newRow("no code page, Arabic (Egypt)") << 0 << 0x0c01 << 1256;
        QTest::newRow("no code page, English") << 0 << 0x0409 << 1252;
    }
    void codePages() {
        QFETCH(int, header);
        QFETCH(int, language);
        QFETCH(int, codePage);
        QCOMPARE(textCodePage(header, language), codePage);
    }

    void fileKinds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<tardel::jet::FileKind>("kind");
        // This row and the next have the same extension but different kinds, so the answer has to
        // come from the contents.
        QTest::newRow("Jet 3") << "nwind.mdb" << FileKind::Jet3;
        QTest::newRow("Jet 4") << "DateTestDatabase.mdb" << FileKind::Jet4;
        QTest::newRow("ACE") << "ASampleDatabase.accdb" << FileKind::Ace;
        // A file of another sort is answered with Unknown and not with an exception.
        QTest::newRow("text") << "README.md" << FileKind::Unknown;
    }
    void fileKinds() {
        QFETCH(QString, name);
        QFETCH(tardel::jet::FileKind, kind);
        QCOMPARE(fileKindOf(sample(name)), kind);
    }

    // Each column type as the reader hands it over.
    void columnKinds_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<tardel::jet::ValueKind>("kind");
        QTest::addColumn<int>("type"); // the QVariant type of a non-null value
        QTest::newRow("Jet 3 text") << "nwind.mdb"
                                    << "Customers"
                                    << "CompanyName" << ValueKind::Text << int(QMetaType::QString);
        QTest::newRow("Jet 3 long") << "nwind.mdb"
                                    << "Orders"
                                    << "OrderID" << ValueKind::Integer << int(QMetaType::LongLong);
        QTest::newRow("Jet 3 date") << "nwind.mdb"
                                    << "Orders"
                                    << "OrderDate" << ValueKind::DateTime << int(QMetaType::QDateTime);
        QTest::newRow("Jet 3 currency") << "nwind.mdb"
                                        << "Orders"
                                        << "Freight" << ValueKind::Currency << int(QMetaType::Double);
        QTest::newRow("Jet 3 yes/no") << "nwind.mdb"
                                      << "Products"
                                      << "Discontinued" << ValueKind::Boolean << int(QMetaType::Bool);
        // Sixteen-bit and long columns both arrive as LongLong, so callers need not tell the two
        // apart.
        QTest::newRow("Jet 3 integer") << "nwind.mdb"
                                       << "Products"
                                       << "UnitsInStock" << ValueKind::Integer << int(QMetaType::LongLong);
        QTest::newRow("Jet 3 memo") << "nwind.mdb"
                                    << "Employees"
                                    << "Notes" << ValueKind::Memo << int(QMetaType::QString);
        // The type given here is never compared, because the reader delivers no value for a binary
        // column.
        QTest::newRow("Jet 3 OLE") << "nwind.mdb"
                                   << "Employees"
                                   << "Photo" << ValueKind::Binary << int(QMetaType::QByteArray);
        QTest::newRow("Jet 4 long") << "DateTestDatabase.mdb"
                                    << "DateTest"
                                    << "IDCol" << ValueKind::Integer << int(QMetaType::LongLong);
        QTest::newRow("Jet 4 date") << "DateTestDatabase.mdb"
                                    << "DateTest"
                                    << "DateTimeCol" << ValueKind::DateTime << int(QMetaType::QDateTime);
        QTest::newRow("Jet 4 memo") << "DateTestDatabase.mdb"
                                    << "DateTest"
                                    << "LongTextCol" << ValueKind::Memo << int(QMetaType::QString);
        QTest::newRow("ACE currency") << "ASampleDatabase.accdb"
                                      << "Asset Items"
                                      << "Cost" << ValueKind::Currency << int(QMetaType::Double);
        QTest::newRow("ACE long") << "ASampleDatabase.accdb"
                                  << "Asset Items"
                                  << "Warranty" << ValueKind::Integer << int(QMetaType::LongLong);
        QTest::newRow("ACE date") << "ASampleDatabase.accdb"
                                  << "Asset Items"
                                  << "Acquired" << ValueKind::DateTime << int(QMetaType::QDateTime);
    }
    void columnKinds() {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(tardel::jet::ValueKind, kind);
        QFETCH(int, type);
        JetReader reader(sample(file));
        const auto columns = reader.columns(table);
        const int at = columnIndex(columns, column);
        // Has to stand before the index is used, as a missing column gives -1.
        QVERIFY2(at >= 0, qPrintable(column));
        QCOMPARE(columns[at].kind, kind);
        // Counts the values that were really compared. Without it a column that came back as
        // nothing but NULL would pass.
        int nonNull = 0;
        // A failed check inside the function leaves only this one row; the test is marked as
        // failed and reading goes on.
        reader.readRows(table, [&](const QVariantList& row) {
            QCOMPARE(row.size(), qsizetype(columns.size()));
            // NULL is checked apart, since only a real value has to be of the column's type.
            if (!row[at].isNull()) {
                ++nonNull;
                QCOMPARE(row[at].typeId(), type);
            }
        });
        // Binary values are not read; every other kind holds values here.
        QCOMPARE(nonNull == 0, kind == ValueKind::Binary);
    }

    // Values the sample files are known to hold: NULL apart from text,
    // Latin accents from the Jet 3 code page, numbers as stored.
    void knownValues() {
        JetReader reader(sample(QStringLiteral("nwind.mdb")));
        QCOMPARE(reader.codePage(), 1252);
        const auto customers = reader.columns(QStringLiteral("Customers"));
        const QVariantList alfki = rowWhere(reader, QStringLiteral("Customers"), QStringLiteral("CustomerID"),
                                            QStringLiteral("ALFKI"));
        QCOMPARE(alfki.value(columnIndex(customers, QStringLiteral("ContactName"))).toString(),
                 QStringLiteral("Maria Anders"));
        // Kept as a QVariant because toString() would turn NULL into an empty string and hide the
        // difference.
        const QVariant region = alfki.value(columnIndex(customers, QStringLiteral("Region")));
        QVERIFY(region.isNull());
        const QVariantList anatr = rowWhere(reader, QStringLiteral("Customers"), QStringLiteral("CustomerID"),
                                            QStringLiteral("ANATR"));
        // The accented letter is a single byte above 127 in the file, so it comes out right only
        // through the header's code page.
        QCOMPARE(anatr.value(columnIndex(customers, QStringLiteral("Address"))).toString(),
                 QStringLiteral("Avda. de la Constitución 2222"));
        QCOMPARE(anatr.value(columnIndex(customers, QStringLiteral("City"))).toString(),
                 QStringLiteral("México D.F."));

        // The German copy of the orders under a non-ASCII name holds the
        // same orders.
        QVERIFY(reader.tables().contains(QStringLiteral("Umsätze")));
        // The capital Ä has to match the small one, so folding ASCII letters alone would not find
        // the table. The name returned is the one stored in the file.
        QCOMPARE(reader.storedTableName(QStringLiteral("UMSÄTZE")), QStringLiteral("Umsätze"));
        QCOMPARE(reader.rows(QStringLiteral("Umsätze")).size(), reader.rows(QStringLiteral("Orders")).size());

        // A memo longer than a text field can be.
        const auto employees = reader.columns(QStringLiteral("Employees"));
        // One memo over 255 characters is enough, so the longest is sought instead of relying on a
        // certain row.
        qsizetype longest = 0;
        for (const auto& row : reader.rows(QStringLiteral("Employees")))
            longest = std::max(longest,
                               row.value(columnIndex(employees, QStringLiteral("Notes"))).toString().size());
        QVERIFY2(longest > 255, qPrintable(QString::number(longest)));
    }

    // The DateTest rows name their dates in their text.
    void datesOfDateTest_data() {
        QTest::addColumn<QString>("text"); // ShortTextCol
        QTest::addColumn<int>("lowestYear");
        QTest::addColumn<int>("highestYear");
        // The row's text says 1999 while its stored date lies in 9999. The text only finds the
        // row; the date is what counts.
        QTest::newRow("year 9999") << "Year 1999" << 9999 << 9999;
        QTest::newRow("before 1900") << "Pre-1900 years" << 1800 << 1899;
        // The lower end is 100 because that is the first year a serial date can reach.
        QTest::newRow("before 1000") << "Pre-1000 years" << 100 << 999;
    }
    void datesOfDateTest() {
        QFETCH(QString, text);
        QFETCH(int, lowestYear);
        QFETCH(int, highestYear);
        JetReader reader(sample(QStringLiteral("DateTestDatabase.mdb")));
        const QVariantList row =
            rowWhere(reader, QStringLiteral("DateTest"), QStringLiteral("ShortTextCol"), text);
        // Tells a row that was not found from one with a wrong date.
        QVERIFY(!row.isEmpty());
        const QDate date =
            row.value(columnIndex(reader.columns(QStringLiteral("DateTest")), QStringLiteral("DateTimeCol")))
                .toDateTime()
                .date();
        QVERIFY2(date.year() >= lowestYear && date.year() <= highestYear,
                 qPrintable(date.toString(Qt::ISODate)));
    }

    // An Arabic text, an empty text, NULLs and a leap-year date written by
    // the library into a copy come back as written.
    void arabicRowAddedToACopy() {
        QTemporaryDir dir;
        const QString path = copyOf(dir, QStringLiteral("DateTestDatabase.mdb"));
        const QString arabic = QStringLiteral("تأخر بسبب المطر");
        // Day 45351 is 29 February 2024, and .5 adds half a day.
        const double serial = 45351.5; // 29 February 2024, noon
        // The values are IDCol, the date and time, three NULLs and the text. IDCol 70 and 71 are
        // what the rows are found by afterwards.
        insertRow(
            path, QStringLiteral("DateTest"),
            {int32Bytes(70), doubleBytes(serial), QByteArray(), QByteArray(), QByteArray(), ucs2(arabic)});
        // The library's writer can leave a fixed-size column NULL only at
        // the end of the fixed part; the empty text's row has them all.
        insertRow(path, QStringLiteral("DateTest"),
                  {int32Bytes(71), doubleBytes(serial), doubleBytes(serial), doubleBytes(0.25), QByteArray(),
                   QByteArray("")});

        // Opened only after both rows are written and the library has closed the file.
        JetReader reader(path);
        const auto columns = reader.columns(QStringLiteral("DateTest"));
        const int text = columnIndex(columns, QStringLiteral("ShortTextCol"));
        const int when = columnIndex(columns, QStringLiteral("DateTimeCol"));
        const int memo = columnIndex(columns, QStringLiteral("LongTextCol"));
        const QVariantList added =
            rowWhere(reader, QStringLiteral("DateTest"), QStringLiteral("IDCol"), QVariant(qint64(70)));
        QCOMPARE(added.value(text).toString(), arabic);
        // The first check uses the reader's own conversion and the next one a date written out, so
        // an error in the conversion cannot hide behind itself.
        QCOMPARE(added.value(when).toDateTime(), dateTimeFromSerial(serial));
        QCOMPARE(added.value(when).toDateTime().date(), QDate(2024, 2, 29));
        QVERIFY(added.value(memo).isNull());
        QVERIFY(added.value(columnIndex(columns, QStringLiteral("DateCol"))).isNull());

        const QVariantList empty =
            rowWhere(reader, QStringLiteral("DateTest"), QStringLiteral("IDCol"), QVariant(qint64(71)));
        QVERIFY(!empty.isEmpty());
        // An empty text has to stay apart from NULL. toString() gives an empty string for both, so
        // the check for null comes first.
        QVERIFY(!empty.value(text).isNull());
        QCOMPARE(empty.value(text).toString(), QString());
        QVERIFY(empty.value(memo).isNull());
        // A quarter of a day is six hours.
        QCOMPARE(empty.value(columnIndex(columns, QStringLiteral("TimeCol"))).toDateTime().time(),
                 QTime(6, 0));
    }

    // Jet 3 text is read in the code page the header names: a copy of the
    // Latin sample whose header says 1256 reads its bytes as Arabic letters.
    void jet3TextFollowsTheHeadersCodePage() {
        QTemporaryDir dir;
        const QString path = copyOf(dir, QStringLiteral("nwind.mdb"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // 64 bytes reach just past offset 0x3c. The code pages are 0x04E4 and 0x04E8, so only the
        // low byte differs, by 0x0C. For any mask m, (E4 xor m) xor 0C equals E8 xor m, so the
        // mask need not be known.
        QByteArray header = file.read(0x40);
        // The header is stored masked; flipping the bits that turn 1252
        // into 1256 keeps the mask.
        header[0x3c] = static_cast<char>(header[0x3c] ^ (0xE4 ^ 0xE8));
        // Back to the start, so that the 64 bytes replace themselves and the rest of the file is
        // untouched.
        QVERIFY(file.seek(0));
        QCOMPARE(file.write(header), qint64(header.size()));
        // Flushes the change before the reader opens the file by its path.
        file.close();

        JetReader latin(sample(QStringLiteral("nwind.mdb")));
        JetReader arabic(path);
        QCOMPARE(latin.codePage(), 1252);
        QCOMPARE(arabic.codePage(), 1256);
        const auto latinRows = latin.rows(QStringLiteral("Customers"));
        const auto arabicRows = arabic.rows(QStringLiteral("Customers"));
        QCOMPARE(arabicRows.size(), latinRows.size());
        int changed = 0;
        for (size_t r = 0; r < latinRows.size(); ++r) {
            for (qsizetype c = 0; c < latinRows[r].size(); ++c) {
                const QString asLatin = latinRows[r][c].toString();
                // Goes back from the decoded text to the stored bytes and reads those as Arabic.
                // The letter ó is byte F3 in 1252, and the same byte is the vowel sign fatha in
                // 1256.
                const QByteArray stored = QStringEncoder("windows-1252").encode(asLatin);
                QCOMPARE(arabicRows[r][c].toString(), QString(QStringDecoder("windows-1256").decode(stored)));
                // Adds 1 for each value that reads differently. Plain ASCII, and some accents such
                // as é, are the same in both code pages, so not every value can change.
                changed += arabicRows[r][c].toString() != asLatin;
            }
        }
        // Without a single difference the comparison above would prove nothing about the code
        // page.
        QVERIFY(changed > 0);
    }

    // Damaged files are refused with a sentence naming them; nothing hangs.
    void damagedFilesAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("keep"); // bytes kept of the sample; -1: a folder, -2: a FIFO
        // Jet 4 pages have 4096 bytes, and 100000 / 4096 is about 24.4, so the file ends within
        // its 25th page.
        QTest::newRow("cut inside a page") << "DateTestDatabase.mdb" << qint64(100000);
        QTest::newRow("only the header page") << "nwind.mdb" << qint64(2048);
        // Forty whole pages of 2048 bytes, so the length is still a multiple of the page size and
        // cannot give the damage away by its remainder.
        QTest::newRow("cut at a page boundary") << "nwind.mdb" << qint64(2048 * 40);
        QTest::newRow("empty") << "nwind.mdb" << qint64(0);
        QTest::newRow("a folder") << "nwind.mdb" << qint64(-1);
        // Opening a FIFO for reading normally waits for a writer, and here none ever comes. The
        // reader has to refuse it without waiting.
        QTest::newRow("a FIFO") << "nwind.mdb" << qint64(-2);
    }
    void damagedFilesAreRefused() {
        QFETCH(QString, name);
        QFETCH(qint64, keep);
        QTemporaryDir dir;
        // The name is the same for every row, so the message can be searched for it whichever
        // sample the bytes came from.
        const QString path = dir.filePath(QStringLiteral("m114AREF.mdb"));
        if (keep == -1) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("m114AREF.mdb")));
        } else if (keep == -2) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QFile source(sample(name));
            QVERIFY(source.open(QIODevice::ReadOnly));
            QFile cut(path);
            QVERIFY(cut.open(QIODevice::WriteOnly));
            // Reads no more than the bytes to keep; with 0 the file exists but is empty. Both
            // files close at the end of this block, before the reader opens the path.
            cut.write(source.read(keep));
        }
        try {
            // The refusal may come on opening, on listing the tables or only while reading rows,
            // so all three stand inside the try. Every table is read through, since a cut may only
            // show in its later pages.
            auto reader = openReader(path);
            for (const QString& table : reader->tables())
                reader->readRows(table, [](const QVariantList&) {});
            // Reached only when nothing was thrown. QFAIL records the failure and returns, so it
            // does not end up in the catch below.
            QFAIL("a damaged file was read");
        } catch (const ReadError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("m114AREF.mdb")), qPrintable(e.message()));
            // The message has to stay on a single line as well as name the file.
            QVERIFY2(!e.message().contains(u'\n'), qPrintable(e.message()));
        }
    }
};

// The reader needs no window, so a QCoreApplication is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestJetReader)
#include "tst_jet_reader.moc"
