/*
 * Turns the rows of a roster file into a Roster and describes it as text for the clerk. readRoster
 * takes rows until one of them maps to columns, then buffers everything below it, because whether
 * letters are allowed in a student number depends on all the numbers together. A second pass
 * accepts or refuses each buffered row and collects the distinct grades and sections. Codes are
 * given last, since the order of grades and sections is known only when all have been met.
 * previewOf then cuts the result down and previewText prints it.
 */
#include "roster.h"

#include "class_names.h"
#include "data/numeric_text.h"

#include <QSet>
#include <array>

namespace tardel::school_setup {

// The key is trimmed and lowercased before the lookup, so " Grade " finds the grade field. An
// unknown key gives an empty optional, not a default field.
std::optional<RosterField> fieldNamed(const QString& key) {
    static const QHash<QString, RosterField> fields = {
        {QStringLiteral("number"), RosterField::Number},
        {QStringLiteral("name"), RosterField::Name},
        {QStringLiteral("first"), RosterField::First},
        {QStringLiteral("father"), RosterField::Father},
        {QStringLiteral("grandfather"), RosterField::Grandfather},
        {QStringLiteral("family"), RosterField::Family},
        {QStringLiteral("grade"), RosterField::Grade},
        {QStringLiteral("section"), RosterField::Section},
        {QStringLiteral("mobile"), RosterField::Mobile},
        {QStringLiteral("email"), RosterField::Email},
    };
    const auto it = fields.constFind(key.trimmed().toLower());
    return it == fields.cend() ? std::nullopt : std::optional(*it);
}

// The number is joined with + and .arg works on the last literal alone, so a "%1" that happens to
// stand in the file's number is printed as it is and not replaced by the line.
QString RefusedRow::reasonText() const {
    switch (reason) {
    case Refusal::NoNumber:
        return QStringLiteral("لا رقم للطالب");
    case Refusal::NumberTwice:
        return QStringLiteral("الرقم ") + number + QStringLiteral(" مكرر، سبق في السطر %1").arg(firstLine);
    case Refusal::NoName:
        return QStringLiteral("لا اسم للطالب");
    case Refusal::LettersInNumber:
        return QStringLiteral("في الرقم ") + number + QStringLiteral(" حروف وأرقام المدرسة أرقام فقط");
    case Refusal::NoGrade:
        return QStringLiteral("لا صف للطالب");
    case Refusal::NoSection:
        return QStringLiteral("لا فصل للطالب");
    }
    // Every enumerator returns above; this is reached only by a value outside the enum, and gives
    // an empty text.
    return {};
}

namespace {

// Has to equal the number of RosterField enumerators: their values index the header table and
// Columns directly.
constexpr int kFieldCount = 10;
constexpr int kHeaderRows = 20;

// Brings a header to the form used in the tables below. Both the file's cells and the headers
// chosen by the user pass through it, so the two sides are compared in the same spelling.
QString headerKey(const QString& text) {
    QString key = comparable(text);
    for (QChar& c : key)
        if (c == u'_' || c == u'-' || c == u'.' || c == u':' || c == u'/')
            c = u' ';
    // The apostrophe is removed and not turned into a blank, so "father's name" matches the entry
    // "fathers name", while the hyphen of "e-mail" became a blank and matches "e mail". Collapsing
    // blanks comes last, because a trailing "." or ":" has just become one.
    key.remove(u'\'');
    return key.simplified();
}

// The usual headers of each field, after headerKey. Identity numbers count
// as the student number only when no student number column is there.
const std::array<QStringList, kFieldCount>& usualHeaders() {
    // The position of each list is the value of its RosterField. A field added or moved in the
    // enum needs the same change here, or headers are read into the wrong field.
    static const std::array<QStringList, kFieldCount> headers = {
        QStringList{QStringLiteral("رقم الطالب"), QStringLiteral("student number"),
                    QStringLiteral("student no"), QStringLiteral("student id"), QStringLiteral("number"),
                    QStringLiteral("الرقم")},
        QStringList{QStringLiteral("اسم الطالب"), QStringLiteral("الاسم"), QStringLiteral("الاسم الكامل"),
                    QStringLiteral("الاسم الرباعي"), QStringLiteral("student name"), QStringLiteral("name"),
                    QStringLiteral("full name")},
        QStringList{QStringLiteral("الاسم الاول"), QStringLiteral("first name"), QStringLiteral("first")},
        QStringList{QStringLiteral("اسم الاب"), QStringLiteral("الاب"), QStringLiteral("father"),
                    QStringLiteral("father name"), QStringLiteral("fathers name")},
        QStringList{QStringLiteral("اسم الجد"), QStringLiteral("الجد"), QStringLiteral("grandfather"),
                    QStringLiteral("grandfather name")},
        QStringList{QStringLiteral("العائله"), QStringLiteral("اسم العائله"), QStringLiteral("family"),
                    QStringLiteral("family name"), QStringLiteral("last name"), QStringLiteral("surname")},
        QStringList{QStringLiteral("الصف"), QStringLiteral("الصف الدراسي"), QStringLiteral("grade")},
        QStringList{QStringLiteral("الفصل"), QStringLiteral("اسم الفصل"), QStringLiteral("رقم الفصل"),
                    QStringLiteral("الشعبه"), QStringLiteral("section")},
        QStringList{QStringLiteral("جوال ولي الامر"), QStringLiteral("رقم جوال ولي الامر"),
                    QStringLiteral("الجوال"), QStringLiteral("جوال"), QStringLiteral("guardian mobile"),
                    QStringLiteral("guardian phone"), QStringLiteral("mobile")},
        QStringList{QStringLiteral("بريد ولي الامر"), QStringLiteral("البريد الالكتروني"),
                    QStringLiteral("guardian email"), QStringLiteral("guardian e mail"),
                    QStringLiteral("email"), QStringLiteral("e mail")},
    };
    return headers;
}

const QStringList& identityHeaders() {
    static const QStringList headers = {QStringLiteral("رقم الهويه"),   QStringLiteral("الهويه"),
                                        QStringLiteral("السجل المدني"), QStringLiteral("رقم السجل المدني"),
                                        QStringLiteral("national id"),  QStringLiteral("id")};
    return headers;
}

using Columns = std::array<int, kFieldCount>; // -1: not in the file

// Tries one row as the header row. Empty means "not the header", which lets readRoster go on to
// the next row; otherwise each field holds its cell index or -1.
std::optional<Columns> columnsOf(const QStringList& cells, const ColumnHeaders& chosen) {
    Columns columns;
    columns.fill(-1);
    QStringList keys;
    for (const QString& cell : cells)
        keys.append(headerKey(cell));
    for (int f = 0; f < kFieldCount; ++f) {
        const auto field = static_cast<RosterField>(f);
        // A chosen header replaces the usual ones for that field instead of adding to them. If the
        // chosen text is not in the row, the field stays -1 even when a usual header is there.
        const QStringList wanted =
            chosen.contains(field) ? QStringList{headerKey(chosen.value(field))} : usualHeaders()[f];
        // The leftmost matching cell wins; the order inside the list of usual headers gives no
        // priority.
        for (int c = 0; c < keys.size() && columns[f] < 0; ++c)
            if (wanted.contains(keys[c]))
                columns[f] = c;
    }
    const int number = static_cast<int>(RosterField::Number);
    // The identity columns are tried only when the number column was neither found nor named by
    // the user, so a mistyped choice is not silently answered with another column.
    for (int c = 0; c < keys.size() && columns[number] < 0 && !chosen.contains(RosterField::Number); ++c)
        if (identityHeaders().contains(keys[c]))
            columns[number] = c;
    if (columns[number] < 0 || (columns[static_cast<int>(RosterField::Name)] < 0 &&
                                columns[static_cast<int>(RosterField::First)] < 0))
        return std::nullopt;
    return columns;
}

// A full name's four parts: first, father, grandfather, and the rest as the
// family name. "عبد" and "أبو" belong to the word after them, "آل" to the
// family name after it.
std::array<QString, 4> splitName(const QString& fullName) {
    // For example "عبد الله محمد علي الحربي" has five words: the first two join into one part,
    // "محمد" and "علي" become the second and third, and "الحربي" is the family name.
    const QStringList words = fullName.simplified().split(u' ', Qt::SkipEmptyParts);
    QStringList parts;
    for (int i = 0; i < words.size(); ++i) {
        const QString key = comparable(words[i]);
        // The words are compared after comparable, so they are written here without hamza or
        // madda; the part itself keeps the spelling of the file.
        const bool joins = key == u"عبد" || key == u"ابو" || key == u"ال";
        // A joining word at the very end has nothing to join and becomes a part by itself. Once
        // three parts exist no joining is needed, because the rest is taken whole.
        if (joins && i + 1 < words.size() && parts.size() < 3) {
            parts.append(words[i] + u' ' + words[i + 1]);
            ++i;
        } else if (parts.size() < 3) {
            parts.append(words[i]);
        } else {
            // Everything left goes into the fourth part and the loop ends, so there are at most
            // four parts.
            parts.append(words.mid(i).join(u' '));
            break;
        }
    }
    std::array<QString, 4> out;
    // A short name fills the parts from the front: two words give the first and father parts and
    // leave the other two empty.
    for (int i = 0; i < parts.size() && i < 4; ++i)
        out[i] = parts[i];
    return out;
}

// Knows only 0 to 9, so Arabic digits have to go through data::asciiDigits first. An empty text is
// not a number.
bool allDigits(const QString& number) {
    for (const QChar c : number)
        if (c < u'0' || c > u'9')
            return false;
    return !number.isEmpty();
}

// A row between the two passes. number is the form used for comparing and storing, shownNumber the
// cell's text as the clerk will recognise it in a refusal.
struct ReadRow {
    int line = 0;
    QString number, shownNumber;
    std::array<QString, 4> name;
    QString grade, section, mobile, email;
};

} // namespace

Roster readRoster(RowSource& rows, const ColumnHeaders& headers) {
    Roster roster;
    std::optional<Columns> columns;
    int seen = 0;
    // Rows tried here are consumed: title rows above the header are dropped, and reading goes on
    // right below it. headerLine is overwritten with each try, so it ends on the row that matched.
    while (!columns && seen < kHeaderRows) {
        const auto row = rows.next();
        if (!row)
            break;
        ++seen;
        columns = columnsOf(row->cells, headers);
        roster.headerLine = row->line;
    }
    // Also reached when the source ends before the limit.
    if (!columns)
        throw RosterError(
            QStringLiteral("لم يوجد في أول %1 صفاً من الملف صف عناوين فيه عمود رقم الطالب (رقم الطالب أو "
                           "student number) وعمود اسم الطالب؛ سمِّ العمودين بالخيار --column "
                           "number=العنوان و--column name=العنوان.")
                .arg(kHeaderRows));

    // Rows may be shorter than the header row; a cell past the end, or a field without a column,
    // reads as empty and not as an error.
    auto cell = [&columns](const SourceRow& row, RosterField field) {
        const int c = (*columns)[static_cast<int>(field)];
        return c >= 0 && c < row.cells.size() ? row.cells[c].simplified() : QString();
    };
    std::vector<ReadRow> read;
    int digitNumbers = 0, numbers = 0;
    while (const auto row = rows.next()) {
        ReadRow r;
        r.line = row->line;
        r.shownNumber = cell(*row, RosterField::Number);
        // Blanks inside the number are dropped, so "12 345" and "12345" are one student and the
        // second of them is refused as a repeat.
        r.number = data::asciiDigits(r.shownNumber).remove(u' ');
        if (!r.number.isEmpty()) {
            ++numbers;
            digitNumbers += allDigits(r.number) ? 1 : 0;
        }
        // Separate name columns count only when there is a first name column; a father or family
        // column alone is ignored in favour of the full name.
        if ((*columns)[static_cast<int>(RosterField::First)] >= 0)
            r.name = {cell(*row, RosterField::First), cell(*row, RosterField::Father),
                      cell(*row, RosterField::Grandfather), cell(*row, RosterField::Family)};
        // Decided per row: a file with both kinds of columns still gets a name for a row whose
        // four separate cells are empty.
        if (r.name[0].isEmpty() && r.name[1].isEmpty() && r.name[2].isEmpty() && r.name[3].isEmpty())
            r.name = splitName(cell(*row, RosterField::Name));
        r.grade = cell(*row, RosterField::Grade);
        r.section = cell(*row, RosterField::Section);
        r.mobile = data::asciiDigits(cell(*row, RosterField::Mobile));
        r.email = cell(*row, RosterField::Email);
        read.push_back(std::move(r));
    }
    if (read.empty())
        throw RosterError(
            QStringLiteral("لا يوجد في الملف طلاب بعد صف العناوين (السطر %1).").arg(roster.headerLine));
    // The school's numbers are digits when most of them are.
    const bool digitsOnly = digitNumbers * 2 > numbers;

    QHash<QString, int> firstLineOf;
    // These four lists share the grade index g: a grade adds one entry to each of them, the keys
    // for comparing and the names for storing.
    QStringList gradeNames, gradeKeys;
    std::vector<QStringList> sectionNames, sectionKeys;
    // Grows together with roster.students, so entry i belongs to student i; indices are kept
    // because the codes are not known yet.
    std::vector<std::pair<int, int>> classOf; // per accepted student: grade index, section index
    for (const ReadRow& r : read) {
        // Built for every row before the checks, since the joined name is also what the NoName
        // check looks at. It is dropped when the row is accepted.
        RefusedRow refused{r.line, Refusal::NoNumber, r.shownNumber,
                           QStringList{r.name[0], r.name[1], r.name[2], r.name[3]}.join(u' ').simplified()};
        // The first check that fails gives the only reason reported, so a row with several faults
        // shows the next one after the clerk corrects the first.
        if (r.number.isEmpty())
            refused.reason = Refusal::NoNumber;
        else if (digitsOnly && !allDigits(r.number))
            refused.reason = Refusal::LettersInNumber;
        else if (refused.name.isEmpty())
            refused.reason = Refusal::NoName;
        else if (r.grade.isEmpty())
            refused.reason = Refusal::NoGrade;
        else if (r.section.isEmpty())
            refused.reason = Refusal::NoSection;
        else if (firstLineOf.contains(r.number)) {
            refused.reason = Refusal::NumberTwice;
            refused.firstLine = firstLineOf.value(r.number);
        } else {
            firstLineOf.insert(r.number, r.line);
            // All spellings of a known grade share its index as the key and are stored under the
            // one known name. An unknown grade is keyed by its comparable text and keeps the
            // spelling met first.
            const int known = knownGradeIndex(r.grade);
            const QString gradeKey = known >= 0 ? QString::number(known) : comparable(r.grade);
            qsizetype g = gradeKeys.indexOf(gradeKey);
            if (g < 0) {
                g = gradeKeys.size();
                gradeKeys.append(gradeKey);
                gradeNames.append(known >= 0 ? knownGradeNames()[known] : r.grade);
                sectionNames.emplace_back();
                sectionKeys.emplace_back();
            }
            // Looked up within its grade only, so the same section name in two grades makes two
            // sections.
            const QString sectionKey = comparable(r.section);
            qsizetype s = sectionKeys[g].indexOf(sectionKey);
            if (s < 0) {
                s = sectionKeys[g].size();
                sectionKeys[g].append(sectionKey);
                sectionNames[g].append(r.section);
            }
            classOf.emplace_back(static_cast<int>(g), static_cast<int>(s));
            RosterStudent student;
            student.line = r.line;
            student.number = r.number;
            student.name1 = r.name[0];
            student.name2 = r.name[1];
            student.name3 = r.name[2];
            student.name4 = r.name[3];
            student.mobile = r.mobile;
            student.email = r.email;
            roster.students.push_back(std::move(student));
            // Skips the push into refused below; each row ends up in exactly one of the two lists.
            continue;
        }
        roster.refused.push_back(std::move(refused));
    }

    // Codes: grades in school order, sections in natural order within each.
    std::vector<int> gradeCode(gradeNames.size());
    std::vector<std::vector<int>> sectionCode(gradeNames.size());
    // The order lists indices into gradeNames. With names {B, A} and order {1, 0}, k = 0 gives A
    // code 1 and k = 1 gives B code 2, and roster.grades comes out sorted by code.
    const std::vector<int> gradeOrder = gradeCodeOrder(gradeNames);
    for (size_t k = 0; k < gradeOrder.size(); ++k) {
        const int g = gradeOrder[k];
        gradeCode[g] = static_cast<int>(k) + 1;
        roster.grades.push_back({gradeCode[g], gradeNames[g]});
        sectionCode[g].resize(sectionNames[g].size());
        // Section codes start again at 1 in every grade, so a section is identified only by its
        // grade code and its own code together.
        const std::vector<int> sectionOrder = sectionCodeOrder(sectionNames[g]);
        for (size_t j = 0; j < sectionOrder.size(); ++j) {
            const int s = sectionOrder[j];
            sectionCode[g][s] = static_cast<int>(j) + 1;
            roster.sections.push_back({gradeCode[g], sectionCode[g][s], sectionNames[g][s]});
        }
    }
    // Replaces the remembered indices with codes and the stored names, so a student shows the
    // unified spelling of the grade and not the cell's own.
    for (size_t i = 0; i < roster.students.size(); ++i) {
        const auto [g, s] = classOf[i];
        RosterStudent& student = roster.students[i];
        student.gradeCode = gradeCode[g];
        student.sectionCode = sectionCode[g][s];
        student.grade = gradeNames[g];
        student.section = sectionNames[g][s];
    }
    return roster;
}

// The counts, the grades and the refused rows cover the whole roster; only the students are cut. A
// firstStudents of zero or less gives an empty list.
RosterPreview previewOf(const Roster& roster, int firstStudents) {
    RosterPreview preview;
    preview.students = static_cast<int>(roster.students.size());
    preview.grades = static_cast<int>(roster.grades.size());
    preview.sections = static_cast<int>(roster.sections.size());
    preview.gradeList = roster.grades;
    for (int i = 0; i < firstStudents && i < preview.students; ++i)
        preview.firstStudents.push_back(roster.students[i]);
    preview.refused = roster.refused;
    return preview;
}

QString previewText(const RosterPreview& preview) {
    QStringList lines;
    lines << QStringLiteral("الطلاب: %1، الصفوف: %2، الفصول: %3")
                 .arg(preview.students)
                 .arg(preview.grades)
                 .arg(preview.sections);
    for (const RosterGrade& grade : preview.gradeList)
        lines << QStringLiteral("  الصف %1: ").arg(grade.code) + grade.name;
    lines << QStringLiteral(
        "أول الطلاب كما سيُحفظون (الرقم | الاسم الأول | الأب | الجد | العائلة | الصف | الفصل):");
    // Empty name parts keep their place between the bars, so the clerk can see a father's name
    // that landed in the wrong part.
    for (const RosterStudent& s : preview.firstStudents)
        lines << QStringLiteral("  ") + QStringList{s.number,
                                                    s.name1,
                                                    s.name2,
                                                    s.name3,
                                                    s.name4,
                                                    s.grade + QStringLiteral(" (%1)").arg(s.gradeCode),
                                                    s.section + QStringLiteral(" (%1)").arg(s.sectionCode)}
                                            .join(QStringLiteral(" | "));
    if (!preview.refused.empty()) {
        lines << QStringLiteral("صفوف مرفوضة: %1").arg(preview.refused.size());
        for (const RefusedRow& r : preview.refused)
            lines << QStringLiteral("  السطر %1: ").arg(r.line) + r.reasonText() +
                         (r.name.isEmpty() ? QString() : QStringLiteral(" — ") + r.name);
    }
    return lines.join(u'\n') + u'\n';
}

} // namespace tardel::school_setup
