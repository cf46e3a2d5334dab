// "tardel school new" run as the clerk runs it: a school the daily program
// then opens, and bad rosters refused with one sentence and nothing written.
#include "data/database.h"
#include "data/school_files.h"
#include "dates/hijri_calendar.h"
#include "dates/weeks.h"
#include "fixture.h"
#include "lateness/students.h"
#include "roster_files.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace tardel;

namespace {

using Run = test::ProgramRun;

// Each run is a process of its own, so what one command leaves for the next is on disk and not in
// memory. The result keeps the exit status, standard output and standard error apart, because the
// tests ask different things of each.
Run runTardel(const QStringList& arguments) {
    return test::runProgram(QStringLiteral(TARDEL_EXE), arguments,
                            QStringLiteral("tardel-school-command-config"));
}

// A complete and valid "school new", to which a test appends what it needs with <<, such as
// --skip-refused. The first term states its 18 weeks, the second states none and is expected to
// get 18 as well. Week 8 of term 1 is left out, which makes 18 + 18 - 1 = 35 weeks.
QStringList newSchool(const QString& dataDir, const QString& roster) {
    return {QStringLiteral("school"),      QStringLiteral("new"),
            QStringLiteral("--data-dir"),  dataDir,
            QStringLiteral("--name"),      QStringLiteral("متوسطة النور"),
            QStringLiteral("--code"),      QStringLiteral("777"),
            QStringLiteral("--roster"),    roster,
            QStringLiteral("--term1"),     QStringLiteral("1447/3/1:18"),
            QStringLiteral("--term2"),     QStringLiteral("1447/7/15"),
            QStringLiteral("--skip-week"), QStringLiteral("1:8")};
}

const QString kRoster = QStringLiteral("رقم الطالب;اسم الطالب;الصف;الفصل\n"
                                       "2001;محمد علي سعد الغامدي;الأول المتوسط;أ\n"
                                       "2002;خالد فهد ناصر;الأول المتوسط;ب\n"
                                       "2003;سعد عمر;أول ثانوي;1\n"
                                       ";بلا رقم;الأول المتوسط;أ\n");

// One character from U+0600 to U+06FF is enough, so a sentence with a Latin file name in it still
// passes. Empty text gives false, so the check also fails a run that refused without saying why.
bool hasArabic(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    return false;
}

// A data folder with the school 777 and its weeks: three of the first term
// and one of the second.
void schoolWithWeeks(test::Fixture& f) {
    // The code given here is the 777 in the name of the school file below; the two must change
    // together.
    f.shared({{QStringLiteral("متوسطة النور"), QStringLiteral("777")}});
    // Each entry is week, term, first day, last day: {1, 2, 1447, 7, 15, ...} is week 1 of term 2.
    // The command line puts the term first, so the third entry here is "1:3" there.
    f.school(QStringLiteral("m777AREF.mdb"))
        ->addWeeks({{1, 1, 1447, 3, 1, 1447, 3, 5},
                    {2, 1, 1447, 3, 8, 1447, 3, 12},
                    {3, 1, 1447, 3, 15, 1447, 3, 19},
                    {1, 2, 1447, 7, 15, 1447, 7, 19}});
}

// Names no school, as the folder holds just one. With an empty list in more, this is itself the
// command that asks for nothing and must end with status 2.
QStringList weeksCommand(test::Fixture& f, const QStringList& more) {
    return QStringList{QStringLiteral("school"), QStringLiteral("weeks"), QStringLiteral("--data-dir"),
                       f.location()} +
           more;
}

} // namespace

// Runs the real program and judges it from outside: by exit status, by what it prints, and then by
// what stands in the data folder. Status 0 means done, 1 a request that was understood and
// refused, 2 a command that is badly formed. Each test makes its own folder, so the tests don't
// depend on their order.
class TestSchoolCommand : public QObject {
    Q_OBJECT

private slots:
    void makesASchoolTheProgramOpens() {
        QTemporaryDir dir;
        const QString roster = dir.filePath(QStringLiteral("roster.csv"));
        test::writeFile(roster, test::windows1256(kRoster));
        const QString data = dir.filePath(QStringLiteral("varo95"));

        // Refused rows stop it until they are skipped on purpose.
        Run run = runTardel(newSchool(data, roster));
        // The roster has one bad row among four, and that alone must stop the whole school from
        // being made.
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.contains(QStringLiteral("السطر 5: لا رقم للطالب")));
        // Not even an empty folder may be left, and the next run makes the school at this same
        // path.
        QVERIFY(!QFileInfo::exists(data));

        run = runTardel(newSchool(data, roster) << QStringLiteral("--skip-refused"));
        QCOMPARE(run.status, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));

        // Reads the school back with the program's own readers, so the file is tested for what the
        // daily program finds in it.
        auto db = data::Database::open(data::schoolDbPath(data, QStringLiteral("777")));
        const auto students = lateness::readRoster(*db, {});
        // Four rows less the one without a number.
        QCOMPARE(students.size(), size_t(3));
        // The name also shows that the Windows-1256 bytes were read as Arabic letters.
        QCOMPARE(students.front().name, QStringLiteral("محمد علي سعد الغامدي"));
        const auto weeks = lateness::readWeekRows(*db);
        QCOMPARE(weeks.size(), size_t(18 + 18 - 1));
        const QDate sunday = *dates::HijriCalendar::toDate(1447, 3, 1);
        // Qt counts Monday as 1 and Sunday as 7, so % 7 turns Sunday into 0 and the subtraction
        // goes back to the Sunday on or before the term's first day. Then 14 days lead to the
        // third week and 1 more to its Monday. From a Wednesday (3) that is -3 + 14 + 1 = 12 days
        // on.
        const QDate inWeek3 = sunday.addDays(-(sunday.dayOfWeek() % 7) + 14 + 1);
        const auto match = dates::lookupWeek(weeks, inWeek3);
        QVERIFY(match);
        // Week 3 comes before the skipped week 8, so its number is the same however the weeks
        // after the gap are numbered.
        QCOMPARE(match->weekId, std::optional(3));
        QCOMPARE(match->termId, std::optional(1));
        // Lets go of the school file before the program starts on it.
        db.reset();

        // The main window starts on the new folder and splits its students.
        run = runTardel({QStringLiteral("--data-dir"), data, QStringLiteral("--today"),
                         inWeek3.toString(Qt::ISODate), QStringLiteral("--exit-after-start")});
        // The run was given a day inside week 3 as today, so its result doesn't depend on the date
        // on which the tests run.
        QCOMPARE(run.status, 0);
        // The main program reports its start on standard error, so here text on that stream is the
        // success, unlike in the school commands.
        QVERIFY2(run.err.contains(QStringLiteral("window shown")), qPrintable(run.err));

        // A second run never writes over the school.
        run = runTardel(newSchool(data, roster) << QStringLiteral("--skip-refused"));
        // The same arguments succeeded above; the school that now exists is the only difference.
        QCOMPARE(run.status, 1);
        QVERIFY(hasArabic(run.err));
    }

    // The same command with an Excel workbook and English headings. Its one row is good, so
    // --skip-refused isn't needed.
    void readsAnXlsxRoster() {
        QTemporaryDir dir;
        const QString roster = dir.filePath(QStringLiteral("roster.xlsx"));
        test::writeFile(roster,
                        test::xlsxWorkbook({{QStringLiteral("Student Number"), QStringLiteral("Student Name"),
                                             QStringLiteral("Grade"), QStringLiteral("Section")},
                                            {QStringLiteral("3001"), QStringLiteral("فهد عمر"),
                                             QStringLiteral("3 ثانوي"), QStringLiteral("ب")}}));
        const QString data = dir.filePath(QStringLiteral("d"));
        const Run run = runTardel(newSchool(data, roster));
        QCOMPARE(run.status, 0);
        auto db = data::Database::open(data::schoolDbPath(data, QStringLiteral("777")));
        // The roster writes the grade in short, with a digit; the school must hold its full name.
        // It is the only grade, so it has code 1.
        QCOMPARE(lateness::readClassNames(*db).grade(QStringLiteral("1")), QStringLiteral("الثالث الثانوي"));
    }

    void showsAndChangesTheWeeks();
    // Qt Test pairs a test with its table by name, so the _data ending must stay in step with the
    // slot below it. Both must be declared as private slots to be found, though their bodies stand
    // after the class.
    void refusalsAndBadForms_data();
    void refusalsAndBadForms();

    // The kind decides what is put at the roster's path; bytes matter only for "file". The name
    // matters too, as its ending is all that presents the content as CSV or as a workbook.
    void badRosters_data() {
        QTest::addColumn<QString>("kind"); // file, folder, fifo
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty file") << "file"
                                    << "r.csv" << QByteArray();
        // The literal is cut after \x7F because E is a hexadecimal digit and would be read as part
        // of the escape. The length 10 is given because the bytes hold zeros, at which a plain C
        // string would end. Fifty copies make 500 bytes.
        QTest::newRow("binary named .csv") << "file"
                                           << "r.csv"
                                           << QByteArray("\x7F"
                                                         "ELF\x02\x01\x01\0\0\0",
                                                         10)
                                                  .repeated(50);
        QTest::newRow("no number column") << "file"
                                          << "r.csv" << QByteArray("name,grade\nx,y\n");
        // Each line opens a quote and doesn't close it, so quoted fields run on over the line
        // ends, with a semicolon inside them. The numbers only look random: 0, 7919, then 15838 -
        // 10007 = 5831. They are the same in each run, so a failure can be repeated.
        QByteArray garbage;
        for (int i = 0; i < 10000; ++i)
            garbage += QByteArray::number(i * 7919 % 10007) + ",\"q;" + QByteArray::number(i) + "\n";
        QTest::newRow("10,000 rows of garbage") << "file"
                                                << "r.csv" << garbage;
        const QByteArray workbook = test::xlsxWorkbook({{QStringLiteral("رقم الطالب")}});
        // A ZIP file ends with the record that leads to its list of parts. Without the last 30
        // bytes the file still begins like a workbook, but that record is broken.
        QTest::newRow("truncated xlsx") << "file"
                                        << "r.xlsx" << workbook.left(workbook.size() - 30);
        QTest::newRow("zip bomb xlsx") << "file"
                                       << "r.xlsx" << test::xlsxWorkbook({}, 100 * 1024 * 1024);
        // The path exists and ends in .csv, but there is no file to read there.
        QTest::newRow("a folder") << "folder"
                                  << "r.csv" << QByteArray();
        // Opening a FIFO for reading normally waits until someone opens it for writing, and nobody
        // does here. A program that simply opened the roster would hang instead of refusing it.
        QTest::newRow("a FIFO") << "fifo"
                                << "r.csv" << QByteArray();
    }
    void badRosters() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString roster = dir.filePath(name);
        // Puts the right thing at the path before the command runs. If the folder or the FIFO
        // can't be made, the test ends here, so a missing roster can't pass for a refused one.
        if (kind == u"file")
            test::writeFile(roster, bytes);
        else if (kind == u"folder")
            QVERIFY(QDir().mkdir(roster));
        else
            QCOMPARE(mkfifo(QFile::encodeName(roster).constData(), 0600), 0);
        const QString data = dir.filePath(QStringLiteral("d"));
        const Run run = runTardel(newSchool(data, roster));
        QCOMPARE(run.status, 1);
        QVERIFY2(hasArabic(run.err), qPrintable(run.err));
        // Trimming takes off the last line end, so no line end left means that the whole refusal
        // is one line.
        QCOMPARE(run.err.trimmed().count(u'\n'), 0);
        QVERIFY(!QFileInfo::exists(data));
    }

    // A school made by "school new", then the term's roster: the changes
    // are listed and written only with --yes; the student who left stays
    // until --remove-missing.
    void updatesTheRosterOnlyWithYes() {
        QTemporaryDir dir;
        const QString roster = dir.filePath(QStringLiteral("roster.csv"));
        test::writeFile(roster, test::windows1256(kRoster));
        const QString data = dir.filePath(QStringLiteral("varo95"));
        QCOMPARE(runTardel(newSchool(data, roster) << QStringLiteral("--skip-refused")).status, 0);
        const QString term = dir.filePath(QStringLiteral("term.csv"));
        // Against the school just made, 2001 moves to another section, 2002 stays as it is, 2003
        // is missing, and 2004 is new in a grade the school doesn't have. This file uses commas
        // and UTF-8, where the first used semicolons and Windows-1256.
        test::writeFile(term, QStringLiteral("رقم الطالب,اسم الطالب,الصف,الفصل\n"
                                             "2001,محمد علي سعد الغامدي,الأول المتوسط,ب\n"
                                             "2002,خالد فهد ناصر,الأول المتوسط,ب\n"
                                             "2004,ماجد سلمان العتيبي,الثاني المتوسط,أ\n")
                                  .toUtf8());
        // Without --yes this is the trial run. The later runs append their options to a copy, so
        // this list stays as it is.
        const QStringList update = {QStringLiteral("school"),     QStringLiteral("roster"),
                                    QStringLiteral("--data-dir"), data,
                                    QStringLiteral("--update"),   term};
        // Gives each student as number/grade code/section code. The file is opened anew for each
        // call and let go at its end, so no run of the program finds it held by the test. Sorting
        // makes the comparison independent of the order in which the rows are read.
        auto numbers = [&data] {
            auto db = data::Database::open(data::schoolDbPath(data, QStringLiteral("777")));
            QStringList out;
            for (const auto& s : lateness::readRoster(*db, {}))
                out << s.number + u'/' + s.gradeCode + u'/' + s.sectionCode;
            out.sort();
            return out;
        };
        const QStringList made = numbers();

        // A trial run that finds changes is still a success, hence status 0.
        Run run = runTardel(update);
        QCOMPARE(run.status, 0);
        // One new (2004), one moved (2001), no name corrected, one not in the file (2003).
        QVERIFY2(
            run.out.contains(QStringLiteral("طلاب جدد: 1، نُقلوا: 1، صُحّحت أسماؤهم: 0، ليسوا في الملف: 1")),
            qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("صف جديد: الثاني المتوسط")));
        QVERIFY(
            run.out.contains(QStringLiteral("نُقل: 2001 محمد علي سعد الغامدي من الأول المتوسط / أ إلى الأول "
                                            "المتوسط / ب")));
        QVERIFY(run.out.contains(QStringLiteral("لم يُكتب شيء")));
        QCOMPARE(numbers(), made);

        run = runTardel(QStringList(update) << QStringLiteral("--yes"));
        QCOMPARE(run.status, 0);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        // The new grade follows the school's two (الأول المتوسط 1, الأول الثانوي 2).
        QCOMPARE(numbers(), (QStringList{QStringLiteral("2001/1/2"), QStringLiteral("2002/1/2"),
                                         QStringLiteral("2003/2/1"), QStringLiteral("2004/3/1")}));

        // The earlier run has already written the rest of the same file, so only the removal of
        // 2003 is left to do.
        run = runTardel(QStringList(update) << QStringLiteral("--yes") << QStringLiteral("--remove-missing"));
        QCOMPARE(run.status, 0);
        QCOMPARE(numbers(), (QStringList{QStringLiteral("2001/1/2"), QStringLiteral("2002/1/2"),
                                         QStringLiteral("2004/3/1")}));
        // School and file now agree, so even with --yes there is nothing to write, and that is no
        // error.
        run = runTardel(QStringList(update) << QStringLiteral("--yes"));
        QCOMPARE(run.status, 0);
        QVERIFY(run.out.contains(QStringLiteral("لا تغيير يُكتب")));
    }

    // The .csv values are bare names, which the test turns into paths in its own folder. Status 2
    // is for a command that is wrong as written; status 1 is for one that only the data folder or
    // the roster shows to be impossible.
    void rosterUpdateRefusals_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::newRow("no roster file") << QStringList{} << 2;
        QTest::newRow("a bad column option")
            << QStringList{QStringLiteral("--update"), QStringLiteral("term.csv"), QStringLiteral("--column"),
                           QStringLiteral("grade")}
            << 2;
        QTest::newRow("no such school")
            << QStringList{QStringLiteral("--update"), QStringLiteral("term.csv"), QStringLiteral("--school"),
                           QStringLiteral("999"), QStringLiteral("--yes")}
            << 1;
        // The test never writes none.csv.
        QTest::newRow("no such file")
            << QStringList{QStringLiteral("--update"), QStringLiteral("none.csv"), QStringLiteral("--yes")}
            << 1;
        // --yes agrees to the changes, not to leaving out bad rows; that needs its own option.
        QTest::newRow("refused rows without --skip-refused")
            << QStringList{QStringLiteral("--update"), QStringLiteral("refused.csv"), QStringLiteral("--yes")}
            << 1;
    }
    void rosterUpdateRefusals() {
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QTemporaryDir dir;
        const QString roster = dir.filePath(QStringLiteral("roster.csv"));
        test::writeFile(roster, test::windows1256(kRoster));
        const QString data = dir.filePath(QStringLiteral("varo95"));
        QCOMPARE(runTardel(newSchool(data, roster) << QStringLiteral("--skip-refused")).status, 0);
        test::writeFile(
            dir.filePath(QStringLiteral("term.csv")),
            QStringLiteral("رقم الطالب,اسم الطالب,الصف,الفصل\n2005,فهد سعد,الأول المتوسط,أ\n").toUtf8());
        test::writeFile(dir.filePath(QStringLiteral("refused.csv")), test::windows1256(kRoster));
        const QString school = data::schoolDbPath(data, QStringLiteral("777"));
        // Read by a function called on the spot, so that the bytes can be const. If the file can't
        // be opened the result is empty, and the comparison at the end then fails.
        const QByteArray before = [&school] {
            QFile file(school);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // For example, term.csv gets the folder in front of it, while 999 and --yes stay as they
        // are.
        for (QString& option : options)
            if (option.endsWith(QStringLiteral(".csv")))
                option = dir.filePath(option);
        const Run run = runTardel(QStringList{QStringLiteral("school"), QStringLiteral("roster"),
                                              QStringLiteral("--data-dir"), data} +
                                  options);
        QCOMPARE(run.status, status);
        QVERIFY2(hasArabic(run.err), qPrintable(run.err));
        QFile file(school);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The comparison is byte for byte, so a refused run may not even rewrite the file with the
        // same students.
        QCOMPARE(file.readAll(), before);
    }
};

void TestSchoolCommand::showsAndChangesTheWeeks() {
    test::Fixture f;
    schoolWithWeeks(f);
    Run run = runTardel(weeksCommand(f, {QStringLiteral("--show")}));
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    // The whole output is compared: tabs between the columns, the term first, and each week with
    // its number and its name in words.
    QCOMPARE(run.out, QStringLiteral("الفصل\tالأسبوع\tأول يوم\tآخر يوم\n"
                                     "1\t1 الأول\t1447/3/1\t1447/3/5\n"
                                     "1\t2 الثاني\t1447/3/8\t1447/3/12\n"
                                     "1\t3 الثالث\t1447/3/15\t1447/3/19\n"
                                     "2\t1 الأول\t1447/7/15\t1447/7/19\n"));

    // One day changed, one week added, a holiday week taken out.
    run =
        runTardel(weeksCommand(f, {QStringLiteral("--school"), QStringLiteral("777"), QStringLiteral("--set"),
                                   QStringLiteral("1:3=1447/3/16-1447/3/19"), QStringLiteral("--set"),
                                   QStringLiteral("1:4=1447/3/22-1447/3/26"), QStringLiteral("--remove"),
                                   QStringLiteral("1:2"), QStringLiteral("--show")}));
    QCOMPARE(run.status, 0);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    // --show in the same command lists the weeks as they are after the changes.
    QVERIFY(run.out.contains(QStringLiteral("1\t4 الرابع\t1447/3/22\t1447/3/26\n")));
    // Read from the file itself. Week 1:3 now begins on the 16th, 1:4 is new, and 1:2 is gone
    // without the later weeks being renumbered. The second term is untouched.
    QCOMPARE(f.dump(QStringLiteral("m777AREF.mdb"),
                    QStringLiteral("select term_id, id, start_d, end_d from week_code order by term_id, id")),
             QStringLiteral("1|1|1|5\n1|3|16|19\n1|4|22|26\n2|1|15|19"));
}

void TestSchoolCommand::refusalsAndBadForms_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    // Week 3 ends on 1447/3/19 and the new week would begin that day; one shared day is already an
    // overlap.
    QTest::newRow("an overlap") << QStringList{"--set", "1:4=1447/3/19-1447/3/23"} << 1;
    QTest::newRow("a last day before the first") << QStringList{"--set", "1:1=1447/3/5-1447/3/1"} << 1;
    // The first day is a real one, so the refusal must come from the last: no Hijri month has 35
    // days.
    QTest::newRow("a day not in the calendar") << QStringList{"--set", "2:2=1447/7/22-1447/7/35"} << 1;
    QTest::newRow("removing a week there is not") << QStringList{"--remove", "2:9"} << 1;
    QTest::newRow("a school there is not") << QStringList{"--school", "778", "--show"} << 1;
    QTest::newRow("nothing asked") << QStringList{} << 2;
    QTest::newRow("a week without its days") << QStringList{"--set", "1:4"} << 2;
    // Only terms 1 and 2 exist, so this is an error of form and doesn't depend on which weeks the
    // school has.
    QTest::newRow("a third term") << QStringList{"--remove", "3:1"} << 2;
    // Either half would be accepted alone, as the week exists and these are its days. Only the two
    // together make no sense.
    QTest::newRow("set and removed") << QStringList{"--set", "1:1=1447/3/1-1447/3/5", "--remove", "1:1"} << 2;
}

void TestSchoolCommand::refusalsAndBadForms() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    test::Fixture f;
    schoolWithWeeks(f);
    // Taken after the weeks were added and before the command, so that a difference at the end can
    // only come from the command.
    const QByteArray before = f.snapshot(QStringLiteral("m777AREF.mdb"));
    const Run run = runTardel(weeksCommand(f, arguments));
    QCOMPARE(run.status, status);
    QVERIFY2(hasArabic(run.err), qPrintable(run.err));
    // A refusal is one sentence with its line end. For a badly formed command only Arabic text is
    // asked for, whatever its length.
    if (status == 1)
        QCOMPARE(run.err.count(u'\n'), 1);
    // Also holds for the row that asks for --show: with an unknown school not even the table's
    // heading may come out.
    QVERIFY(run.out.isEmpty());
    QCOMPARE(f.snapshot(QStringLiteral("m777AREF.mdb")), before);
}

// Makes a main() without a graphical application. The windows belong to the program started as a
// separate process, not to this test.
QTEST_GUILESS_MAIN(TestSchoolCommand)
#include "tst_school_command.moc"
