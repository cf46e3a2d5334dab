// A school's roster kept current from a roster file: what the comparison
// finds, what the one transaction writes (never st_takhir), and the refusal
// when the school changed between the comparison and the writing. The
// writing runs on both engines (ctest runs it once more on a server).
#include "data/database.h"
#include "fixture.h"
#include "school_setup/roster_update.h"

#include <QtTest>

using namespace tardel;
using namespace tardel::school_setup;

namespace {

// The school of every case: two grades, three sections, four students.
SchoolRoster schoolOfFour() {
    SchoolRoster school;
    school.grades = {{1, QStringLiteral("الأول المتوسط")}, {2, QStringLiteral("الثاني المتوسط")}};
    // Each entry is grade code, section code, name. Section code 1 and the name أ occur in both
    // grades, so only the pair of codes identifies a section.
    school.sections = {{1, 1, QStringLiteral("أ")}, {1, 2, QStringLiteral("ب")}, {2, 1, QStringLiteral("أ")}};
    // The number as stored and the number used for matching are the same in this school.
    auto student = [](const QString& number, std::array<QString, 4> names, int grade, int section) {
        SchoolStudent s;
        s.storedNumber = number;
        s.number = number;
        s.names = std::move(names);
        s.gradeCode = grade;
        s.sectionCode = section;
        return s;
    };
    // Student 1002 has no fourth name, which gives the tests an empty part to store and later to
    // fill.
    school.students = {
        student(
            QStringLiteral("1001"),
            {QStringLiteral("محمد"), QStringLiteral("علي"), QStringLiteral("سعد"), QStringLiteral("الغامدي")},
            1, 1),
        student(QStringLiteral("1002"),
                {QStringLiteral("خالد"), QStringLiteral("فهد"), QStringLiteral("ناصر"), {}}, 1, 1),
        student(
            QStringLiteral("1003"),
            {QStringLiteral("سعد"), QStringLiteral("عمر"), QStringLiteral("علي"), QStringLiteral("الحربي")},
            1, 2),
        student(
            QStringLiteral("1004"),
            {QStringLiteral("فهد"), QStringLiteral("عمر"), QStringLiteral("علي"), QStringLiteral("الشمري")},
            2, 1),
    };
    return school;
}

// The school's four students as a roster file writes them, after the header.
const QStringList kFourRows = {
    QStringLiteral("1001,محمد علي سعد الغامدي,الأول المتوسط,أ"),
    QStringLiteral("1002,خالد فهد ناصر,الأول المتوسط,أ"),
    QStringLiteral("1003,سعد عمر علي الحربي,الأول المتوسط,ب"),
    QStringLiteral("1004,فهد عمر علي الشمري,الثاني المتوسط,أ"),
};

Roster rosterOf(const QStringList& rows) {
    const QString text = QStringLiteral("رقم الطالب,اسم الطالب,الصف,الفصل\n") + rows.join(u'\n') + u'\n';
    auto source = csvRows(text.toUtf8());
    return readRoster(*source);
}

// Each change in a few words, to compare with a table row.
QStringList summaryOf(const RosterUpdate& update) {
    // Keeps the order of update.changes, so the expected lists check the order as well as the
    // content. Refused rows are held apart from the changes and come last.
    QStringList out;
    for (const RosterChange& c : update.changes) {
        // A change kind added to the enum needs a case here; without one it would leave no trace
        // in the summary.
        switch (c.kind) {
        case ChangeKind::NewGrade:
            out << QStringLiteral("grade %1 %2").arg(c.gradeCode).arg(c.grade);
            break;
        case ChangeKind::NewSection:
            out << QStringLiteral("section %1/%2 %3").arg(c.gradeCode).arg(c.sectionCode).arg(c.section);
            break;
        case ChangeKind::Joined:
            out << QStringLiteral("joined %1 %2/%3").arg(c.number).arg(c.gradeCode).arg(c.sectionCode);
            break;
        case ChangeKind::Moved:
            // Old place first, then the new one: "moved 1003 1/2>2/1" is from grade 1, section 2
            // to grade 2, section 1.
            out << QStringLiteral("moved %1 %2/%3>%4/%5")
                       .arg(c.number)
                       .arg(c.oldGradeCode)
                       .arg(c.oldSectionCode)
                       .arg(c.gradeCode)
                       .arg(c.sectionCode);
            break;
        case ChangeKind::Renamed:
            // The plus signs show where one name part ends and the next begins, which spaces could
            // not do for a family name of two words. Both values go into a single arg() call, so a
            // percent sign in a name is not taken for a place marker.
            out << QStringLiteral("renamed %1 %2")
                       .arg(c.number, QStringList(c.names.begin(), c.names.end()).join(u'+'));
            break;
        case ChangeKind::Contacts:
            out << QStringLiteral("contacts %1").arg(c.number);
            break;
        case ChangeKind::Missing:
            out << QStringLiteral("missing %1").arg(c.number);
            break;
        }
    }
    for (const RefusedRow& r : update.refused)
        out << QStringLiteral("refused line %1").arg(r.line);
    return out;
}

// The school file of the writing tests: the four students, guardian columns,
// and lateness rows of the student who leaves.
void writeSchool(test::Fixture& f) {
    f.shared({{QStringLiteral("متوسطة النور"), QStringLiteral("114")}});
    schema::Writer w(f.path(QStringLiteral("m114AREF.mdb")));
    w.createSchoolTables(false, true);
    // These grades and the sections below repeat those of schoolOfFour(), whose students point at
    // them by code. Change one and the other must follow, or the comparison finds differences that
    // no test expects.
    w.addGrades({{1, QStringLiteral("الأول المتوسط")}, {2, QStringLiteral("الثاني المتوسط")}});
    w.addSections({{1, 1, QStringLiteral("أ")}, {1, 2, QStringLiteral("ب")}, {2, 1, QStringLiteral("أ")}});
    const SchoolRoster four = schoolOfFour();
    std::vector<schema::Student> students;
    for (const SchoolStudent& s : four.students) {
        // An empty name part is written as a null, not as an empty text, so 1002 has a null name4.
        // The comparison must treat that as equal to a missing part in the file.
        auto part = [](const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); };
        students.push_back({s.number, part(s.names[0]), part(s.names[1]), part(s.names[2]), part(s.names[3]),
                            s.gradeCode, s.sectionCode});
    }
    w.addStudents(students);
    schema::Lateness late;
    // Student 1004 is the one termFile() leaves out, so these rows show what happens to the
    // lateness of a student who is removed.
    late.studentNumber = QStringLiteral("1004");
    late.mosalsal = 1.0;
    late.day = 10;
    late.month = 3;
    late.year = 1446;
    late.excuse = 1;
    late.lateType = 1;
    late.term = 1.0;
    late.weekNo = 2;
    late.duration = schema::storedDuration(0, 10);
    // The second row is a copy that differs in mosalsal and day only.
    schema::Lateness later = late;
    later.mosalsal = 2.0;
    later.day = 11;
    w.addLateness({late, later});
}

// What the roster tables hold, to tell whether anything was written.
QString schoolTables(test::Fixture& f, const QString& file) {
    // Each select is ordered, so equal content gives equal text and two dumps can be compared
    // directly. The text covers student numbers, their grade and section codes, and the lists of
    // sections and grades.
    return f.dump(file, QStringLiteral("select numberh, alsaf, alfasel from st_student order by numberh")) +
           u'\n' +
           f.dump(file, QStringLiteral("select alsaf, mosalsalf from st_fosool order by alsaf, mosalsalf")) +
           u'\n' + f.dump(file, QStringLiteral("select alsaf from st_sofoof order by alsaf"));
}

// The term's file: 1002 moves to section ب, 1003 is renamed, 1005 joins a
// section the school does not have yet, 1004 has left; guardians' mobiles.
Roster termFile() {
    // Only 1001 and 1005 have a mobile; the empty cells of 1002 and 1003 must not count as a
    // change of contacts. The name of 1003 has five words, so the last two together become the
    // fourth part. The row of 1005 spells the first grade differently, and it must still land in
    // grade 1.
    const QString text = QStringLiteral("رقم الطالب,اسم الطالب,الصف,الفصل,جوال ولي الأمر\n"
                                        "1001,محمد علي سعد الغامدي,الأول المتوسط,أ,0500000001\n"
                                        "1002,خالد فهد ناصر,الأول المتوسط,ب,\n"
                                        "1003,سعد عمر علي الحربي الثاني,الأول المتوسط,ب,\n"
                                        "1005,ماجد سلمان فيصل العتيبي,أول متوسط,ج,0500000005\n");
    auto source = csvRows(text.toUtf8());
    return readRoster(*source);
}

} // namespace

class TestRosterUpdate : public QObject {
    Q_OBJECT

private slots:
    void comparison_data() {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("changes");
        QTest::newRow("the same students: nothing") << kFourRows << QStringList{};
        // A bare alef for أ, a digit for the year, the added word الصف and a doubled space in a
        // name are all differences of writing, so nothing may be reported.
        QTest::newRow("grades and sections as spelled elsewhere")
            << QStringList{QStringLiteral("1001,محمد علي سعد الغامدي,أول متوسط,ا"),
                           QStringLiteral("1002,خالد فهد ناصر,1 متوسط,أ"),
                           QStringLiteral("1003,سعد عمر علي الحربي,الصف الأول المتوسط,ب"),
                           QStringLiteral("1004,فهد  عمر علي الشمري,ثاني متوسط,أ")}
            << QStringList{};
        // The row is added to a copy, because kFourRows is a constant shared by all the cases.
        QTest::newRow("a student joins")
            << (QStringList(kFourRows) << QStringLiteral("1005,ماجد سلمان العتيبي,الثاني المتوسط,أ"))
            << QStringList{QStringLiteral("joined 1005 2/1")};
        QTest::newRow("a student leaves and is listed")
            << kFourRows.mid(0, 3) << QStringList{QStringLiteral("missing 1004")};
        // Grade and section change together and still give one change, not two.
        QTest::newRow("a student moves to another section and grade")
            << QStringList{kFourRows[0], kFourRows[1],
                           QStringLiteral("1003,سعد عمر علي الحربي,الثاني المتوسط,أ"), kFourRows[3]}
            << QStringList{QStringLiteral("moved 1003 1/2>2/1")};
        // The added word fills the fourth part that was empty for 1002; the first three stay as
        // they were.
        QTest::newRow("a name corrected")
            << QStringList{kFourRows[0], QStringLiteral("1002,خالد فهد ناصر العنزي,الأول المتوسط,أ"),
                           kFourRows[2], kFourRows[3]}
            << QStringList{QStringLiteral("renamed 1002 خالد+فهد+ناصر+العنزي")};
        // The file mentions د before ج, but new sections are numbered by name and go on after the
        // two that exist: ج becomes 3 and د becomes 4. They are listed ahead of the moves that
        // refer to them.
        QTest::newRow("a section the school does not have")
            << QStringList{kFourRows[0], QStringLiteral("1002,خالد فهد ناصر,الأول المتوسط,د"),
                           QStringLiteral("1003,سعد عمر علي الحربي,الأول المتوسط,ج"), kFourRows[3]}
            << QStringList{QStringLiteral("section 1/3 ج"), QStringLiteral("section 1/4 د"),
                           QStringLiteral("moved 1002 1/1>1/4"), QStringLiteral("moved 1003 1/2>1/3")};
        // The file names حلقة التحفيظ first, yet the known third grade gets code 3 and the other
        // gets 4. Each new grade starts its sections at 1, and the grade is added under its full
        // name, not as the file spells it.
        QTest::newRow("grades the school does not have, known ones first")
            << (QStringList(kFourRows) << QStringLiteral("1005,ماجد سلمان العتيبي,حلقة التحفيظ,1")
                                       << QStringLiteral("1006,فيصل ماجد العتيبي,ثالث متوسط,أ"))
            << QStringList{QStringLiteral("grade 3 الثالث المتوسط"), QStringLiteral("grade 4 حلقة التحفيظ"),
                           QStringLiteral("section 3/1 أ"),          QStringLiteral("section 4/1 1"),
                           QStringLiteral("joined 1005 4/1"),        QStringLiteral("joined 1006 3/1")};
        QTest::newRow("refused rows are listed, and their students are not missing")
            << QStringList{kFourRows[0], kFourRows[1], kFourRows[2],
                           QStringLiteral("1004,فهد عمر علي الشمري,,أ"),
                           QStringLiteral(",بلا رقم,الأول المتوسط,أ")}
            << QStringList{QStringLiteral("refused line 5"), QStringLiteral("refused line 6")};
        // Changes are grouped by kind and not by place in the file: 1007 is on the last line but
        // comes first as a joining student. The name على with a final alef maqsura counts as
        // different from علي, although knownGradeIndex accepts that spelling in a grade.
        QTest::newRow("join, leave, move and rename at once")
            << QStringList{kFourRows[0], QStringLiteral("1002,خالد فهد ناصر,الأول المتوسط,ب"),
                           QStringLiteral("1003,سعد عمر على الحربي,الأول المتوسط,ب"),
                           QStringLiteral("1007,نايف سعد الدوسري,الثاني المتوسط,أ")}
            << QStringList{QStringLiteral("joined 1007 2/1"), QStringLiteral("moved 1002 1/1>1/2"),
                           QStringLiteral("renamed 1003 سعد+عمر+على+الحربي"), QStringLiteral("missing 1004")};
    }
    void comparison() {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, changes);
        // Compares two values in memory, with no database, so these cases are about the rules of
        // comparison alone.
        const RosterUpdate update = compareRoster(rosterOf(rows), schoolOfFour());
        QCOMPARE(summaryOf(update), changes);
        // Every change reads as an Arabic line naming its student.
        for (const RosterChange& c : update.changes)
            QVERIFY2(c.kind <= ChangeKind::NewSection || c.text().contains(c.number), qPrintable(c.text()));
    }

    void applyWritesOneTransactionAndLeavesLateness_data() {
        // Both rows go through the same comparison; the flag matters only when the update is
        // applied and in what is expected afterwards.
        QTest::addColumn<bool>("removeMissing");
        QTest::newRow("missing students kept") << false;
        QTest::newRow("missing students removed") << true;
    }
    void applyWritesOneTransactionAndLeavesLateness() {
        QFETCH(bool, removeMissing);
        test::Fixture f;
        writeSchool(f);
        const QString file = QStringLiteral("m114AREF.mdb");
        // Taken before anything is compared or written, with every column, so that the check after
        // the writing would notice any change to a lateness row.
        const QString lateness = f.dump(file, QStringLiteral("select * from st_takhir order by date1_d"));
        const Roster roster = termFile();
        const RosterUpdate update = compareWithSchool(f.location(file), roster);
        // The new section precedes the student who joins it. Student 1001 has only a new mobile,
        // while the mobile of 1005 is part of joining and gives no contacts line of its own. The
        // move must stay at index 2, which the check below uses.
        QCOMPARE(summaryOf(update),
                 (QStringList{QStringLiteral("section 1/3 ج"), QStringLiteral("joined 1005 1/3"),
                              QStringLiteral("moved 1002 1/1>1/2"),
                              QStringLiteral("renamed 1003 سعد+عمر+علي+الحربي الثاني"),
                              QStringLiteral("contacts 1001"), QStringLiteral("missing 1004")}));
        QVERIFY(
            update.changes[2].text().contains(QStringLiteral("من الأول المتوسط / أ إلى الأول المتوسط / ب")));

        // The roster is passed along with the update that was computed from it; the two belong
        // together.
        applyToSchool(f.location(file), roster, update, removeMissing);

        // Section 1/3 is added and the others stay. Section 2/1 stays even when 1004, its only
        // student, is removed.
        QCOMPARE(
            f.dump(file, QStringLiteral("select alsaf, mosalsalf, faslname from st_fosool order by alsaf, "
                                        "mosalsalf")),
            QStringLiteral("1|1|أ\n1|2|ب\n1|3|ج\n2|1|أ"));
        // Still two grades: the spelling أول متوسط in the file was matched to grade 1 and did not
        // create a new one.
        QCOMPARE(f.dump(file, QStringLiteral("select count(*) from st_sofoof")), QStringLiteral("2"));
        // A dash stands for a null, put there by coalesce in the query. Student 1001 gains a
        // mobile, 1002 changes section, and 1003 gets the two-word family name.
        QString students = QStringLiteral("1001|محمد|علي|سعد|الغامدي|1|1|0500000001\n"
                                          "1002|خالد|فهد|ناصر|-|1|2|-\n"
                                          "1003|سعد|عمر|علي|الحربي الثاني|1|2|-\n");
        // The rows are sorted by number, so 1004 has to go in between 1003 and 1005. When kept,
        // the student is exactly as before.
        if (!removeMissing)
            students += QStringLiteral("1004|فهد|عمر|علي|الشمري|2|1|-\n");
        // No line break at the end, because the dump puts breaks between rows only.
        students += QStringLiteral("1005|ماجد|سلمان|فيصل|العتيبي|1|3|0500000005");
        QCOMPARE(
            f.dump(file, QStringLiteral("select numberh, name1, name2, name3, coalesce(name4, '-'), alsaf, "
                                        "alfasel, coalesce(guardian_mobile, '-') from st_student order by "
                                        "numberh")),
            students);
        // The student who left keeps every lateness row, removed or not.
        QCOMPARE(f.dump(file, QStringLiteral("select * from st_takhir order by date1_d")), lateness);

        // Compared again, the school agrees with the file.
        const RosterUpdate after = compareWithSchool(f.location(file), roster);
        // Comparing again shows that what was written reads back as what the file says. A student
        // who was kept is still listed as missing, since nothing in the school marks that they
        // left.
        QCOMPARE(summaryOf(after),
                 removeMissing ? QStringList{} : QStringList{QStringLiteral("missing 1004")});
    }

    void aSchoolChangedSinceTheComparisonIsRefused() {
        test::Fixture f;
        writeSchool(f);
        const QString file = QStringLiteral("m114AREF.mdb");
        const Roster roster = termFile();
        const RosterUpdate update = compareWithSchool(f.location(file), roster);
        // Another clerk moves a student meanwhile.
        {
            // The block ends the other connection and its transaction before applyToSchool opens
            // the file.
            auto other = f.open(file);
            data::Transaction transaction(*other);
            // In the update, 1001 has only a change of contacts, so this move does not collide
            // with a move of the same student. The refusal has to come from noticing that the
            // school differs from the one that was compared.
            other->execute({QStringLiteral("update st_student set alfasel=2 where numberh=?"),
                            {QStringLiteral("1001")}});
            transaction.commit();
        }
        // Taken after the clerk's commit, so that the clerk's own change counts as the state to
        // preserve. A dump from before the block would differ at the end even if nothing was
        // written.
        const QString before = schoolTables(f, file);
        try {
            // Removal is switched on, so a write that slipped through would also delete 1004 and
            // show in the dump.
            applyToSchool(f.location(file), roster, update, true);
            QFAIL("the changed school was written");
        } catch (const SetupError& e) {
            // The sentence promises that nothing was written, and the comparison of the dumps
            // below holds it to that.
            QVERIFY(e.message().contains(QStringLiteral("لم يُكتب شيء")));
        }
        QCOMPARE(schoolTables(f, file), before);
    }
};

// No window system is needed, so the same program can also run where there is no display.
QTEST_GUILESS_MAIN(TestRosterUpdate)
#include "tst_roster_update.moc"
