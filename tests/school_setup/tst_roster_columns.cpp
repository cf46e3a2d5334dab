// From rows to the roster as stored: columns by their headers, names in four
// parts, refused rows with their reasons, grade and section codes.
#include "school_setup/class_names.h"
#include "school_setup/roster.h"

#include <QtTest>

using namespace tardel::school_setup;

namespace {

// Turns CSV text into a roster the way a file would be: the text is encoded as UTF-8, split into
// rows, then read by headers. The row source stays in a local because readRoster takes what it
// points at. A RosterError from either step passes on to the caller, which noHeaders() relies on.
Roster rosterOf(const QString& csv, const ColumnHeaders& headers = {}) {
    auto rows = csvRows(csv.toUtf8());
    return readRoster(*rows, headers);
}

// Joins the nine text fields with bars, so an empty field still shows: a name in two parts leaves
// three bars in a row after the second part. Grade and section codes are not included; codes()
// checks those.
QString stored(const RosterStudent& s) {
    return QStringList{s.number, s.name1, s.name2, s.name3, s.name4, s.grade, s.section, s.mobile, s.email}
        .join(u'|');
}

} // namespace

class TestRosterColumns : public QObject {
    Q_OBJECT

private slots:
    void columns_data() {
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QString>("column"); // "field=HEADER" or empty
        QTest::addColumn<QString>("first");  // the first student as stored
        // One name cell is split into the four name parts, and the Arabic-Indic ١٠١ is stored as
        // 101.
        QTest::newRow("arabic headers, full name")
            << "رقم الطالب,اسم الطالب,الصف,الفصل\n١٠١,محمد علي سعد الغامدي,الأول المتوسط,أ"
            << ""
            << "101|محمد|علي|سعد|الغامدي|الأول المتوسط|أ||";
        // With a column for each part, "Al Harbi" stays whole as the family name instead of being
        // split at the space. The mobile keeps its leading zero, so it is handled as text, and "1
        // متوسط" is stored under the full grade name.
        QTest::newRow("english headers, four parts, contacts")
            << "Student Number;First Name;Father;Grandfather;Family Name;Grade;Section;Guardian Mobile;"
               "Guardian Email\n7;Ali;Omar;Saad;Al Harbi;1 متوسط;2;٠٥٥١٢٣٤٥٦٧;p@example.org"
            << ""
            << "7|Ali|Omar|Saad|Al Harbi|الأول المتوسط|2|0551234567|p@example.org";
        QTest::newRow("title rows above the headers, spellings of the headers")
            << "كشف طلاب المدرسة\n\nرقـم الطالـب,الاسم,الصف,الفصل\n5,خالد فهد,ثالث ثانوي,1"
            << ""
            << "5|خالد|فهد|||الثالث الثانوي|1||";
        // The word بن takes a name part of its own, so three words give three parts. The grade صف
        // خاص is stored as written.
        QTest::newRow("identity number when no student number")
            << "السجل المدني,اسم الطالب,الصف,الفصل\n1100,سعد بن علي,صف خاص,ب"
            << ""
            << "1100|سعد|بن|علي||صف خاص|ب||";
        // Nine words become four parts: عبد الله and أبو بكر count as one part each, محمد is the
        // third, and the three words left over form the family name.
        QTest::newRow("compound names keep together, the rest is the family")
            << "رقم الطالب,اسم الطالب,الصف,الفصل\n9,عبد الله أبو بكر محمد آل سعود الكبير,الثاني الثانوي,ج"
            << ""
            << "9|عبد الله|أبو بكر|محمد|آل سعود الكبير|الثاني الثانوي|ج||";
        QTest::newRow("a header named by option")
            << "الرقم الأكاديمي,اسم الطالب,المستوى,الفصل\n44,فهد,الأول الثانوي,1"
            << "number=الرقم الأكاديمي"
            << "44|فهد||||الأول الثانوي|1||";
    }
    void columns() {
        QFETCH(QString, csv);
        QFETCH(QString, column);
        QFETCH(QString, first);
        ColumnHeaders headers;
        // The text splits at the first equals sign, and whatever follows belongs to the header.
        // The field name must be one that fieldNamed knows, since its result is dereferenced
        // unchecked.
        if (!column.isEmpty())
            headers.insert(*fieldNamed(column.section(u'=', 0, 0)), column.section(u'=', 1));
        // The option text has room for one field only, so the second unusual header of that row,
        // المستوى for the grade, is added here.
        if (column.startsWith(u"number"))
            headers.insert(RosterField::Grade, QStringLiteral("المستوى"));
        Roster roster;
        try {
            roster = rosterOf(csv, headers);
        } catch (const RosterError& e) {
            QFAIL(qPrintable(e.message()));
        }
        QVERIFY(roster.refused.empty());
        // Must come before front() below: a failed QCOMPARE leaves the function, so an empty list
        // is never read.
        QCOMPARE(roster.students.size(), size_t(1));
        QCOMPARE(stored(roster.students.front()), first);
    }

    void refusals_data() {
        QTest::addColumn<QString>("rows"); // after the header line
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<int>("kept");
        QTest::newRow("each reason")
            << "1,أحمد,الأول المتوسط,أ\n,سعد,الأول المتوسط,أ\n1,خالد,الأول المتوسط,أ\n2,,الأول المتوسط,أ\n"
               "3A,فهد,الأول المتوسط,أ\n4,علي,,أ\n5,عمر,الأول المتوسط,\n6,ناصر,الأول المتوسط,ب"
            << QStringList{"3:لا رقم للطالب", "4:الرقم 1 مكرر، سبق في السطر 2",
                           "5:لا اسم للطالب", "6:في الرقم 3A حروف وأرقام المدرسة أرقام فقط",
                           "7:لا صف للطالب",  "8:لا فصل للطالب"}
            << 2;
        // Two of the three numbers hold letters, so letters are accepted, and the plain 3 is kept
        // beside them. In the case above 3A is the odd one out and is refused.
        QTest::newRow("letters are numbers where most numbers have letters")
            << "A1,أحمد,الأول المتوسط,أ\nB2,سعد,الأول المتوسط,أ\n3,خالد,الأول المتوسط,أ" << QStringList{}
            << 3;
    }
    void refusals() {
        QFETCH(QString, rows);
        QFETCH(QStringList, refused);
        QFETCH(int, kept);
        const Roster roster = rosterOf(QStringLiteral("رقم الطالب,اسم الطالب,الصف,الفصل\n") + rows);
        QStringList got;
        for (const RefusedRow& r : roster.refused)
            got << QString::number(r.line) + u':' + r.reasonText();
        QCOMPARE(got, refused);
        QCOMPARE(int(roster.students.size()), kept);
        // Even with 1 as the second argument, the preview has to hold every refused row, six of
        // them in the first case.
        const RosterPreview preview = previewOf(roster, 1);
        QCOMPARE(preview.refused.size(), roster.refused.size());
        for (const QString& line : refused)
            QVERIFY(
                previewText(preview).contains(QStringLiteral("السطر ") + line.section(u':', 0, 0) + u':'));
    }

    void codes() {
        const Roster roster = rosterOf(QStringLiteral(
            "رقم الطالب,اسم الطالب,الصف,الفصل\n"
            "1,أ,صف التوحد,1\n2,ب,الثالث الثانوي,هـ\n3,ج,أول متوسط,ب\n4,د,الأول المتوسط,أ\n"
            "5,هـ,1 متوسط,10\n6,و,الصف الثالث المتوسط,1\n7,ز,دمج,1\n8,ح,الأول المتوسط,2\n9,ط,ثالث ثانوي,ب"));
        QStringList grades;
        for (const RosterGrade& g : roster.grades)
            grades << QString::number(g.code) + u' ' + g.name;
        QCOMPARE(grades, (QStringList{"1 الأول المتوسط", "2 الثالث المتوسط", "3 الثالث الثانوي",
                                      "4 صف التوحد", "5 دمج"}));
        QStringList sections;
        for (const RosterSection& s : roster.sections)
            sections << QStringLiteral("%1/%2 ").arg(s.gradeCode).arg(s.code) + s.name;
        // Section codes start again at 1 in each grade. Numbers come before letters and sort by
        // value, so 2 precedes 10, and then أ precedes ب, whatever their order in the file.
        QCOMPARE(sections, (QStringList{"1/1 2", "1/2 10", "1/3 أ", "1/4 ب", "2/1 1", "3/1 ب", "3/2 هـ",
                                        "4/1 1", "5/1 1"}));
        for (const RosterStudent& s : roster.students) {
            QVERIFY(s.gradeCode >= 1 && s.sectionCode >= 1);
            // Codes count from 1 while the list counts from 0, hence the subtraction; the check
            // above rules out a code of 0.
            QCOMPARE(roster.grades[s.gradeCode - 1].name, s.grade);
        }
    }

    void knownGrades_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::newRow("written out") << "الأول المتوسط" << 0;
        QTest::newRow("without article") << "ثاني متوسط" << 1;
        QTest::newRow("digit") << "3 متوسط" << 2;
        // The first three indexes are the middle years and the next three the secondary ones, so
        // the first secondary year is 3.
        QTest::newRow("arabic-indic digit, secondary") << "١ ثانوي" << 3;
        QTest::newRow("with the word grade") << "الصف الثاني الثانوي" << 4;
        QTest::newRow("feminine ending, alef maqsura") << "الثالثة الثانوى" << 5;
        QTest::newRow("other") << "الأول الابتدائي" << -1;
        // A stage without a year names no single grade, so it gives -1 just like a grade outside
        // the six.
        QTest::newRow("stage only") << "المتوسط" << -1;
    }
    void knownGrades() {
        QFETCH(QString, name);
        QFETCH(int, index);
        QCOMPARE(knownGradeIndex(name), index);
    }

    void noHeaders_data() {
        QTest::addColumn<QString>("csv");
        QTest::newRow("no number column") << "اسم الطالب,الصف,الفصل\nمحمد,الأول المتوسط,أ";
        // Number and name are there, but no grade or section column and no student rows.
        QTest::newRow("headers only") << "رقم الطالب,اسم الطالب";
        QString garbage;
        // Each line mixes commas, semicolons and an unpaired quote; i = 2 gives 15838 % 10007 =
        // 5831, so the line starts with 5831,x2. The rows are the same on every run.
        for (int i = 0; i < 10000; ++i)
            garbage += QStringLiteral("%1,x%2,;;\"\n").arg(i * 7919 % 10007).arg(i);
        QTest::newRow("10,000 rows of garbage") << garbage;
    }
    void noHeaders() {
        QFETCH(QString, csv);
        try {
            rosterOf(csv);
            QFAIL("read without a header row");
        } catch (const RosterError& e) {
            QVERIFY(!e.message().isEmpty());
            QVERIFY(!e.message().contains(u'\n'));
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestRosterColumns)
#include "tst_roster_columns.moc"
