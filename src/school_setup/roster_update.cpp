/*
 * Compares a roster read from a file with the students a school has stored, and writes the
 * differences. readSchoolRoster loads the stored side and compareRoster turns both into a list of
 * changes that already carry the school's own codes. countsText and updateText show that list;
 * applyRosterUpdate makes it again inside a transaction and writes only when it equals the one
 * shown. So a caller compares first, shows the result, and hands the same file and update back for
 * writing. compareWithSchool and applyToSchool open the database for these steps and turn its
 * errors into SetupError.
 */
#include "roster_update.h"

#include "class_names.h"
#include "data/database.h"
#include "data/numeric_text.h"
#include "data/school_files.h"
#include "data/sql_texts.h"
#include "lateness/students.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace tardel::school_setup {

namespace {

// Empty parts would leave double blanks in the joined name; simplified closes them.
QString joined(const std::array<QString, 4>& names) {
    return QStringList{names[0], names[1], names[2], names[3]}.join(u' ').simplified();
}

// Gives a stored number the same form readRoster gives the file's numbers. The two are matched as
// hash keys, so a change to one side's form without the other makes every student look new and
// missing.
QString plainNumber(const QString& number) {
    return data::asciiDigits(number).remove(u' ').trimmed();
}

// A value that does not read as a number becomes code 0.
int codeOf(const QVariant& value) {
    return static_cast<int>(data::valueNumberOf(value).value_or(0));
}

// A grade of the file is the school's when both are the same known grade,
// however spelled, or their names read the same.
bool sameGrade(const QString& a, const QString& b) {
    // When either grade is known the indices decide: two spellings of one known grade match, and a
    // known grade never matches an unknown one (-1). The texts are compared only when both are
    // unknown.
    const int known = knownGradeIndex(a);
    if (known >= 0 || knownGradeIndex(b) >= 0)
        return known == knownGradeIndex(b);
    return comparable(a) == comparable(b);
}

// A name part as stored and as the file has it: blanks do not count.
bool sameNames(const std::array<QString, 4>& a, const std::array<QString, 4>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].simplified() != b[i].simplified())
            return false;
    return true;
}

// The null variant still has the string type, so an empty text is bound as Null and not as an
// empty string.
QVariant orNull(const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

QVariantList namesOf(const std::array<QString, 4>& names) {
    return {orNull(names[0]), orNull(names[1]), orNull(names[2]), orNull(names[3])};
}

QString classText(const QString& grade, const QString& section) {
    return grade + QStringLiteral(" / ") + section;
}

} // namespace

SchoolRoster readSchoolRoster(data::Database& db) {
    SchoolRoster school;
    // Not every school's table has the guardian columns. These flags shape the query below, the
    // positions of its values and later the statements that write.
    school.hasMobile =
        db.columnKind(QStringLiteral("st_student"), QStringLiteral("guardian_mobile")).has_value();
    school.hasEmail =
        db.columnKind(QStringLiteral("st_student"), QStringLiteral("guardian_email")).has_value();
    // The grades and sections as every window reads them.
    for (const lateness::Choice& grade : lateness::readGrades(db, lateness::Nulls::Empty))
        school.grades.push_back({codeOf(grade.code), grade.name});
    for (const lateness::Choice& section : lateness::readSections(db, lateness::Nulls::Empty))
        school.sections.push_back({codeOf(section.gradeCode), codeOf(section.code), section.name});
    // Each row holds the number, four name parts, the grade code and the section code at 0 to 6,
    // followed by the guardian columns that were asked for.
    const std::vector<QVariantList> rows =
        db.queryRows(data::studentRowsOfRosterQuery(school.hasMobile, school.hasEmail));
    school.students.reserve(rows.size());
    for (const QVariantList& row : rows) {
        SchoolStudent s;
        // Kept as the database gave it, because the statements find the student by this value; the
        // plain form beside it is only for comparing and showing.
        s.storedNumber = row.value(0);
        s.number = plainNumber(data::valueText(s.storedNumber));
        for (int i = 0; i < 4; ++i)
            s.names[i] = data::valueText(row.value(1 + i));
        s.gradeCode = codeOf(row.value(5));
        s.sectionCode = codeOf(row.value(6));
        // The email's position depends on the mobile: with both columns they are at 7 and 8, with
        // the email alone it is at 7.
        int next = 7;
        if (school.hasMobile)
            s.mobile = data::valueText(row.value(next++));
        if (school.hasEmail)
            s.email = data::valueText(row.value(next));
        school.students.push_back(std::move(s));
    }
    return school;
}

QString RosterChange::text() const {
    const QString who = number + QStringLiteral(" ") + joined(names);
    switch (kind) {
    case ChangeKind::NewGrade:
        return QStringLiteral("صف جديد: %1 (الرمز %2)").arg(grade).arg(gradeCode);
    case ChangeKind::NewSection:
        return QStringLiteral("فصل جديد: %1 في الصف %2 (الرمز %3)").arg(section, grade).arg(sectionCode);
    case ChangeKind::Joined:
        return QStringLiteral("طالب جديد: %1 — %2").arg(who, classText(grade, section));
    case ChangeKind::Moved:
        return QStringLiteral("نُقل: %1 من %2 إلى %3")
            .arg(who, classText(oldGrade, oldSection), classText(grade, section));
    case ChangeKind::Renamed:
        // Passing all texts to one arg call replaces the places in a single pass, so a "%2" inside
        // a name is not taken for a place to fill.
        return QStringLiteral("صُحّح اسمه: %1 من «%2» إلى «%3»").arg(number, joined(oldNames), joined(names));
    case ChangeKind::Contacts: {
        // compareRoster fills only the contacts that differ, so an empty one here means
        // "unchanged" and is left out.
        QStringList parts;
        if (!mobile.isEmpty())
            parts << QStringLiteral("الجوال ") + mobile;
        if (!email.isEmpty())
            parts << QStringLiteral("البريد ") + email;
        return QStringLiteral("بيانات ولي الأمر: %1 — %2").arg(who, parts.join(QStringLiteral("، ")));
    }
    case ChangeKind::Missing:
        return QStringLiteral("ليس في الملف: %1 — %2").arg(who, classText(grade, section));
    }
    return {};
}

int RosterUpdate::count(ChangeKind kind) const {
    return static_cast<int>(std::count_if(changes.begin(), changes.end(),
                                          [kind](const RosterChange& c) { return c.kind == kind; }));
}

// Missing students are only a report unless their removal was asked for. An update holding nothing
// but Missing changes writes something with removeMissing and nothing without it.
bool RosterUpdate::writes(bool removeMissing) const {
    return std::any_of(changes.begin(), changes.end(), [removeMissing](const RosterChange& c) {
        return c.kind != ChangeKind::Missing || removeMissing;
    });
}

// The result depends only on the two arguments, order included: the hashes and sets are used for
// lookups and never walked through. applyRosterUpdate relies on this when it compares two results
// for equality.
RosterUpdate compareRoster(const Roster& file, const SchoolRoster& school) {
    RosterUpdate update;
    update.refused = file.refused;
    update.hasMobile = school.hasMobile;
    update.hasEmail = school.hasEmail;
    // One list per kind, indexed by the kind's value. The size takes Missing as the highest value,
    // so a kind placed after it in the enum would write past the end.
    std::vector<RosterChange> byKind[static_cast<int>(ChangeKind::Missing) + 1];
    auto add = [&byKind](RosterChange change) {
        byKind[static_cast<int>(change.kind)].push_back(std::move(change));
    };

    // The file's grades, in its code order (known grades first, in school
    // order), as the school's codes; a new one after the highest.
    QHash<int, int> gradeCodeOf;     // the file's code -> the school's
    QHash<int, QString> gradeNameOf; // the school's code -> name
    // Starts at 0, so a school without grades gets its first one with code 1.
    int highestGrade = 0;
    for (const RosterGrade& g : school.grades) {
        highestGrade = std::max(highestGrade, g.code);
        // If a code is stored twice, the name met first is kept.
        if (!gradeNameOf.contains(g.code))
            gradeNameOf.insert(g.code, g.name);
    }
    for (const RosterGrade& g : file.grades) {
        const auto it = std::find_if(school.grades.begin(), school.grades.end(),
                                     [&g](const RosterGrade& s) { return sameGrade(g.name, s.name); });
        // The codes in the file's roster are only its own numbering. Its grade 1 may be the
        // school's grade 4, so every later use of a file code goes through gradeCodeOf.
        if (it != school.grades.end()) {
            gradeCodeOf.insert(g.code, it->code);
            continue;
        }
        // Gaps are not filled: with stored codes 1, 2 and 5 the first new grade gets 6 and the
        // next one 7.
        const int code = ++highestGrade;
        gradeCodeOf.insert(g.code, code);
        gradeNameOf.insert(code, g.name);
        RosterChange change;
        change.kind = ChangeKind::NewGrade;
        change.gradeCode = code;
        change.grade = g.name;
        add(std::move(change));
    }

    // Sections the same way within each grade: the file's are already in a
    // new school's order.
    auto key = [](int grade, int section) { return (qint64(grade) << 32) | quint32(section); };
    // key packs the grade into the upper 32 bits and the section into the lower, so key(2, 3) is
    // 8589934595. The cast to unsigned keeps a negative section code out of the grade's half. This
    // hash is keyed by the file's codes and the next by the school's; mixing them finds the wrong
    // section or none.
    QHash<qint64, int> sectionCodeOf;     // key(file grade, file section) -> the school's section code
    QHash<qint64, QString> sectionNameOf; // key(school grade, school section) -> name
    QHash<int, int> highestSection;       // the school's grade -> its highest section code
    for (const RosterSection& s : school.sections) {
        // value gives 0 for a grade not yet seen, which makes the first section the starting
        // maximum.
        highestSection[s.gradeCode] = std::max(highestSection.value(s.gradeCode), s.code);
        if (!sectionNameOf.contains(key(s.gradeCode, s.code)))
            sectionNameOf.insert(key(s.gradeCode, s.code), s.name);
    }
    for (const RosterSection& s : file.sections) {
        // Needs the grade loop above to be finished: a section can only be looked for under the
        // school's code of its grade.
        const int grade = gradeCodeOf.value(s.gradeCode);
        const QString name = comparable(s.name);
        const auto it =
            std::find_if(school.sections.begin(), school.sections.end(), [&](const RosterSection& t) {
                return t.gradeCode == grade && comparable(t.name) == name;
            });
        if (it != school.sections.end()) {
            sectionCodeOf.insert(key(s.gradeCode, s.code), it->code);
            continue;
        }
        // A grade without stored sections has no entry yet; the operator creates it as 0 and the
        // new section gets code 1.
        const int code = ++highestSection[grade];
        sectionCodeOf.insert(key(s.gradeCode, s.code), code);
        sectionNameOf.insert(key(grade, code), s.name);
        RosterChange change;
        change.kind = ChangeKind::NewSection;
        change.gradeCode = grade;
        change.grade = gradeNameOf.value(grade);
        change.sectionCode = code;
        change.section = s.name;
        add(std::move(change));
    }
    // A student may carry a code that has no grade or section entry; the code itself is then shown
    // in place of a name.
    auto gradeName = [&gradeNameOf](int code) { return gradeNameOf.value(code, QString::number(code)); };
    auto sectionName = [&](int grade, int code) {
        return sectionNameOf.value(key(grade, code), QString::number(code));
    };

    // A number twice in st_student is compared by its first row; the
    // statements address both.
    QHash<QString, const SchoolStudent*> schoolByNumber;
    // The pointers go into school.students, which is const here and outlives the hash. Stored rows
    // without a number are left out, since no row of the file could match them.
    schoolByNumber.reserve(static_cast<qsizetype>(school.students.size()));
    for (const SchoolStudent& s : school.students)
        if (!s.number.isEmpty() && !schoolByNumber.contains(s.number))
            schoolByNumber.insert(s.number, &s);

    // Refused rows count as present too: a student whose row lacks a grade is still in the file
    // and must not be reported as missing, let alone removed. Their numbers are kept as written
    // and need plainNumber first.
    QSet<QString> inFile;
    inFile.reserve(static_cast<qsizetype>(file.students.size() + file.refused.size()));
    for (const RefusedRow& r : file.refused)
        inFile.insert(plainNumber(r.number));
    for (const RosterStudent& f : file.students) {
        inFile.insert(f.number);
        RosterChange change;
        change.number = f.number;
        change.names = {f.name1, f.name2, f.name3, f.name4};
        change.gradeCode = gradeCodeOf.value(f.gradeCode);
        change.sectionCode = sectionCodeOf.value(key(f.gradeCode, f.sectionCode));
        change.grade = gradeName(change.gradeCode);
        change.section = sectionName(change.gradeCode, change.sectionCode);
        const SchoolStudent* s = schoolByNumber.value(f.number);
        if (!s) {
            change.kind = ChangeKind::Joined;
            change.storedNumber = f.number;
            // Without the column the contact is dropped from the change, so the text does not
            // announce something that cannot be stored.
            change.mobile = school.hasMobile ? f.mobile : QString();
            change.email = school.hasEmail ? f.email : QString();
            add(std::move(change));
            continue;
        }
        // From here on the statements have to address the value the database holds, which may be
        // written differently from the file's number.
        change.storedNumber = s->storedNumber;
        if (s->gradeCode != change.gradeCode || s->sectionCode != change.sectionCode) {
            // A copy, because one student can need several changes: a new class, a corrected name
            // and new contacts give three entries.
            RosterChange moved = change;
            moved.kind = ChangeKind::Moved;
            moved.oldGradeCode = s->gradeCode;
            moved.oldSectionCode = s->sectionCode;
            moved.oldGrade = gradeName(s->gradeCode);
            moved.oldSection = sectionName(s->gradeCode, s->sectionCode);
            add(std::move(moved));
        }
        // An empty name part in the file does count as a difference and will replace the stored
        // part with Null, unlike the contacts below.
        if (!sameNames(s->names, change.names)) {
            RosterChange renamed = change;
            renamed.kind = ChangeKind::Renamed;
            renamed.oldNames = s->names;
            add(std::move(renamed));
        }
        // An empty cell clears nothing: a file without the guardian's
        // number says nothing about it.
        const bool newMobile = school.hasMobile && !f.mobile.isEmpty() && f.mobile != s->mobile;
        const bool newEmail = school.hasEmail && !f.email.isEmpty() && f.email != s->email;
        // Only the contact that differs is filled in. The text and the writing both take an empty
        // one as "leave as it is".
        if (newMobile || newEmail) {
            change.kind = ChangeKind::Contacts;
            change.mobile = newMobile ? f.mobile : QString();
            change.email = newEmail ? f.email : QString();
            add(std::move(change));
        }
    }

    QSet<QString> listed;
    for (const SchoolStudent& s : school.students) {
        // A stored student without a number cannot be compared and is never called missing. listed
        // keeps a number stored in two rows from being reported twice, as one statement addresses
        // both.
        if (s.number.isEmpty() || inFile.contains(s.number) || listed.contains(s.number))
            continue;
        listed.insert(s.number);
        RosterChange change;
        change.kind = ChangeKind::Missing;
        change.storedNumber = s.storedNumber;
        change.number = s.number;
        change.names = s.names;
        change.gradeCode = s.gradeCode;
        change.sectionCode = s.sectionCode;
        change.grade = gradeName(s.gradeCode);
        change.section = sectionName(s.gradeCode, s.sectionCode);
        add(std::move(change));
    }

    // Flattened in the order of the enum's values, and within a kind in the order found.
    // applyRosterUpdate writes in this same order.
    for (auto& changes : byKind)
        for (RosterChange& change : changes)
            update.changes.push_back(std::move(change));
    return update;
}

// The first four counts are printed even when zero; the others appear only when there is something
// to count. The words after the missing students follow removeMissing, so it has to be the value
// later used for writing.
QString countsText(const RosterUpdate& update, bool removeMissing) {
    QString text = QStringLiteral("طلاب جدد: %1، نُقلوا: %2، صُحّحت أسماؤهم: %3، ليسوا في الملف: %4 (%5)")
                       .arg(update.count(ChangeKind::Joined))
                       .arg(update.count(ChangeKind::Moved))
                       .arg(update.count(ChangeKind::Renamed))
                       .arg(update.count(ChangeKind::Missing))
                       .arg(removeMissing ? QStringLiteral("يُحذفون من قائمة الطلاب وتبقى سجلات تأخرهم")
                                          : QStringLiteral("يبقون في المدرسة"));
    if (const int grades = update.count(ChangeKind::NewGrade))
        text += QStringLiteral("، صفوف جديدة: %1").arg(grades);
    if (const int sections = update.count(ChangeKind::NewSection))
        text += QStringLiteral("، فصول جديدة: %1").arg(sections);
    if (const int contacts = update.count(ChangeKind::Contacts))
        text += QStringLiteral("، بيانات ولي الأمر: %1").arg(contacts);
    if (!update.refused.empty())
        text += QStringLiteral("، صفوف مرفوضة: %1").arg(update.refused.size());
    return text;
}

// The counts come first, then one line per change. Missing students are listed whether or not they
// will be removed.
QString updateText(const RosterUpdate& update, bool removeMissing) {
    QStringList lines{countsText(update, removeMissing)};
    for (const RosterChange& change : update.changes)
        lines << QStringLiteral("  ") + change.text();
    if (!update.refused.empty()) {
        lines << QStringLiteral("صفوف مرفوضة: %1").arg(update.refused.size());
        for (const RefusedRow& r : update.refused)
            lines << QStringLiteral("  السطر %1: ").arg(r.line) + r.reasonText() +
                         (r.name.isEmpty() ? QString() : QStringLiteral(" — ") + r.name);
    }
    return lines.join(u'\n') + u'\n';
}

// shown has to be the result of compareRoster for this same file. It serves as the clerk's
// consent: what is written is exactly what was displayed, or nothing.
void applyRosterUpdate(data::Database& db, const Roster& file, const RosterUpdate& shown,
                       bool removeMissing) {
    // The transaction holds the school's write lock from its start (a file's
    // BEGIN IMMEDIATE; on a server the lock every writer queues for), so the
    // school compared here is the one written.
    data::Transaction transaction(db);
    const RosterUpdate now = compareRoster(file, readSchoolRoster(db));
    // Only the changes are compared. This comes before the first statement, so on a difference the
    // school is left as it was.
    if (now.changes != shown.changes)
        throw SetupError(QStringLiteral("تغيّرت قائمة طلاب المدرسة منذ عُرضت التغييرات (ربما حدّثها مستخدم "
                                        "آخر)، فلم يُكتب شيء؛ اعرض التغييرات من جديد."));
    for (const RosterChange& c : now.changes) {
        switch (c.kind) {
        case ChangeKind::NewGrade:
            db.execute(data::addGradeStatement(c.gradeCode, c.grade));
            break;
        case ChangeKind::NewSection:
            db.execute(data::addSectionStatement(c.gradeCode, c.sectionCode, c.section));
            break;
        case ChangeKind::Joined: {
            // The order is fixed: number, four name parts, then mobile and email if the table has
            // them. The same two flags go to addStudentStatement, so there is one value for each
            // column it names.
            QVariantList values = QVariantList{c.storedNumber} + namesOf(c.names);
            if (now.hasMobile)
                values << orNull(c.mobile);
            if (now.hasEmail)
                values << orNull(c.email);
            db.execute(
                data::addStudentStatement(c.gradeCode, c.sectionCode, values, now.hasMobile, now.hasEmail));
            break;
        }
        case ChangeKind::Moved:
            db.execute(data::moveStudentStatement(c.storedNumber, c.gradeCode, c.sectionCode));
            break;
        case ChangeKind::Renamed:
            db.execute(data::renameStudentStatement(c.storedNumber, namesOf(c.names)));
            break;
        case ChangeKind::Contacts: {
            // Holds just the contacts being changed, mobile before email, matching the two flags
            // passed with them; the other column is not touched.
            QVariantList values;
            if (!c.mobile.isEmpty())
                values << c.mobile;
            if (!c.email.isEmpty())
                values << c.email;
            db.execute(data::guardianContactsStatement(c.storedNumber, values, !c.mobile.isEmpty(),
                                                       !c.email.isEmpty()));
            break;
        }
        case ChangeKind::Missing:
            // Without removeMissing these students were only shown, and the change passes without
            // a statement.
            if (removeMissing)
                db.execute(data::removeStudentStatement(c.storedNumber));
            break;
        }
    }
    // Reached only when every statement went through; an error in any of them leaves by exception
    // before it.
    transaction.commit();
}

// Finds the school to work on and checks both files on the way: the shared database that lists the
// schools, then the school's own. Each failure gets its own sentence, and a database error is
// passed on as SetupError, so callers have one type to catch.
lateness::SchoolFile schoolToUpdate(const QString& dataDir, const QString& code) {
    const QString shared = data::sharedDbPath(dataDir);
    try {
        if (!data::databaseExists(shared))
            throw SetupError(QStringLiteral("هذا الملف غير موجود ") + data::displayPath(shared));
        const auto school = lateness::findSchool(dataDir, code, lateness::WithoutCode::FirstSchool);
        if (!school)
            throw SetupError(QStringLiteral("لا توجد مدرسة بالرمز %1 (--school) في %2.")
                                 .arg(code, data::displayPath(shared)));
        if (!data::databaseExists(school->path))
            throw SetupError(QStringLiteral("هذا الملف غير موجود ") + data::displayPath(school->path));
        return *school;
    } catch (const data::DbError& e) {
        throw SetupError(e.message());
    }
}

// Reads without writing and lets go of the database on return. The school may change before the
// clerk agrees, which is why the result is only a proposal that applyRosterUpdate checks again.
RosterUpdate compareWithSchool(const QString& location, const Roster& file) {
    try {
        auto db = data::Database::open(location);
        return compareRoster(file, readSchoolRoster(*db));
    } catch (const data::DbError& e) {
        throw SetupError(e.message());
    }
}

// Opens the database anew, so nothing is held open while the clerk reads the changes. location and
// file have to be those given to compareWithSchool when shown was made.
void applyToSchool(const QString& location, const Roster& file, const RosterUpdate& shown,
                   bool removeMissing) {
    try {
        auto db = data::Database::open(location);
        applyRosterUpdate(*db, file, shown, removeMissing);
    } catch (const data::DbError& e) {
        throw SetupError(e.message());
    }
}

// Only words the message and checks nothing, so it belongs after applyToSchool has returned
// without throwing.
QString updatedText(const QString& location) {
    return QStringLiteral("حُدّثت قائمة طلاب المدرسة في %1.\n").arg(data::displayPath(location));
}

} // namespace tardel::school_setup
