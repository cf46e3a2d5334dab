/*
 * Reads a school's lists and roster from an open database and gives students the grade and section
 * names that belong to their codes. The join is made in memory: readClassNames fills two hashes
 * keyed by codeKey, and readStudent and readStudents look their codes up in them. Both sides must
 * build keys the same way, or names come out empty without an error. Nothing is kept between
 * calls, so each call sees the tables as they are then.
 */
#include "students.h"

#include "data/database.h"
#include "data/numeric_text.h"
#include "data/sql_texts.h"
#include "direction_text.h"

#include <QHash>

namespace tardel::lateness {

namespace {
QString part(const QVariant& v) {
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}
} // namespace

// A missing part leaves its blank behind: A, Null, C and D give "A  C D" with two blanks after A.
// Callers that display the name tidy it themselves, as studentToolTip does.
QString fullName(const QVariant& name1, const QVariant& name2, const QVariant& name3, const QVariant& name4) {
    return part(name1) + u' ' + part(name2) + u' ' + part(name3) + u' ' + part(name4);
}

QString codeKey(const QString& code) {
    return data::numericText(code);
}

// Replacing comes before simplified(), which trims the ends and turns runs of white space, line
// breaks included, into one blank: " 3/2  A " becomes "3-2 A". Empty text stays empty, so a caller
// needing a name must add something to it.
QString fileSafe(QString text) {
    text = withoutDirectionControls(text);
    for (QChar c : {u'/', u'\\', u':', u'*', u'?', u'"', u'<', u'>', u'|'})
        text.replace(c, u'-');
    return text.simplified();
}

data::RosterScope scopeOf(bool wholeSchool, bool allSectionsOfGrade) {
    return wholeSchool          ? data::RosterScope::WholeSchool
           : allSectionsOfGrade ? data::RosterScope::WholeGrade
                                : data::RosterScope::OneSection;
}

std::vector<RosterEntry> readRoster(data::Database& db, const Selection& selection) {
    std::vector<RosterEntry> roster;
    data::Recordset students =
        db.openDynaset(data::rosterQuery(selection.scope, selection.gradeCode, selection.sectionCode));
    for (; !students.eof(); students.moveNext()) {
        // Tested before text() is called, so a Null number drops one student instead of stopping
        // the whole roster. An empty text that is not Null still gets through.
        if (students.field(QStringLiteral("numberh")).isNull())
            continue;
        roster.push_back(
            {students.text(QStringLiteral("numberh")),
             fullName(students.field(QStringLiteral("name1")), students.field(QStringLiteral("name2")),
                      students.field(QStringLiteral("name3")), students.field(QStringLiteral("name4"))),
             codeKey(data::readText(students, "alsaf").value_or(QString())),
             codeKey(data::readText(students, "alfasel").value_or(QString()))});
    }
    return roster;
}

// An unknown code gives empty text, the hash's default value.
QString ClassNames::grade(const QString& gradeCode) const {
    return grades.value(codeKey(gradeCode));
}

QString ClassNames::section(const QString& gradeCode, const QString& sectionCode) const {
    // The bar keeps pairs apart: grade 1 with section 12 is "1|12" and grade 11 with section 2 is
    // "11|2", where plain joining would make both "112".
    return sections.value(codeKey(gradeCode) + u'|' + codeKey(sectionCode));
}

namespace {
// The rows of a choice list, every one read before anything is handed on.
std::vector<Choice> choicesOf(data::Recordset&& rows, Nulls nulls, const QString& nameField,
                              const QString& codeField, const QString& gradeField = {}) {
    // Under Nulls::Refused a Null in a column read here throws, and the caller gets no list at all
    // rather than a shortened one.
    const auto text = [&rows, nulls](const QString& field) {
        return nulls == Nulls::Refused ? rows.text(field) : data::readText(rows, field).value_or(QString());
    };
    std::vector<Choice> choices;
    for (; !rows.eof(); rows.moveNext())
        choices.push_back(
            {text(nameField), text(codeField), gradeField.isEmpty() ? QString() : text(gradeField)});
    return choices;
}
} // namespace

std::vector<Choice> readSchools(data::Database& shared, Nulls nulls) {
    return choicesOf(shared.openTable(QStringLiteral("MAR1")), nulls, QStringLiteral("mar1"),
                     QStringLiteral("code"));
}

std::vector<Choice> readGrades(data::Database& db, Nulls nulls) {
    return choicesOf(db.openDynaset({QStringLiteral("st_sofoof"), {}}), nulls, QStringLiteral("safname"),
                     QStringLiteral("alsaf"));
}

std::vector<Choice> readSections(data::Database& db, Nulls nulls, const std::optional<QString>& gradeCode) {
    // For one grade the statement does the filtering and gradeCode stays empty in each choice, as
    // the caller already has it. For every grade alsaf is read as well, which readClassNames needs
    // for its section keys.
    return choicesOf(db.openDynaset(gradeCode ? data::sectionsQuery(*gradeCode)
                                              : data::SqlText{QStringLiteral("st_fosool"), {}}),
                     nulls, QStringLiteral("faslname"), QStringLiteral("mosalsalf"),
                     gradeCode ? QString() : QStringLiteral("alsaf"));
}

std::vector<dates::WeekRow> readWeekRows(data::Database& db) {
    data::Recordset rs = db.openTable(QStringLiteral("week_code"));
    std::vector<dates::WeekRow> rows;
    // An empty table returns here, before moveFirst is asked for a row that does not exist.
    if (rs.recordCount() == 0)
        return rows;
    rs.moveFirst();
    // A column the table lacks reads as Null, so the row simply never matches.
    auto value = [&rs](const char* name) {
        const QString n = QString::fromLatin1(name);
        return rs.hasField(n) ? rs.field(n) : QVariant();
    };
    while (!rs.eof()) {
        // The values are matched to WeekRow by position, so this order must follow its
        // declaration: start, end, week id, term.
        rows.push_back({value("start_y"), value("start_m"), value("start_d"), value("end_y"), value("end_m"),
                        value("end_d"), value("id"), value("term_id")});
        rs.moveNext();
    }
    return rows;
}

// Null names are accepted, so one blank cell does not cost the caller all the names. When two rows
// share a key, the later one replaces the earlier.
ClassNames readClassNames(data::Database& db) {
    ClassNames names;
    for (const Choice& grade : readGrades(db, Nulls::Empty))
        names.grades.insert(codeKey(grade.code), grade.name);
    for (const Choice& section : readSections(db, Nulls::Empty))
        names.sections.insert(codeKey(section.gradeCode) + u'|' + codeKey(section.code), section.name);
    return names;
}

std::optional<Student> readStudent(data::Database& db, const QString& number) {
    data::Recordset rs = db.openDynaset(data::studentQuery(number));
    // Checked before the names are read, so an unknown number costs no reading of the grade and
    // section tables.
    if (rs.eof())
        return std::nullopt;
    const ClassNames names = readClassNames(db);
    const QString grade = data::readText(rs, "alsaf").value_or(QString());
    const QString section = data::readText(rs, "alfasel").value_or(QString());
    // The number is the caller's own text, not the stored one. The two code fields are left empty
    // here, unlike in readStudents.
    return Student{number,
                   fullName(rs.field(QStringLiteral("name1")), rs.field(QStringLiteral("name2")),
                            rs.field(QStringLiteral("name3")), rs.field(QStringLiteral("name4"))),
                   names.grade(grade), names.section(grade, section)};
}

QString studentToolTip(const Student& student) {
    // One arg call fills all four places in a single pass, so a name containing "%2" is shown as
    // it is and not filled in. simplified() removes the doubled blanks that missing name parts
    // leave.
    return QStringLiteral("%1\nالرقم: %2\nالصف: %3\nالفصل: %4")
        .arg(withoutDirectionControls(student.name.simplified()), withoutDirectionControls(student.number),
             withoutDirectionControls(student.grade), withoutDirectionControls(student.section));
}

SchoolStudents readStudents(data::Database& db, const Selection& selection) {
    // Grade and section names by code.
    const ClassNames names = readClassNames(db);
    const QHash<QString, QString>& grades = names.grades;
    const QHash<QString, QString>& sections = names.sections;

    SchoolStudents result;
    // Roster codes were already passed through codeKey by readRoster, so they serve as hash keys
    // directly. A student whose code has no name is still listed, with that name empty.
    for (const RosterEntry& s : readRoster(db, selection))
        result.students.push_back({s.number, s.name, grades.value(s.gradeCode),
                                   sections.value(s.gradeCode + u'|' + s.sectionCode), s.gradeCode,
                                   s.sectionCode});

    // The selection's codes come from the caller as they are, so they need codeKey here.
    const QString gradeName = withoutDirectionControls(grades.value(codeKey(selection.gradeCode)));
    switch (selection.scope) {
    case data::RosterScope::WholeSchool:
        result.selectionText = QStringLiteral("جميع طلاب المدرسة");
        break;
    case data::RosterScope::WholeGrade:
        result.selectionText = QStringLiteral("الصف: %1 — جميع الفصول").arg(gradeName);
        break;
    case data::RosterScope::OneSection:
        // The section is looked up under its grade as well, since a section code alone is no key
        // in this hash.
        result.selectionText =
            QStringLiteral("الصف: %1 — الفصل: %2")
                .arg(gradeName, withoutDirectionControls(sections.value(codeKey(selection.gradeCode) + u'|' +
                                                                        codeKey(selection.sectionCode))));
        break;
    }
    return result;
}

} // namespace tardel::lateness
