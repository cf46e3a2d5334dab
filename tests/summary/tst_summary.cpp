// The term summary, the lateness levels and the letters, without a window
// (except the report window, which the summary must agree with).
#include "../main_screen/harness.h"
#include "data/database.h"
#include "data/date_index.h"
#include "data/lateness_writes.h"
#include "dates/duration.h"
#include "documents/summary_sheet.h"
#include "lateness/levels.h"
#include "lateness/school_error.h"
#include "lateness/summary.h"
#include "output/pages.h"
#include "report/student_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <cctype>
#include <functional>

using namespace tardel;
using namespace tardel::test;
using lateness::Period;

namespace {

// Only the kind is set and the rest of the Period keeps its defaults, so this serves the term
// filters. Periods bounded by dates come from range below.
Period term(Period::Kind kind) {
    Period p;
    p.kind = kind;
    return p;
}

// dateRangePeriod answers with either a message or a Period. A message here means the test itself
// passed bad dates, and qFatal then ends the whole run, not just one test, so pass only valid
// ranges. Refused input is tested by calling dateRangePeriod directly.
Period range(const QString& from, const QString& to) {
    auto p = lateness::dateRangePeriod(from, to);
    if (const QString* error = std::get_if<QString>(&p))
        qFatal("bad range: %s", qPrintable(*error));
    return std::get<Period>(p);
}

// "rows/excused/unexcused minutes/excused/unexcused last level" of each
// student, in roster order.
QStringList figures(const QString& file, const Period& period,
                    lateness::WithRows with = lateness::WithRows::No) {
    // Opens its own connection, so a test must have closed its Writer before calling this.
    // Students are read with an empty selection, and one without rows still gets a line, such as
    // "S4 0/0/0 0/0/0 - 0".
    auto db = data::Database::open(file);
    const auto students = lateness::readStudents(*db, {});
    QStringList out;
    for (const auto& s : lateness::summarize(*db, students.students, period, {}, with)) {
        const auto& t = s.totals;
        // The level follows the unexcused count and not the row count: "5/1/3 64/10/50 1446/2/21
        // 1" has five rows, which would reach the second level, but three unexcused ones, which
        // reach only the first.
        out << QStringLiteral("%1 %2/%3/%4 %5/%6/%7 %8 %9")
                   .arg(s.student.number)
                   .arg(t.dayCount)
                   .arg(t.dayCountExcused)
                   .arg(t.dayCountUnexcused)
                   .arg(t.minutes)
                   .arg(t.minutesExcused)
                   .arg(t.minutesUnexcused)
                   .arg(s.lastDate ? s.lastDate->text() : QStringLiteral("-"))
                   .arg(s.level);
    }
    return out;
}

// Letters of several lengths: a few days, enough to be shrunk onto the
// page, enough to run on at half size, none at all, and a day whose type
// is one long word and another whose type is longer than a third of a page.
std::vector<lateness::StudentSummary> lettersOfEveryLength() {
    // The rows below take these types in turn by i % 3, so neighbouring rows of a long letter
    // differ in text.
    const QStringList types = {lateness::kTypeMorningExercises, lateness::kTypeClassPeriod,
                               QStringLiteral("تأخر")};
    std::vector<lateness::StudentSummary> letters;
    // The place in this list matters: it sets the student's number and level, and the fifth entry
    // gets the two long types. Reordering or inserting lengths changes the letters that
    // lettersKeepTheirWordsInPlace compares with its stored file.
    const int lengths[] = {6, 70, 260, 0, 3};
    int which = 0;
    for (int length : lengths) {
        lateness::StudentSummary s;
        ++which;
        s.student = {QStringLiteral("10000000%1").arg(which),
                     QStringLiteral("طالب رقم %1 بن عبدالله آل محمد").arg(which),
                     QStringLiteral("الثاني المتوسط"), QString::number(which)};
        for (int i = 0; i < length; ++i) {
            lateness::ReportRow r;
            // Months of 29 days, so each date is a valid one: i = 28 gives 1446/1/29, i = 29 gives
            // 1446/2/1, and the last row of the longest letter, i = 259, gives 1446/9/28.
            r.date = QStringLiteral("1446/%1/%2").arg(1 + i / 29 % 12).arg(1 + i % 29);
            r.type = types[i % types.size()];
            // Every seventh row, starting with i = 3, keeps the default figures, so the letters
            // also print rows without minutes set here. The others run from 5 to 99 minutes: i = 1
            // gives 18, and i = 8 gives 5 + 104 % 95 = 14.
            if (i % 7 != 3)
                r.figures.minutes = 5 + (i * 13) % 95;
            r.excuse = i % 4 == 0 ? lateness::kExcuseYes : lateness::kExcuseNo;
            s.rows.push_back(r);
        }
        // The fifth letter has three rows, so indexes 1 and 2 exist. Row 0 stays ordinary.
        // Shortening that entry of lengths below 3 would index past the end.
        if (which == 5) {
            // Ninety letters without a space leave no word boundary to wrap at, while the next
            // row's 5200 characters are ordinary short words that can wrap but need very many
            // lines.
            s.rows[1].type = QString(90, QChar(0x0628));
            s.rows[2].type = QStringLiteral("سبب طويل جدا ").repeated(400);
        }
        // The totals are taken only once the rows are final, so that the letter's figures agree
        // with the rows it lists.
        s.totals = lateness::totalsOf(s.rows);
        // The level is set by hand and not worked out from the totals, so that the letters go
        // through the levels' texts in turn. The fourth student has a level although he has no
        // rows.
        s.level = std::min(which, lateness::kLevelCount);
        letters.push_back(std::move(s));
    }
    return letters;
}

// Every word a PDF shows and where: pdftotext's boxes, the pages included.
QStringList wordBoxes(const QString& pdf) {
    // The last argument, a lone dash, makes pdftotext write to standard output instead of to a
    // file beside the PDF.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // A missing program, a timeout after a minute and an error exit all give an empty list.
    // Callers must check the size, or two failed readings would compare as equal.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QStringList boxes;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        // Page lines are kept along with the words because a word's box is relative to its own
        // page: without them, a word that moved to the same spot on another page would look
        // unchanged.
        if (line.contains(QStringLiteral("<word")) || line.contains(QStringLiteral("<page")))
            boxes << line.trimmed();
    }
    return boxes;
}

// The sheets as a run, made from the list as they are asked for.
output::SheetRun runOf(const std::vector<output::Sheet>& sheets) {
    return {static_cast<int>(sheets.size()),
            [&sheets](int i) { return sheets[static_cast<size_t>(i)]; },
            {},
            false};
}

// Every page of a PDF as poppler renders it (grey, 50 dots an inch).
QList<QByteArray> pageImages(const QString& pdf, const QString& prefix) {
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-gray"), pdf, prefix});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    const QFileInfo at(prefix);
    QList<QByteArray> pages;
    for (const QFileInfo& page :
         QDir(at.path()).entryInfoList({at.fileName() + QStringLiteral("-*.pgm")}, QDir::Files, QDir::Name)) {
        QFile file(page.filePath());
        pages << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return pages;
}

// Every page's drawing commands, in page order, with the names a writer
// gives its fonts, glyphs and graphics states (its own numbering) taken
// out: two files whose pages are drawn alike give the same. Reads the PDF
// as Qt's writer and the letters' joining write it.
QStringList pageCommands(const QString& pdf) {
    QFile file(pdf);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray d = file.readAll();
    QHash<int, qsizetype> objects;
    for (qsizetype at = d.indexOf(" 0 obj"); at >= 0; at = d.indexOf(" 0 obj", at + 1)) {
        qsizetype start = at;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(d[start - 1])))
            --start;
        objects.insert(d.mid(start, at - start).toInt(), at + 6);
    }
    const auto body = [&](int n) {
        const qsizetype at = objects.value(n, -1);
        return at < 0 ? QByteArray() : d.mid(at, d.indexOf("endobj", at) - at);
    };
    const auto reference = [](const QByteArray& text, const QByteArray& key) {
        const qsizetype at = text.indexOf(key);
        return at < 0 ? -1 : text.mid(at + key.size()).trimmed().split(' ').value(0).toInt();
    };
    QStringList pages;
    std::function<void(int)> walk = [&](int n) {
        const QByteArray tree = body(n);
        if (tree.contains("/Type /Pages")) {
            const qsizetype open = tree.indexOf('[', tree.indexOf("/Kids"));
            const QList<QByteArray> kids =
                tree.mid(open + 1, tree.indexOf(']', open) - open - 1).simplified().split(' ');
            for (qsizetype i = 0; i + 2 < kids.size(); i += 3)
                walk(kids[i].toInt());
            return;
        }
        const QByteArray contents = body(reference(tree, "/Contents"));
        const qsizetype data = contents.indexOf("stream\n") + 7;
        QByteArray bytes = contents.mid(data, contents.lastIndexOf("endstream") - data);
        if (contents.left(data).contains("/FlateDecode")) {
            const quint32 hint = static_cast<quint32>(bytes.size()) * 16;
            QByteArray sized(4, '\0');
            for (int i = 0; i < 4; ++i)
                sized[i] = static_cast<char>(hint >> (24 - 8 * i));
            bytes = qUncompress(sized + bytes);
        }
        QString commands = QString::fromLatin1(bytes);
        commands.replace(QRegularExpression(QStringLiteral("<[0-9A-F]+>")), QStringLiteral("<glyphs>"));
        commands.replace(QRegularExpression(QStringLiteral("/(F|GS|Pat|Im)\\w+")), QStringLiteral("/\\1"));
        pages << commands;
    };
    walk(reference(body(reference(d.mid(d.lastIndexOf("trailer")), "/Root")), "/Pages"));
    return pages;
}

} // namespace

class TestSummary : public QObject {
    Q_OBJECT

private slots:
    // Hand-computed figures on a small school: excused, unexcused, a Null
    // excuse, a Null term, a duration that cannot be read, a text excuse.
    void figuresOnASmallSchool() {
        if (onServer())
            QSKIP("holds a duration that is no time, which only a SQLite file can");
        Fixture f;
        auto w = standardSchool(f);
        // In these calls the numbers after the row number are year, month, day and minutes, then
        // the excuse, 1 for yes and 2 for no. The last argument is the term, and rows that leave
        // it out count in the first term.
        auto odd = latenessRow("S1", 5, 1446, 2, 20, 7, 2, 1, 1.0);
        odd.duration = QStringLiteral("not a time");
        // This row counts in the totals but on neither side, which is why excused and unexcused do
        // not add up to the total below: 1 + 3 is not 5, and 10 + 50 is not 64.
        auto nullExcuse = latenessRow("S1", 6, 1446, 2, 21, 4, 2, 1, 1.0);
        nullExcuse.excuse = QVariant();
        w->addLateness({latenessRow("S1", 1, 1446, 1, 5, 10, 1), latenessRow("S1", 2, 1446, 1, 6, 20, 2),
                        latenessRow("S1", 3, 1446, 1, 7, 30, 2),
                        latenessRow("S1", 4, 1446, 8, 1, 40, 2, 1, 2.0), odd, nullExcuse,
                        latenessRow("S2", 1, 1446, 3, 9, 15, 2, 2, QVariant()),
                        latenessRow("S3", 1, 1445, 12, 29, 65, 1, 1, 2.0)});
        // The writer is ended before figures opens the same data through a connection of its own.
        // The other tests that write rows keep the same order.
        w.reset();
        const QString file = f.location(QStringLiteral("raRUVI.mdb"));
        // S1, term 1: 10 (yes), 20 (no), 30 (no), unreadable (no, 0 min),
        // Null excuse (4 min, in neither) -> 5 rows, 1 / 3, 64 / 10 / 50.
        QCOMPARE(figures(file, term(Period::Kind::FirstTerm)),
                 QStringList({"S1 5/1/3 64/10/50 1446/2/21 1", "S2 0/0/0 0/0/0 - 0", "S3 0/0/0 0/0/0 - 0",
                              "S4 0/0/0 0/0/0 - 0"}));
        // Both terms take the Null-term row and the second term's rows too.
        QCOMPARE(figures(file, term(Period::Kind::BothTerms)),
                 QStringList({"S1 6/1/4 104/10/90 1446/8/1 1", "S2 1/0/1 15/0/15 1446/3/9 0",
                              "S3 1/1/0 65/65/0 1445/12/29 0", "S4 0/0/0 0/0/0 - 0"}));
        // Only the 40-minute row of 1446/8/1 carries term 2. One unexcused day is below the first
        // threshold, so the level is 0 even though the same student is at level 1 over both terms.
        QCOMPARE(figures(file, term(Period::Kind::SecondTerm)).first(),
                 QStringLiteral("S1 1/0/1 40/0/40 1446/8/1 0"));
        // The rows themselves come along when asked, in the engine's order.
        auto db = data::Database::open(file);
        // The student is written by hand with a made-up name, grade and section: the rows are
        // found by the number alone.
        const auto s1 = lateness::summarize(*db, {{"S1", "n", "g", "s"}}, term(Period::Kind::FirstTerm), {},
                                            lateness::WithRows::Yes);
        // The rows come by date: 1/5, 1/6, 1/7, 2/20, 2/21. Index 3 is therefore the row whose
        // duration cannot be read and index 4 the one with the Null excuse. Both come back as
        // empty text, not as the stored value or a guessed one.
        QCOMPARE(s1.front().rows.size(), size_t(5));
        QCOMPARE(s1.front().rows[3].duration, QString());
        QCOMPARE(s1.front().rows[4].excuse, QString());
    }

    // A range includes both ends and runs across a month end and a year end.
    void dateRangeEdges_data() {
        // The expected counts refer to the four days that dateRangeEdges writes for S1:
        // 1445/12/29, 1446/1/1, 1446/1/29 and 1446/2/1. Changing those rows means recounting here.
        // The count is text because it is cut out of a line from figures.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("counted"); // the days of S1 inside
        QTest::newRow("whole span") << "1445/12/29"
                                    << "1446/2/1"
                                    << "4";
        QTest::newRow("across the year end") << "1445/12/29"
                                             << "1446/1/1"
                                             << "2";
        QTest::newRow("from new year") << "1446/1/1"
                                       << "1446/1/29"
                                       << "2";
        // The day of the month falls from 29 to 1 inside this range, so comparing days without
        // their months would find nothing.
        QTest::newRow("across a month end") << "1446/1/29"
                                            << "1446/2/1"
                                            << "2";
        QTest::newRow("one day") << "1446/1/1"
                                 << "1446/1/1"
                                 << "1";
        // Starts one day after a late day and ends one day before the next, so an end that reached
        // a day too far would show up as a count of 1 or 2.
        QTest::newRow("nothing inside") << "1446/1/2"
                                        << "1446/1/28"
                                        << "0";
    }
    void dateRangeEdges() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, counted);
        Fixture f;
        auto w = standardSchool(f);
        // Term 2 and a Null term count in a date range: it covers both terms.
        w->addLateness({latenessRow("S1", 1, 1445, 12, 29, 5, 2, 1, 2.0),
                        latenessRow("S1", 2, 1446, 1, 1, 5, 2, 1, QVariant()),
                        latenessRow("S1", 3, 1446, 1, 29, 5, 2), latenessRow("S1", 4, 1446, 2, 1, 5, 2)});
        w.reset();
        // S1 comes first in the roster and is the only student with rows here, so the first line
        // is enough.
        const QString first = figures(f.location(QStringLiteral("raRUVI.mdb")), range(from, to)).first();
        // For the whole span the line is "S1 4/0/4 20/0/20 1446/2/1 1": the second word is
        // "4/0/4", and its part before the first slash is the row count, "4".
        QCOMPARE(first.section(u' ', 1, 1).section(u'/', 0, 0), counted);
    }

    void badPeriodsAreRefusedNamingTheField_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("said");
        // Both dates are valid by themselves, so this reaches the comparison of the two. The
        // message names the end date, as the rows below name whichever date is at fault.
        QTest::newRow("end before start") << "1446/3/1"
                                          << "1446/2/29"
                                          << "تاريخ النهاية (1446/2/29) يسبق";
        QTest::newRow("month 13") << "1446/13/1"
                                  << "1446/2/29"
                                  << "تاريخ البداية (1446/13/1) ليس يوماً";
        QTest::newRow("day 30 of a 29-day month") << "1446/1/1"
                                                  << "1446/9/30"
                                                  << "تاريخ النهاية (1446/9/30) ليس يوماً";
        // Text that does not read as year/month/day gets another message than a date of the right
        // shape that does not exist, such as month 13 above. An empty field counts as unreadable
        // too.
        QTest::newRow("not a date") << "1446-1-1"
                                    << "1446/9/1"
                                    << "تاريخ البداية غير صحيح";
        QTest::newRow("empty") << "1446/1/1"
                               << ""
                               << "تاريخ النهاية غير صحيح";
        QTest::newRow("outside the calendar") << "1200/1/1"
                                              << "1446/9/1"
                                              << "تاريخ البداية (1200/1/1)";
    }
    void badPeriodsAreRefusedNamingTheField() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, said);
        const auto period = lateness::dateRangePeriod(from, to);
        // Checked before std::get, which would throw if the period had been accepted.
        QVERIFY(std::holds_alternative<QString>(period));
        // Only the beginning of the message is compared, up to the field and the reason, so the
        // wording after it may change without breaking the test.
        QVERIFY2(std::get<QString>(period).startsWith(said), qPrintable(std::get<QString>(period)));
        // Arabic-Indic digits are dates too.
        QVERIFY(std::holds_alternative<Period>(
            lateness::dateRangePeriod(QStringLiteral("١٤٤٦/١/١"), "1446/1/2")));
    }

    // Every student of a generated school, every term filter: the summary's
    // six totals are the report window's, also when the file's student
    // number column is not text (then each student is asked on his own).
    void agreesWithTheReportWindow_data() {
        QTest::addColumn<bool>("numericNumberColumn");
        QTest::newRow("text student numbers") << false;
        QTest::newRow("numeric student number column") << true;
    }
    void agreesWithTheReportWindow() {
        QFETCH(bool, numericNumberColumn);
        Fixture f;
        generateSchool(f, 120, 1500, 5);
        const QString file = f.path(QStringLiteral("raRUVI.mdb"));
        {
            schema::Writer w(file);
            // Odd rows the report window reads tolerantly.
            w.exec("insert into st_takhir (numberh, date1_d, date1_m, date1_y, is_accept, late_reson, term, "
                   "almodah) "
                   "select numberh, 1, 1, 1446, '1', 1, NULL, " +
                   QString(onServer() ? "NULL" : "'x'") +
                   " from st_student limit 7"); // a server column holds no 'x'
            w.exec("insert into st_takhir (numberh, date1_d, date1_m, date1_y, is_accept, late_reson, term, "
                   "almodah) "
                   "select numberh, 2, 1, 1446, NULL, 2, 2.0, '1900-01-01 01:05:00' from st_student limit 9");
            if (numericNumberColumn) {
                w.exec("create table t2 as select * from st_takhir");
                w.exec("drop table st_takhir");
                w.exec("create table st_takhir (numberh NUMERIC, mosalsal DOUBLE, date1_d SMALLINT, date1_m "
                       "SMALLINT, "
                       "date1_y SMALLINT, is_accept SMALLINT, late_reson SMALLINT, Edit_NO SMALLINT, term "
                       "DOUBLE, "
                       "alsabab TEXT, week_no SMALLINT, almodah DATETIME)");
                w.exec("insert into st_takhir select numberh, mosalsal, date1_d, date1_m, date1_y, "
                       "is_accept, late_reson, "
                       "Edit_NO, term, alsabab, week_no, almodah from t2");
                w.exec("drop table t2");
            }
        }
        // The school as the program reaches it: the file, or its copy on the
        // server.
        const QString place = f.location(QStringLiteral("raRUVI.mdb"));
        auto db = data::Database::open(place);
        const auto school = lateness::readStudents(*db, {});
        QStringList names, numbers;
        for (const auto& s : school.students)
            names << s.name, numbers << s.number;
        FakePlatform fake;
        platform::Environment env;
        env.dataDir = f.location();
        env.today = [] { return testToday(); };
        env.platform = &fake;
        report::StudentReportDialog form(names, numbers, place, env);
        form.load();
        auto* list = form.findChild<platform::SortedList*>("List1");
        auto* filter = form.findChild<QComboBox*>("Combo1");
        auto label = [&form](int i) {
            return form.findChild<QLabel*>(QStringLiteral("Label8(%1)").arg(i))->text();
        };
        const Period::Kind kinds[] = {Period::Kind::BothTerms, Period::Kind::FirstTerm,
                                      Period::Kind::SecondTerm};
        int compared = 0, withRows = 0;
        for (int t = 0; t < 3; ++t) {
            filter->setCurrentIndex(t);
            const auto rows = lateness::summarize(*db, school.students, term(kinds[t]), {});
            for (int row = 0; row < list->count(); ++row) {
                const lateness::StudentSummary& s = rows.at(list->keyAt(row));
                list->setCurrentRow(row);
                form.showStudentRecords();
                const QStringList shown = {label(0), label(1), label(2), label(5), label(4), label(3)};
                // Without rows the window leaves its six zeros as they are.
                const QStringList ours =
                    s.totals.dayCount == 0
                        ? QStringList(6, QStringLiteral("0"))
                        : QStringList{s.totals.days, s.totals.daysExcused, s.totals.daysUnexcused,
                                      s.totals.time, s.totals.timeExcused, s.totals.timeUnexcused};
                QVERIFY2(shown == ours,
                         qPrintable(s.student.number + QStringLiteral(" shown ") + shown.join(u',') +
                                    QStringLiteral(" summary ") + ours.join(u',')));
                if (s.totals.dayCount > 0)
                    QCOMPARE(form.gridRows(), s.totals.dayCount);
                ++compared;
                withRows += s.totals.dayCount > 0;
            }
        }
        QCOMPARE(compared, 3 * 120);
        // The comparison saw real rows: in a generated school, as in a real
        // one, many students are never late.
        QVERIFY(withRows > 100);
    }

    // A large summary's figures, kept between summaries, follow this
    // program's recording, correction, deletion and clearing, and another
    // program's change in place: after each, every term's summary equals the
    // one that reads every row with its cells.
    void summaryFollowsEveryChange() {
        Fixture f;
        generateSchool(f, 150, 1200, 11);
        const QString file = f.location(QStringLiteral("raRUVI.mdb"));
        auto db = data::Database::open(file);
        QStringList numbers;
        for (const auto& s : lateness::readStudents(*db, {}).students)
            numbers << s.number;
        const dates::HijriDate day{1446, 4, 2};
        // The daily lists read the index of the dates, which this program's
        // writes then follow.
        data::lateStudentsOn(*db, numbers, day);
        auto disagreement = [&file]() -> QString {
            for (const Period& p : {term(Period::Kind::BothTerms), term(Period::Kind::FirstTerm),
                                    term(Period::Kind::SecondTerm)}) {
                const QStringList kept = figures(file, p);
                const QStringList read = figures(file, p, lateness::WithRows::Yes);
                for (int i = 0; i < kept.size(); ++i) {
                    if (kept[i] != read.value(i))
                        return kept[i] + QStringLiteral(" against ") + read.value(i);
                }
            }
            return {};
        };
        QCOMPARE(disagreement(), QString());

        data::LatenessEntry entry;
        entry.date = day;
        entry.excuse = 2;
        entry.lateType = 1;
        entry.term = 1;
        entry.weekNo = 3;
        entry.duration = dates::durationFieldText(17);
        std::vector<data::SeenRow> stored;
        data::recordLatenessAt(file, numbers.mid(0, 3), entry, &stored);
        QCOMPARE(stored.size(), size_t(3));
        QCOMPARE(disagreement(), QString());

        data::LatenessCorrection correction;
        correction.excuse = 1;
        correction.lateType = 2;
        correction.duration = dates::durationFieldText(40);
        correction.term = 2;
        correction.weekNo = 4;
        data::correctLatenessRowAt(file, stored[0], correction);
        QStringList sent;
        data::setStatementObserver([&sent](const QString&, const QString& sql) { sent << sql; });
        const QString afterCorrection = disagreement();
        data::setStatementObserver({});
        QCOMPARE(afterCorrection, QString());
        if (!onServer()) {
            // The corrected row is read again, not the whole table.
            QVERIFY(std::any_of(sent.begin(), sent.end(), [](const QString& sql) {
                return sql.contains(QStringLiteral("json_each"));
            }));
        }

        data::deleteLatenessRowAt(file, stored[1]);
        QCOMPARE(disagreement(), QString());
        data::clearLatenessAt(file, {numbers[2]}, day);
        QCOMPARE(disagreement(), QString());

        // Another program excuses a student's every row, in place, and stores
        // durations the program cannot read as a time of day, a year beyond
        // any date, and a student's latest day below zero.
        auto other = f.open(QStringLiteral("raRUVI.mdb"));
        other->execute({QStringLiteral("update st_takhir set is_accept=1 where numberh=?"), {numbers[3]}});
        other->execute({QStringLiteral("update st_takhir set date1_y=9000000000000000000 where numberh=?"),
                        {numbers[7]}});
        other->execute(
            {QStringLiteral("update st_takhir set date1_y=99999, date1_d=-5 where numberh=?"), {numbers[8]}});
        const QStringList odd =
            onServer() ? QStringList{QStringLiteral("infinity"), QStringLiteral("0044-03-15 01:10:00 BC"),
                                     QStringLiteral("12000-01-01 02:05:00")}
                       : QStringList{QStringLiteral("x"), QStringLiteral("25:99"),
                                     QStringLiteral("1900-01-01 02:05:00")};
        for (int i = 0; i < odd.size(); ++i) {
            other->execute(
                {QStringLiteral("update st_takhir set almodah=? where numberh=?"), {odd[i], numbers[4 + i]}});
        }
        QCOMPARE(disagreement(), QString());
    }

    // A term's first and last day by the week table; weeks that cannot be
    // read are left out.
    void termSpansByTheWeekTable_data() {
        // Term 0 stands for both terms together, as the "both" row shows, and its span runs from
        // the first term's start to the second term's end.
        QTest::addColumn<int>("term");
        QTest::addColumn<QString>("span"); // empty: none
        QTest::newRow("first") << 1 << "1448/1/5-1448/4/20";
        QTest::newRow("second, its term as text") << 2 << "1448/5/1-1448/9/3";
        QTest::newRow("both") << 0 << "1448/1/5-1448/9/3";
        QTest::newRow("a term without weeks") << 3 << "";
    }
    void termSpansByTheWeekTable() {
        QFETCH(int, term);
        QFETCH(QString, span);
        // The end year and the term are variants because the test needs them Null, and needs the
        // term as a whole number, as text and as a floating-point number.
        auto week = [](QVariant termId, int sy, int sm, int sd, QVariant ey, int em, int ed) {
            return dates::WeekRow{sy, sm, sd, ey, em, ed, 1, termId};
        };
        // The first term's later week stands before its earlier one, so the span has to come from
        // the smallest start and the largest end, not from the first and last row. The two rows
        // left out reach beyond the right span, from 1447/1/1 and from 1440 to 1449, so counting
        // either would change a result.
        const std::vector<dates::WeekRow> weeks = {
            week(1, 1448, 4, 14, 1448, 4, 20),       week(1, 1448, 1, 5, 1448, 1, 11),
            week("2", 1448, 5, 1, 1448, 5, 7),       week(2.0, 1448, 8, 27, 1448, 9, 3),
            week(1, 1447, 1, 1, QVariant(), 1, 7),     // no end year: left out
            week(QVariant(), 1440, 1, 1, 1449, 1, 1)}; // no term: left out
        const auto found = lateness::termSpan(weeks, term);
        // No span becomes an empty string, which matches the empty expectation of the term without
        // weeks.
        QCOMPARE(found ? found->first.text() + u'-' + found->last.text() : QString(), span);
    }

    void levelsAtTheirBoundaries() {
        lateness::LevelSettings levels; // 3, 5, 10
        // Each threshold is tried together with the count just below it: 2 and 3, 4 and 5, 9 and
        // 10. Reaching a threshold is enough for its level, and the 40 shows that the last level
        // has no upper end.
        const std::pair<int, int> cases[] = {{0, 0}, {2, 0}, {3, 1},  {4, 1},
                                             {5, 2}, {9, 2}, {10, 3}, {40, 3}};
        for (const auto& [count, level] : cases)
            QCOMPARE(lateness::levelOf(count, levels), level);
        QCOMPARE(lateness::levelName(2, levels), QStringLiteral("إشعار ولي الأمر"));
        // Level 0 means that no threshold was reached, and it has no name.
        QCOMPARE(lateness::levelName(0, levels), QString());
    }

    void typedLevelsAreChecked_data() {
        QTest::addColumn<QStringList>("thresholds");
        QTest::addColumn<QString>("said"); // empty: accepted
        QTest::newRow("defaults") << QStringList{"3", "5", "10"} << QString();
        // The thresholds are typed text, so digits of either script must give a number.
        QTest::newRow("arabic digits") << QStringList{"٢", "٤", "٨"} << QString();
        QTest::newRow("zero") << QStringList{"0", "5", "10"}
                              << "حد المستوى الأول يجب أن يكون عدداً صحيحاً موجباً";
        QTest::newRow("not whole") << QStringList{"3", "4.5", "10"}
                                   << "حد المستوى الثاني يجب أن يكون عدداً صحيحاً موجباً";
        QTest::newRow("negative") << QStringList{"3", "5", "-10"}
                                  << "حد المستوى الثالث يجب أن يكون عدداً صحيحاً موجباً";
        // Each threshold must be strictly greater than the one before it, since with equal ones a
        // level could never be reached. The message names the later of the two, as in the row
        // below, where 10 after 11 is blamed on the third level.
        QTest::newRow("equal") << QStringList{"3", "3", "10"}
                               << "حد المستوى الثاني يجب أن يكون أكبر من حد المستوى الأول";
        QTest::newRow("out of order")
            << QStringList{"3", "11", "10"} << "حد المستوى الثالث يجب أن يكون أكبر من حد المستوى الثاني";
    }
    void typedLevelsAreChecked() {
        QFETCH(QStringList, thresholds);
        QFETCH(QString, said);
        // The names and texts are filled in properly here, so only the thresholds can be the
        // reason for a refusal.
        lateness::TypedLevels typed{
            {thresholds[0], thresholds[1], thresholds[2]}, {"أ", "ب", "ج"}, {"نص", "نص", "نص"}};
        const auto checked = lateness::checkedLevels(typed);
        if (said.isEmpty())
            QVERIFY(std::holds_alternative<lateness::LevelSettings>(checked));
        else
            QCOMPARE(std::get<QString>(checked), said);
        // The other way round: the thresholds are good and one name is only a space. Blank text
        // counts as empty, and in the next case a line break among the spaces does not change
        // that.
        typed = {{"3", "5", "10"}, {"أ", " ", "ج"}, {"نص", "نص", "نص"}};
        QCOMPARE(std::get<QString>(lateness::checkedLevels(typed)),
                 QStringLiteral("اسم المستوى الثاني لا يكون فارغاً"));
        typed = {{"3", "5", "10"}, {"أ", "ب", "ج"}, {"نص", "نص", " \n "}};
        QCOMPARE(std::get<QString>(lateness::checkedLevels(typed)),
                 QStringLiteral("نص إشعار المستوى الثالث لا يكون فارغاً"));
    }

    void settingsRoundTripAndBadFiles() {
        QTemporaryDir dir;
        const QString file = dir.filePath("tardel.ini");
        // Missing: defaults, nothing to say.
        QCOMPARE(lateness::readLevelSettings(file).settings, lateness::LevelSettings());
        // A missing file is the normal state before anything is saved, so it must not be reported.
        // The folder at the end of this test shows the opposite case.
        QVERIFY(!lateness::readLevelSettings(file).problem);
        lateness::LevelSettings mine;
        mine.thresholds = {2, 4, 7};
        mine.names = {"أولى", "ثانية", "ثالثة"};
        // The texts hold a line break, braces and an Arabic comma, so the round trip also proves
        // that such characters survive being written to an ini file.
        mine.noticeTemplates = {"سطر {اسم_الطالب}\nسطر آخر، بفاصلة", "الثاني", "احضروا يا {اسم_الطالب}"};
        QVERIFY(lateness::writeLevelSettings(file, mine));
        QCOMPARE(lateness::readLevelSettings(file).settings, mine);
        QVERIFY(!lateness::readLevelSettings(file).problem);
        // The start time kept in the same file survives.
        {
            // QSettings writes its changes at the latest when it is destroyed, so each of these
            // blocks ends before the file is read again.
            QSettings s(file, QSettings::IniFormat);
            s.setValue("day/start", "07:30");
        }
        QCOMPARE(lateness::readLevelSettings(file).settings, mine);
        // Values that cannot be used: defaults, and the dialog is told.
        for (const auto& [key, value] :
             {std::pair{"levels/threshold2", "abc"}, std::pair{"levels/threshold3", "3"}}) {
            // The good settings are written again on each pass, so that exactly one value is bad
            // at a time. The first is no number at all. The second, 3, is a number but not above
            // the second threshold of 4.
            QVERIFY(lateness::writeLevelSettings(file, mine));
            {
                QSettings s(file, QSettings::IniFormat);
                s.setValue(key, value);
            }
            const auto read = lateness::readLevelSettings(file);
            // One bad value discards the whole set, the good names and texts included, so
            // thresholds from the file are never mixed with defaults.
            QCOMPARE(read.settings, lateness::LevelSettings());
            QVERIFY(read.problem);
        }
        // A file from before each level had its own text: its one text
        // serves every level without one.
        {
            // The file is removed first, since keys left from the passes above would hide what
            // happens when they are absent.
            QFile::remove(file);
            QSettings s(file, QSettings::IniFormat);
            // The other two thresholds are left out on purpose: a key that is absent, unlike one
            // that is unusable, is no problem.
            s.setValue("levels/threshold1", 2);
            s.setValue("notice/template", "النص القديم {اسم_الطالب}");
            s.setValue("notice/template3", "نص الاستدعاء");
        }
        const auto old = lateness::readLevelSettings(file);
        QVERIFY(!old.problem);
        QCOMPARE(old.settings.thresholds[0], 2);
        QCOMPARE(
            old.settings.noticeTemplates,
            (std::array<QString, 3>{"النص القديم {اسم_الطالب}", "النص القديم {اسم_الطالب}", "نص الاستدعاء"}));
        // noticeTemplate takes a level and not an index: level 3 gives the text at index 2, and
        // level 0, for a letter to a student below the first threshold, borrows the first level's
        // text.
        QCOMPARE(old.settings.noticeTemplate(0), old.settings.noticeTemplates[0]); // checked by hand
        QCOMPARE(old.settings.noticeTemplate(3), QStringLiteral("نص الاستدعاء"));
        // Not a file at all.
        QVERIFY(QDir(dir.path()).mkdir("folder.ini"));
        QVERIFY(lateness::readLevelSettings(dir.filePath("folder.ini")).problem);
        QCOMPARE(lateness::readLevelSettings(dir.filePath("folder.ini")).settings, lateness::LevelSettings());
    }

    // The summary as a list: one row per student as figures (durations in
    // minutes, for workbooks), the level by name, the school's totals.
    void summaryAsAList() {
        Fixture f;
        auto w = standardSchool(f);
        // S1 has three unexcused days of 60 minutes in all, S3 one excused day of 65, and S2 none.
        // The figures below follow from these four rows.
        w->addLateness({latenessRow("S1", 1, 1446, 1, 5, 10, 2), latenessRow("S1", 2, 1446, 1, 6, 20, 2),
                        latenessRow("S1", 3, 1446, 1, 7, 30, 2), latenessRow("S3", 1, 1446, 1, 8, 65, 1)});
        w.reset();
        auto db = f.open(QStringLiteral("raRUVI.mdb"));
        const auto school = lateness::readStudents(*db, {data::RosterScope::WholeGrade, "1", {}});
        // The period is kept in the title and taken from there for the summary too, so the heading
        // cannot name another period than the one counted.
        const documents::SummaryTitle title{"مدرسة", school.selectionText, term(Period::Kind::FirstTerm)};
        const output::Sheet sheet =
            documents::summarySheet(title, lateness::summarize(*db, school.students, title.period, {}), {});
        QCOMPARE(sheet.rows.size(), size_t(3)); // grade 1: S1, S2, S3
        const auto& s1 = sheet.rows[0];
        QCOMPARE(s1[0].toString(), QStringLiteral("S1"));
        QCOMPARE(s1[1].toString(), QStringLiteral("أحمد علي سعد القحطاني"));
        // Column 4 is the number of late days, 6 the unexcused ones, 7 the minutes, 10 the last
        // late day and 11 the level's name. The indexes must follow any change to the sheet's
        // columns.
        QCOMPARE(s1[4].toInt(), 3);
        QCOMPARE(s1[6].toInt(), 3);
        QCOMPARE(s1[7].toLongLong(), 60);
        QCOMPARE(s1[10].toString(), QStringLiteral("1446/1/7"));
        QCOMPARE(s1[11].toString(), QStringLiteral("تنبيه شفهي"));
        // A student who was never late keeps his row, with a zero count and an empty last day.
        QCOMPARE(sheet.rows[1][4].toInt(), 0);
        QCOMPARE(sheet.rows[1][10].toString(), QString());
        QStringList foot;
        for (const auto& item : sheet.footer)
            foot << output::footerText(item);
        // The footer counts the whole sheet: two of the three students were late, 3 + 1 = 4 times,
        // and 60 + 65 = 125 minutes is written as 2:05, although the column itself holds plain
        // minutes.
        QCOMPARE(foot, QStringList({"عدد الطلاب: 3", "عدد من تأخر: 2", "مجموع مرات التأخر: 4",
                                    "مجموع مرات التأخر بدون عذر: 3", "مجموع مدة التأخر: 2:05"}));
        QVERIFY(sheet.headerLines.contains(QStringLiteral("الفترة: الفصل الدراسي الأول")));
    }

    void templateIsFilledInOnePass() {
        // The values stand for name, count, level and period, in that order. The name contains the
        // level's field, which must stay as typed: filling one field after another would replace
        // it with the level. A field that is not known stays in the text too.
        const QString text =
            lateness::fillTemplate("{اسم_الطالب}: {عدد_مرات_التأخر} — {المستوى} ({الفترة}) {غير_معروف}",
                                   {"علي {المستوى}", "4", "تنبيه", "الفصل الدراسي الأول"});
        QCOMPARE(text, QStringLiteral("علي {المستوى}: 4 — تنبيه (الفصل الدراسي الأول) {غير_معروف}"));
    }

    // A stored value's direction controls stay inside it on the letter: an
    // override or an embedding left open at the end of a name, a grade or a
    // section turns around nothing beside it, neither the student number
    // after it nor the count in the clerk's text.
    void aValuesDirectionControlsStayInsideIt_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<QString>("section");
        const QString name = QStringLiteral("أحمد علي");
        const QString grade = QStringLiteral("الأول");
        const QString section = QStringLiteral("ب");
        QTest::newRow("a right-to-left override ending the section name")
            << name << grade << section + QChar(0x202E);
        QTest::newRow("a left-to-right override ending the section name")
            << name << grade << section + QChar(0x202D);
        QTest::newRow("a left-to-right embedding left open in the grade name")
            << name << grade + QChar(0x202A) << section;
        // U+2069 ends an isolate, so wrapping the value in one is not enough by itself: the value
        // would close it early, and the override after it would reach the text that follows.
        QTest::newRow("an isolate closed early, then an override, in the name")
            << name + QChar(0x2069) + QChar(0x202E) << grade << section;
        QTest::newRow("a right-to-left override ending the name") << name + QChar(0x202E) << grade << section;
    }
    void aValuesDirectionControlsStayInsideIt() {
        QFETCH(QString, name);
        QFETCH(QString, grade);
        QFETCH(QString, section);
        lateness::StudentSummary student;
        student.student = {QStringLiteral("1000000003"), name, grade, section};
        // The totals are set by hand and there are no rows, since only the heading and the clerk's
        // text matter here.
        student.totals.dayCount = student.totals.dayCountUnexcused = 12;
        student.level = 1;
        lateness::LevelSettings levels;
        // The count stands close behind the name in the text, so a control left open at the end of
        // the name would turn it around.
        for (QString& text : levels.noticeTemplates)
            text = lateness::kNameField + QStringLiteral(" تأخر ") + lateness::kCountField +
                   QStringLiteral(" مرة");
        const documents::SummaryTitle title{QStringLiteral("مدرسة"), QStringLiteral("جميع طلاب المدرسة"),
                                            term(Period::Kind::FirstTerm)};
        QTemporaryDir out;
        const QString pdf = out.filePath("letter.pdf");
        QCOMPARE(output::writePdf(documents::noticeSheets(title, {student}, levels, testToday()), pdf,
                                  output::stampFor(testToday())),
                 1);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("رقمالطالب1000000003")), qPrintable(text));
        // This is the student number read backwards, as an override reaching it would show it.
        // Neither the number nor the count of 12 reads the same both ways, so a reversal cannot go
        // unnoticed.
        QVERIFY2(!text.contains(QStringLiteral("3000000001")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("تأخر12مرة")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("الصفالأول—الفصلب")), qPrintable(text));
    }

    // Letters: one page per student, the text filled in, the late days of
    // the period, even for a student with many rows.
    void noticesAreOnePagePerStudent() {
        Fixture f;
        auto w = standardSchool(f);
        std::vector<schema::Lateness> rows;
        for (int d = 1; d <= 29; ++d)
            rows.push_back(latenessRow("S1", d, 1446, 2, d, 5 + d, 2));
        rows.push_back(latenessRow("S3", 1, 1446, 2, 3, 12, 2));
        rows.push_back(latenessRow("S3", 2, 1446, 2, 4, 12, 2));
        rows.push_back(latenessRow("S3", 3, 1446, 2, 5, 12, 1));
        rows.push_back(latenessRow("S3", 4, 1446, 2, 6, 12, 2));
        w->addLateness(rows);
        w.reset();
        auto db = f.open(QStringLiteral("raRUVI.mdb"));
        const auto school = lateness::readStudents(*db, {});
        const documents::SummaryTitle title{"مدرسة التجربة", school.selectionText,
                                            term(Period::Kind::FirstTerm)};
        const auto all = lateness::summarize(*db, school.students, title.period, {});
        const auto chosen = documents::studentsAtLevel(all, 1);
        QCOMPARE(chosen.size(), size_t(2));
        const auto letters = lateness::summarize(*db, chosen, title.period, {}, lateness::WithRows::Yes);
        QTemporaryDir out;
        const QString pdf = out.filePath("notices.pdf");
        const int pages = output::writePdf(documents::noticeSheets(title, letters, {}, testToday()), pdf,
                                           output::stampFor(testToday()));
        QCOMPARE(pages, 2);
        const QString text = pdfText(pdf);
        QCOMPARE(text.count(QStringLiteral("صفحة1من1")), 2);
        QVERIFY(text.contains(QStringLiteral("أحمدعليسعدالقحطاني")));
        QVERIFY(text.contains(QStringLiteral("1446/2/29")));       // S1's last row is there
        QVERIFY(text.contains(QStringLiteral("استدعاءوليالأمر"))); // S1: 29 unexcused
        QVERIFY(text.contains(QStringLiteral("29")));
        QVERIFY(text.contains(QStringLiteral("تنبيهشفهي"))); // S3: 3 unexcused
        QVERIFY(!text.contains(QStringLiteral("{اسم_الطالب}")));
        QVERIFY(text.contains(QStringLiteral("وكيلشؤونالطلاب")));

        // Made a batch at a time as they are painted, the letters are the
        // same, batch boundaries included; stopped on the way, the earlier
        // file stays as it was and nothing else is left.
        const QString batched = out.filePath("batched.pdf");
        std::vector<lateness::Student> everyone = school.students;
        const auto sheetsOfAll = documents::noticeSheets(
            title, lateness::summarize(*db, everyone, title.period, {}, lateness::WithRows::Yes), {},
            testToday());
        QCOMPARE(output::writePdf(
                     documents::noticeRun(lateness::SchoolSession(db), title, everyone, {}, testToday(), 2),
                     batched, output::stampFor(testToday())),
                 static_cast<int>(everyone.size()));
        QCOMPARE(pdfText(batched), [&] {
            const QString whole = out.filePath("whole.pdf");
            output::writePdf(sheetsOfAll, whole, output::stampFor(testToday()));
            return pdfText(whole);
        }());
        // Painted in pieces, each letter made by the thread that paints it,
        // the letters are the same, word for word.
        QTemporaryDir piecesDir;
        const QString inPieces = piecesDir.filePath("pieces.pdf");
        QCOMPARE(output::writePdf(
                     documents::noticeRun(lateness::SchoolSession(db), title, everyone, {}, testToday(), 2),
                     inPieces, output::stampFor(testToday()), {3, 1}),
                 static_cast<int>(everyone.size()));
        QCOMPARE(wordBoxes(inPieces), wordBoxes(batched));
        const QByteArray before = [&] {
            QFile file(batched);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        auto stopped = documents::noticeRun(lateness::SchoolSession(db), title, everyone, {}, testToday(), 2);
        QList<int> heard;
        stopped.progress = [&heard](int done) {
            heard << done;
            return done < 2;
        };
        bool cancelled = false;
        try {
            output::writePdf(stopped, batched, output::stampFor(testToday()));
        } catch (const output::OutputError& e) {
            cancelled = e.isCancelled();
        }
        QVERIFY(cancelled);
        QCOMPARE(heard, QList<int>({1, 2}));
        QFile file(batched);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    // Letters are laid out as they were when this check was written: every
    // word of every page in the same place (the file beside this test holds
    // pdftotext's boxes of these letters as printed then), whether one
    // writer paints them or several threads paint them a piece each.
    void lettersKeepTheirWordsInPlace_data() {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("perPiece");
        QTest::newRow("one writer") << 1 << 0;
        QTest::newRow("a piece per letter, three threads") << 3 << 1;
        QTest::newRow("two letters a piece, two threads") << 2 << 2;
    }
    void lettersKeepTheirWordsInPlace() {
        QFETCH(int, threads);
        QFETCH(int, perPiece);
        const documents::SummaryTitle title{QStringLiteral("مدرسة التجربة"),
                                            QStringLiteral("جميع طلاب المدرسة"),
                                            term(Period::Kind::FirstTerm)};
        QTemporaryDir out;
        const QString pdf = out.filePath("letters.pdf");
        const auto sheets = documents::noticeSheets(title, lettersOfEveryLength(), {}, testToday());
        output::writePdf(runOf(sheets), pdf, output::stampFor(testToday()), {threads, perPiece});
        const QStringList boxes = wordBoxes(pdf);
        QVERIFY(boxes.size() > 1000);
        QFile expected(QString::fromUtf8(LETTER_WORDS_FILE));
        if (qEnvironmentVariableIsSet("TARDEL_WRITE_LETTER_WORDS")) {
            QVERIFY(expected.open(QIODevice::WriteOnly | QIODevice::Truncate));
            expected.write(boxes.join(u'\n').toUtf8() + '\n');
            return;
        }
        QVERIFY(expected.open(QIODevice::ReadOnly));
        const QStringList before = QString::fromUtf8(expected.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(boxes.size(), before.size());
        for (qsizetype i = 0; i < boxes.size(); ++i)
            QCOMPARE(boxes[i], before[i]);
    }

    // A run painted in pieces and joined is the run one writer paints: the
    // same number of pages, every word in its place, every page the same
    // dot for dot (rendered by poppler), a document poppler reads without
    // a complaint, with the first letter's title.
    void lettersPaintedInPiecesAreThePagesOfOneWriter_data() {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("perPiece");
        QTest::addColumn<QList<int>>("lengths");              // which of lettersOfEveryLength(), in order
        const QList<int> mixed = {0, 1, 2, 3, 4, 0, 1, 2, 3}; // not a whole number of pieces
        QTest::newRow("a piece per letter, four threads") << 4 << 1 << mixed;
        QTest::newRow("three letters a piece, two threads") << 2 << 3 << mixed;
        QTest::newRow("four letters a piece, eight threads") << 8 << 4 << mixed;
        // Pieces that start before any letter had a table, and after.
        QTest::newRow("no days in the first letters") << 3 << 1 << QList<int>{3, 3, 0, 3, 1, 4, 3};
    }
    void lettersPaintedInPiecesAreThePagesOfOneWriter() {
        QFETCH(int, threads);
        QFETCH(int, perPiece);
        QFETCH(QList<int>, lengths);
        const documents::SummaryTitle title{QStringLiteral("مدرسة التجربة"),
                                            QStringLiteral("جميع طلاب المدرسة"),
                                            term(Period::Kind::FirstTerm)};
        const auto everyLength = lettersOfEveryLength();
        std::vector<lateness::StudentSummary> letters;
        for (int which : lengths)
            letters.push_back(everyLength[static_cast<size_t>(which)]);
        const auto sheets = documents::noticeSheets(title, letters, {}, testToday());
        QTemporaryDir out;
        const QString one = out.filePath("one.pdf"), joined = out.filePath("joined.pdf");
        const int pages = output::writePdf(runOf(sheets), one, output::stampFor(testToday()), {1, 0});
        QCOMPARE(output::writePdf(runOf(sheets), joined, output::stampFor(testToday()), {threads, perPiece}),
                 pages);
        QVERIFY(pages > static_cast<int>(letters.size()));
        QCOMPARE(wordBoxes(joined), wordBoxes(one));
        const QStringList commands = pageCommands(one);
        QCOMPARE(commands.size(), pages);
        QVERIFY(commands.first().contains(QStringLiteral(" Tj")));
        QCOMPARE(pageCommands(joined), commands);
        const QList<QByteArray> images = pageImages(one, out.filePath("one"));
        QCOMPARE(images.size(), pages);
        QVERIFY(images == pageImages(joined, out.filePath("joined")));
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {joined});
        QVERIFY(info.waitForFinished(60000));
        QCOMPARE(info.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(info.readAllStandardError()), QString());
        const QString said = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY(said.contains(QRegularExpression(QStringLiteral("Pages: +%1\n").arg(pages))));
        QVERIFY(said.contains(QStringLiteral("إشعار ولي أمر بتأخر طالب")));
        QVERIFY(said.contains(QRegularExpression(QStringLiteral("Creator: +Tardel\n"))));
    }

    // Painted in pieces, a run stopped by the clerk or by a letter that
    // cannot be made writes nothing: the earlier file stays as it was and no
    // other file is left.
    void lettersInPiecesStopWithoutAFile() {
        const documents::SummaryTitle title{QStringLiteral("مدرسة التجربة"),
                                            QStringLiteral("جميع طلاب المدرسة"),
                                            term(Period::Kind::FirstTerm)};
        auto letters = lettersOfEveryLength();
        const auto again = lettersOfEveryLength();
        letters.insert(letters.end(), again.begin(), again.end());
        const auto sheets = documents::noticeSheets(title, letters, {}, testToday());
        QTemporaryDir out;
        const QString pdf = out.filePath("letters.pdf");
        {
            QFile earlier(pdf);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        const auto unchanged = [&] {
            QFile file(pdf);
            return file.open(QIODevice::ReadOnly) && file.readAll() == "earlier" &&
                   QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size() == 1;
        };
        output::SheetRun stopped = runOf(sheets);
        int asked = 0;
        stopped.progress = [&asked](int) { return ++asked < 4; };
        bool cancelled = false;
        try {
            output::writePdf(stopped, pdf, output::stampFor(testToday()), {3, 1});
        } catch (const output::OutputError& e) {
            cancelled = e.isCancelled();
        }
        QVERIFY(cancelled);
        QVERIFY(unchanged());

        output::SheetRun failing = runOf(sheets);
        failing.sheetAt = [&sheets](int i) {
            if (i == 6)
                throw lateness::SchoolError(QStringLiteral("تعذر قراءة ملف المدرسة"));
            return sheets[static_cast<size_t>(i)];
        };
        bool failed = false;
        try {
            output::writePdf(failing, pdf, output::stampFor(testToday()), {3, 1});
        } catch (const lateness::SchoolError&) {
            failed = true;
        }
        QVERIFY(failed);
        QVERIFY(unchanged());
    }
};

// QTEST_MAIN also sets up the application object that the report window's widgets need. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestSummary)
#include "tst_summary.moc"
