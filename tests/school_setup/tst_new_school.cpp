// A new school's files: the weeks as the week lookup reads them, the tables
// as the daily program reads them, and nothing left behind on a failure.
#include "data/database.h"
#include "data/school_files.h"
#include "dates/weeks.h"
#include "lateness/students.h"
#include "school_setup/new_school.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

using namespace tardel;
using namespace tardel::school_setup;
using dates::HijriCalendar;

namespace {

// The texts come from the tests themselves, so one that does not parse is a mistake in the test
// and stops the program. The option's name only serves the error message.
TermStart termOf(const QString& text) {
    const auto parsed = parseTermStart(text, QStringLiteral("--term1"));
    if (const QString* error = std::get_if<QString>(&parsed))
        qFatal("%s", qPrintable(*error));
    return std::get<TermStart>(parsed);
}

// Turns the weeks as they are written into the rows the lookup takes, without a database between.
// The values are matched by position, start date, end date, week, term, so their order must follow
// WeekRow.
std::vector<dates::WeekRow> asRead(const std::vector<schema::Week>& weeks) {
    std::vector<dates::WeekRow> rows;
    for (const auto& w : weeks)
        rows.push_back({w.startY, w.startM, w.startD, w.endY, w.endM, w.endD, w.id, w.term});
    return rows;
}

// Student 11 alone has a guardian's mobile, and the first grade has two sections. Two terms of two
// weeks make the four week rows that made() counts.
NewSchool smallSchool() {
    NewSchool school;
    school.name = QStringLiteral("متوسطة الاختبار");
    school.code = QStringLiteral("301");
    auto rows = csvRows(QStringLiteral("رقم الطالب,اسم الطالب,الصف,الفصل,جوال ولي الأمر\n"
                                       "11,محمد علي سعد الغامدي,الأول المتوسط,أ,0551\n"
                                       "12,خالد فهد,الأول المتوسط,ب,\n"
                                       "13,سعد ناصر عمر,الثاني المتوسط,أ,\n")
                            .toUtf8());
    school.roster = readRoster(*rows);
    school.weeks = schoolWeeks(termOf(QStringLiteral("1447/3/1:2")), termOf(QStringLiteral("1447/7/1:2")));
    return school;
}

// Hidden and system files are listed too, so that a leftover temporary file cannot go unnoticed. A
// folder that does not exist gives an empty list, which allOrNothing() relies on.
QStringList entries(const QString& dir) {
    QStringList names =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

class TestNewSchool : public QObject {
    Q_OBJECT

private slots:
    // Every day of the terms against the week lookup: school days find their
    // week and term, the weekend and skipped weeks find none.
    void weeks_data() {
        QTest::addColumn<QString>("term1");
        QTest::addColumn<QString>("term2");
        QTest::addColumn<QString>("skip"); // "term:week" or empty
        QTest::newRow("default weeks") << "1447/3/1"
                                       << "1447/7/15"
                                       << "";
        // Five weeks and four, less the third of the first term: eight rows.
        QTest::newRow("short terms, a skipped week") << "1446/2/20:5"
                                                     << "1446/6/1:4"
                                                     << "1:3";
        // The second term's only week is skipped, so every one of its days must find nothing.
        QTest::newRow("twenty weeks across a year end") << "1446/10/2:20"
                                                        << "1447/4/1:1"
                                                        << "2:1";
    }
    void weeks() {
        QFETCH(QString, term1);
        QFETCH(QString, term2);
        QFETCH(QString, skip);
        const TermStart first = termOf(term1), second = termOf(term2);
        QVERIFY(!termsProblem(first, second));
        std::set<std::pair<int, int>> skipped;
        if (!skip.isEmpty())
            skipped.insert(*parseTermWeek(skip));
        const auto rows = asRead(schoolWeeks(first, second, skipped));
        QCOMPARE(int(rows.size()), first.weeks + second.weeks - int(skipped.size()));
        const TermStart* terms[2] = {&first, &second};
        for (int term = 1; term <= 2; ++term) {
            const TermStart& t = *terms[term - 1];
            const QDate firstDay = *HijriCalendar::toDate(t.firstDay.year, t.firstDay.month, t.firstDay.day);
            // The day before the second term may still lie in the first, so only the first term is
            // held to this.
            QVERIFY(!dates::lookupWeek(rows, firstDay.addDays(-1)) || term == 2);
            int week = 1;
            // Goes day by day to the Thursday of the last week. Qt counts Monday as 1 and Sunday
            // as 7, so a school day is 7 or 1 to 4.
            for (QDate day = firstDay; week <= t.weeks; day = day.addDays(1)) {
                const auto match = dates::lookupWeek(rows, day);
                // The first week starts on the term's first day, whatever day it is.
                const bool schoolDay = week == 1 || day.dayOfWeek() == 7 || day.dayOfWeek() <= 4;
                if (!schoolDay || skipped.contains({term, week})) {
                    QVERIFY2(!match, qPrintable(day.toString(Qt::ISODate)));
                } else {
                    QVERIFY2(match, qPrintable(day.toString(Qt::ISODate)));
                    // A skipped week keeps its number: after week 3 is left out, the next one
                    // found is still 4.
                    QCOMPARE(match->weekId, std::optional(week));
                    QCOMPARE(match->termId, std::optional(term));
                }
                // The count moves on after Thursday, so Friday and Saturday are already taken with
                // the coming week. A term that begins on a Monday has a first week of four days.
                if (day.dayOfWeek() == 4)
                    ++week;
            }
        }
    }

    void termTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("date and weeks") << "1447/3/1:17" << true;
        QTest::newRow("arabic-indic digits") << "١٤٤٧/٣/١" << true;
        // The second month of 1447 ends on day 29, so the day is checked against the calendar and
        // not just against 30.
        QTest::newRow("day 30 of a 29-day month") << "1447/2/30" << false;
        // Twenty is the most, and weeks_data() has a term of that length.
        QTest::newRow("too many weeks") << "1447/3/1:21" << false;
        QTest::newRow("gregorian-looking") << "2025-08-24" << false;
        QTest::newRow("outside the calendar") << "1200/1/1" << false;
    }
    void termTexts() {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        const auto parsed = parseTermStart(text, QStringLiteral("--term1"));
        QCOMPARE(std::holds_alternative<TermStart>(parsed), accepted);
        // The message names the option, so the user knows which of the two terms to correct.
        if (!accepted)
            QVERIFY(std::get<QString>(parsed).contains(QStringLiteral("--term1")));
    }

    void termsOverlap() {
        // Eighteen weeks last about four months, and the second term begins after two.
        QVERIFY(termsProblem(termOf(QStringLiteral("1447/3/1:18")), termOf(QStringLiteral("1447/5/1"))));
    }

    // The files read back as the daily program reads them.
    void made() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("varo95"));
        const NewSchool school = smallSchool();
        makeSchool(folder, school);
        // Exactly two files, the shared one and the one named after the code 301, with no
        // temporary file beside them.
        QCOMPARE(entries(folder), (QStringList{QStringLiteral("ZIZ3.mdb"), QStringLiteral("m301AREF.mdb")}));

        auto shared = data::Database::open(data::sharedDbPath(folder));
        data::Recordset schools = shared->openTable(QStringLiteral("MAR1"));
        QCOMPARE(schools.recordCount(), 1);
        QCOMPARE(schools.field(QStringLiteral("code")).toString(), QStringLiteral("301"));

        auto db = data::Database::open(data::schoolDbPath(folder, QStringLiteral("301")));
        const auto roster = lateness::readRoster(*db, {});
        QCOMPARE(roster.size(), size_t(3));
        QCOMPARE(roster[0].name, QStringLiteral("محمد علي سعد الغامدي"));
        const auto names = lateness::readClassNames(*db);
        // The second section of the first grade: the letters in the roster have become numbers,
        // and the names table leads back from them.
        QCOMPARE(names.section(QStringLiteral("1"), QStringLiteral("2")), QStringLiteral("ب"));
        QCOMPARE(db->openTable(QStringLiteral("st_takhir")).recordCount(), 0);
        const auto rows = lateness::readWeekRows(*db);
        QCOMPARE(rows.size(), size_t(4));
        // The first day of the second term, a date the lookup can only place if the weeks were
        // stored with their term.
        const auto week = dates::lookupWeek(rows, *HijriCalendar::toDate(1447, 7, 1));
        QVERIFY(week);
        QCOMPARE(week->termId, std::optional(2));
        data::Recordset student = db->openTable(QStringLiteral("st_student"));
        // The leading zero is still there, so the mobile is kept as text and not as a number.
        QCOMPARE(student.field(QStringLiteral("guardian_mobile")).toString(), QStringLiteral("0551"));
    }

    void refusesAFolderWithASchool_data() {
        QTest::addColumn<QString>("existing");
        QTest::newRow("shared file") << "ZIZ3.mdb";
        QTest::newRow("default school file") << "raRUVI.mdb";
        // The code is not the new school's 301, so no name would clash, and the folder is refused
        // all the same.
        QTest::newRow("another school's file") << "m114AREF.mdb";
    }
    void refusesAFolderWithASchool() {
        QFETCH(QString, existing);
        QTemporaryDir dir;
        QFile file(dir.filePath(existing));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // This is no database, so the refusal must come from the file being there and not from
        // what it holds.
        file.write("kept as it is");
        file.close();
        QVERIFY_THROWS_EXCEPTION(SetupError, makeSchool(dir.path(), smallSchool()));
        QCOMPARE(entries(dir.path()), QStringList{existing});
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("kept as it is"));
    }

    // A failure at any step leaves the folder as it was: a new folder is
    // gone again, an existing one holds only what it held.
    void allOrNothing_data() {
        // The step at which the hook strikes. The steps are compared as numbers further down, so
        // their order in MakeStep matters.
        QTest::addColumn<int>("failingStep");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("racedByAnotherFile");
        QTest::newRow("first file, new folder") << int(MakeStep::SharedFile) << false << false;
        QTest::newRow("second file, new folder") << int(MakeStep::SchoolFile) << false << false;
        QTest::newRow("second file, existing folder") << int(MakeStep::SchoolFile) << true << false;
        QTest::newRow("placing the files") << int(MakeStep::PlaceFiles) << true << false;
        QTest::newRow("ZIZ3.mdb appears meanwhile") << int(MakeStep::PlaceFiles) << true << true;
    }
    void allOrNothing() {
        QFETCH(int, failingStep);
        QFETCH(bool, folderExists);
        QFETCH(bool, racedByAnotherFile);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("school"));
        if (folderExists) {
            QVERIFY(QDir().mkdir(folder));
            QFile other(folder + QStringLiteral("/notes.txt"));
            QVERIFY(other.open(QIODevice::WriteOnly));
        }
        // The parent folder is listed as well: that is where a new folder left behind would show,
        // even an empty one.
        QStringList before = entries(dir.path()) + entries(folder);
        before.sort();
        bool seenSecondFileStep = false;
        // makeSchool() calls this at its steps. At the chosen one it either throws, as a full disk
        // might, or puts a file in the way and returns as if nothing had happened, so that
        // makeSchool() has to notice the clash itself.
        auto failing = [&](MakeStep step) {
            // Noted before the early return, so the step counts as reached whether or not it is
            // the one that fails.
            seenSecondFileStep = seenSecondFileStep || step == MakeStep::SchoolFile;
            if (int(step) != failingStep)
                return;
            if (!racedByAnotherFile)
                throw std::runtime_error("disk full");
            QFile appeared(folder + QStringLiteral("/ZIZ3.mdb"));
            QVERIFY(appeared.open(QIODevice::WriteOnly));
        };
        try {
            makeSchool(folder, smallSchool(), failing);
            QFAIL("made the school in spite of the failure");
        } catch (const SetupError& e) {
            // The hook throws a runtime_error, but the caller must get a SetupError with a text to
            // show.
            QVERIFY(!e.message().isEmpty());
        }
        // Shows that the failure struck where it was meant to: failing at the shared file must end
        // the work before the school file is begun.
        QCOMPARE(seenSecondFileStep, failingStep >= int(MakeStep::SchoolFile));
        QStringList after = entries(dir.path()) + entries(folder);
        // The file that appeared meanwhile is not makeSchool()'s own and was not in the first
        // listing, so it is left out of the comparison.
        if (racedByAnotherFile)
            after.removeOne(QStringLiteral("ZIZ3.mdb"));
        after.sort();
        QCOMPARE(after, before);
    }
};

QTEST_GUILESS_MAIN(TestNewSchool)
#include "tst_new_school.moc"
