// Which tables make a school, read through the one reader interface, and
// the copy of a data folder into a new folder of stand-ins (tardel-copy
// --to-dir), on stand-in files made by the schema writer.
#include "fixture.h"
#include "folder_copy.h"
#include "jet/stand_in_reader.h"
#include "school.h"
#include "school_source.h"

#include <QProcess>
#include <QtTest>
#include <sys/stat.h>

using namespace tardel;

namespace {

// Checks which tables the copy takes from a data folder, and that a copy is either complete or
// leaves nothing behind. A test first builds a folder with the fixture; then a SchoolSource opens
// it, or copyToStandInFolder or the tardel-copy program runs on it. Two helpers turn a source's
// table list and a folder's rows into text, so that one QCOMPARE covers a whole folder. Where a
// test adds to a school's file, the handle on its writer ends with its block, before the folder is
// read.
QString sample(const QString& name) {
    return QDir(QStringLiteral(JET_SAMPLES_DIR)).filePath(name);
}

// The file is stored in a table entry as an index into files(), so it is looked up here to give
// text such as "raRUVI.mdb/st_student@public". The order of tables() is kept, and so the
// comparison checks the order too.
QStringList planned(const copy::SchoolSource& source) {
    QStringList seen;
    for (const auto& t : source.tables())
        seen << QStringLiteral("%1/%2@%3").arg(source.files()[t.file].fileName, t.table, t.schema);
    return seen;
}

// Every table of a folder's files as rows of text, through the reader.
QStringList contents(const QString& dir) {
    QStringList lines;
    // Sorted by name, so that two folders give the same lines whatever order the disk lists them
    // in.
    const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        jet::StandInReader reader(QDir(dir).filePath(name));
        for (const QString& table : reader.tables()) {
            QStringList columns;
            for (const auto& c : reader.columns(table))
                columns << c.name;
            lines << name + u'/' + table + u':' + columns.join(u',');
            // The rows are appended under their table's heading line, in the order the reader
            // gives them; a copy that reordered rows would therefore compare as different.
            reader.readRows(table, [&lines](const QVariantList& row) {
                QStringList values;
                // NULL gets a mark of its own. Without it, a NULL that became empty text in the
                // copy would go unnoticed.
                for (const QVariant& v : row)
                    values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
                lines << values.join(u'|');
            });
        }
    }
    return lines;
}

// Takes the messages copyToStandInFolder hands to its third argument and drops them.
void noop(const QString&) {}

} // namespace

class TestSchoolSource : public QObject {
    Q_OBJECT

private slots:
    // MAR1 names the school files; a folder without schools has one.
    void tablesOfAFolder_data() {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("tables");
        const QStringList school = {"st_sofoof", "st_fosool", "st_student", "week_code", "st_takhir"};
        // MAR1 comes first and once, however many schools there are: one school file gives 1 + 5 =
        // 6 entries, two schools give 1 + 2 × 5 = 11.
        QStringList one{"ZIZ3.mdb/MAR1@public"}, two{"ZIZ3.mdb/MAR1@public"};
        for (const QString& t : school)
            one << QStringLiteral("raRUVI.mdb/%1@public").arg(t);
        // "7A" shows that the schema is in small letters while the file name keeps its case:
        // m7AREF.mdb goes with m7aref.
        for (const QString& code : {QStringLiteral("114"), QStringLiteral("7A")})
            for (const QString& t : school)
                two << QStringLiteral("m%1AREF.mdb/%2@m%3aref").arg(code, t, code.toLower());
        QTest::newRow("one school file") << QStringList() << one;
        QTest::newRow("two schools") << QStringList{"114", "7A"} << two;
    }
    void tablesOfAFolder() {
        QFETCH(QStringList, codes);
        QFETCH(QStringList, tables);
        test::Fixture f;
        std::vector<schema::School> schools;
        for (const QString& code : codes)
            schools.push_back({QStringLiteral("مدرسة ") + code, code});
        f.shared(schools);
        if (codes.isEmpty())
            test::standardSchool(f);
        for (const QString& code : codes)
            test::standardSchool(f, QStringLiteral("m%1AREF.mdb").arg(code));
        const copy::SchoolSource source(f.dir());
        QCOMPARE(planned(source), tables);
        QVERIFY(!source.anyGenuine());
        // The columns the program never reads travel too.
        const auto& students = source.tables()[3];
        QCOMPARE(students.table, QStringLiteral("st_student"));
        QVERIFY(std::any_of(students.columns.begin(), students.columns.end(),
                            [](const jet::ReaderColumn& c) { return c.name == QStringLiteral("notes"); }));
    }

    // A school file without a table or a field the program reads is
    // refused before anything is copied, naming what is missing.
    void missingTablesAndFieldsAreNamed_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("named");
        QTest::newRow("no sections") << "DROP TABLE st_fosool"
                                     << "st_fosool";
        // The table is rebuilt without numberh and gets its old name back, so the table is found
        // and just the field is missing. The text splits at "; " into three statements, run one by
        // one.
        QTest::newRow("no student number")
            << "CREATE TABLE x AS SELECT name1, name2, name3, name4, alsaf, alfasel FROM st_student; "
               "DROP TABLE st_student; ALTER TABLE x RENAME TO st_student"
            << "numberh";
    }
    void missingTablesAndFieldsAreNamed() {
        QFETCH(QString, change);
        QFETCH(QString, named);
        test::Fixture f;
        f.shared({});
        {
            auto school = test::standardSchool(f);
            for (const QString& sql : change.split(QStringLiteral("; ")))
                school->exec(sql);
        }
        // The constructor itself must throw, since nothing else is called. Another exception than
        // ReadError is not caught here and fails the test as well.
        try {
            copy::SchoolSource source(f.dir());
            QFAIL("the folder was taken");
        } catch (const jet::ReadError& e) {
            QVERIFY2(e.message().contains(named), qPrintable(e.message()));
        }
    }

    // Through the reader a stand-in reads as the program reads it: Arabic
    // text, NULL apart from empty text, numbers, the duration as a date.
    void standInValues() {
        test::Fixture f;
        f.shared({});
        {
            auto school = test::standardSchool(f);
            // QString("") is empty but not null, while QVariant() is null. The two stand side by
            // side in columns 2 and 3, so a reader that merged them would fail one of the checks
            // below.
            school->addStudents({test::student(QStringLiteral("S9"), QStringLiteral("منى"), QString(""),
                                               QVariant(), QStringLiteral("الغامدي"), 2, 1)});
            school->addLateness({test::latenessRow(QStringLiteral("S9"), 1, 1446, 3, 10, 75)});
        }
        const copy::SchoolSource source(f.dir());
        const auto& students = source.tables()[3];
        QVariantList s9;
        source.readRows(students, [&s9](const QVariantList& row) {
            if (row.value(0) == QStringLiteral("S9"))
                s9 = row;
        });
        // This also proves that the row was found: without S9 the list stays empty, value(1) gives
        // empty text and the test ends before the NULL check, which an empty list would pass.
        QCOMPARE(s9.value(1).toString(), QStringLiteral("منى"));
        QVERIFY(!s9.value(2).isNull());
        QCOMPARE(s9.value(2).toString(), QString());
        QVERIFY(s9.value(3).isNull());
        QCOMPARE(s9.value(5).typeId(), int(QMetaType::LongLong));
        QCOMPARE(s9.value(5).toLongLong(), 2);

        const auto& lateness = source.tables()[5];
        QCOMPARE(lateness.table, QStringLiteral("st_takhir"));
        // Found by name, so the check does not depend on where the schema puts the column.
        const int almodah = static_cast<int>(
            std::find_if(lateness.columns.begin(), lateness.columns.end(),
                         [](const jet::ReaderColumn& c) { return c.name == QStringLiteral("almodah"); }) -
            lateness.columns.begin());
        QCOMPARE(lateness.columns[almodah].kind, jet::ValueKind::DateTime);
        // The 75 minutes written above come back as a time of day: 75 = 1 × 60 + 15, so 01:15.
        source.readRows(lateness, [almodah](const QVariantList& row) {
            if (row.value(0) == QStringLiteral("S9"))
                QCOMPARE(row.value(almodah).toDateTime().time(), QTime(1, 15));
        });
    }

    // The copy holds the same files, tables, columns and rows; a second
    // copy into it is refused and changes nothing.
    void copiesIntoANewFolder_data() {
        QTest::addColumn<bool>("targetExists"); // as an empty folder
        QTest::newRow("new folder") << false;
        QTest::newRow("empty folder") << true;
    }
    void copiesIntoANewFolder() {
        QFETCH(bool, targetExists);
        test::Fixture f;
        f.shared({{QStringLiteral("مدرسة الفجر"), QStringLiteral("114")}});
        {
            auto school = test::standardSchool(f, QStringLiteral("m114AREF.mdb"));
            // Gives st_takhir rows, so that dates and durations go through the copy and are
            // compared too.
            school->addLateness({test::latenessRow(QStringLiteral("S1"), 1, 1446, 3, 10, 20),
                                 test::latenessRow(QStringLiteral("S3"), 1, 1446, 3, 11, 5, 0)});
        }
        QTemporaryDir out;
        // The target is a child of the temporary folder, which lets the test look at the parent
        // for anything left beside it.
        const QString target = out.filePath(QStringLiteral("copied"));
        if (targetExists)
            QVERIFY(QDir(out.path()).mkdir(QStringLiteral("copied")));
        const auto tables = copy::copyToStandInFolder(f.dir(), target, noop);
        // MAR1 and the five tables of the one school.
        QCOMPARE(tables.size(), size_t(6));
        QCOMPARE(contents(target), contents(f.dir()));
        // Nothing is left beside it.
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("copied")});

        // Taken before the refused copy and compared after it: the error alone would not show that
        // the files were left as they were.
        const QStringList before = contents(target);
        try {
            copy::copyToStandInFolder(f.dir(), target, noop);
            QFAIL("a folder holding files was written to");
        } catch (const copy::CopyError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("ليس فارغاً")), qPrintable(e.message()));
        }
        QCOMPARE(contents(target), before);
    }

    // tardel-copy on bad input: one Arabic sentence, status 1, no folder
    // left, and a FIFO is never opened.
    void badInputLeavesNothing_data() {
        QTest::addColumn<QString>("school"); // what m114AREF.mdb is
        QTest::newRow("a truncated genuine file") << "truncated";
        QTest::newRow("a genuine file without the school tables") << "genuine";
        QTest::newRow("an empty file") << "empty";
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("a folder") << "folder";
    }
    void badInputLeavesNothing() {
        QFETCH(QString, school);
        // Fails rather than skips when the samples are missing. The check stands before the cases
        // part, so it holds for the rows that read no sample as well.
        if (!QFileInfo(sample(QStringLiteral("DateTestDatabase.mdb"))).isFile())
            QFAIL(qPrintable(QStringLiteral("The genuine sample files are not in %1; this test reads them.")
                                 .arg(QStringLiteral(JET_SAMPLES_DIR))));
        test::Fixture f;
        // MAR1 names school 114, which is what leads the program to m114AREF.mdb, whatever that
        // turns out to be.
        f.shared({{QStringLiteral("مدرسة الفجر"), QStringLiteral("114")}});
        const QString path = f.path(QStringLiteral("m114AREF.mdb"));
        if (school == QStringLiteral("truncated") || school == QStringLiteral("genuine")) {
            QFile source(sample(QStringLiteral("DateTestDatabase.mdb")));
            QVERIFY(source.open(QIODevice::ReadOnly));
            QFile cut(path);
            QVERIFY(cut.open(QIODevice::WriteOnly));
            // The cut keeps half the file and 100 bytes: a sample of 200,000 bytes would leave
            // 100,100, so the beginning is genuine and the end is gone. Both files close at the
            // end of this branch, which writes the bytes out before the program starts.
            cut.write(school == QStringLiteral("truncated") ? source.read(source.size() / 2 + 100)
                                                            : source.readAll());
        } else if (school == QStringLiteral("empty")) {
            QFile empty(path);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        } else if (school == QStringLiteral("fifo")) {
            // Opening a FIFO for reading waits until someone opens it for writing, and nobody does
            // here. A program that opened it would hang and fail the wait below.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QVERIFY(QDir(f.dir()).mkdir(QStringLiteral("m114AREF.mdb")));
        }
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("copied"));
        QProcess tool;
        // Run as a process of its own, because the exit status and the text on standard error are
        // part of what is tested.
        tool.start(QStringLiteral(TARDEL_COPY_EXE), {"--from", f.dir(), "--to-dir", target});
        QVERIFY(tool.waitForFinished(120000));
        const QString said = QString::fromUtf8(tool.readAllStandardError()).trimmed();
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 1);
        // The final line break was trimmed, so one that is still there means more than one line
        // was printed.
        QVERIFY2(!said.contains(u'\n') && said.contains(QStringLiteral("m114AREF.mdb")), qPrintable(said));
        QVERIFY2(said.contains(QRegularExpression(QStringLiteral("[\\x{0621}-\\x{064A}]"))),
                 qPrintable(said));
        // Neither the target nor a half-made folder under another name may remain.
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSchoolSource)
#include "tst_school_source.moc"
