#include "export_command.h"

#include "data/database.h"
#include "data/school_files.h"
#include "data/sql_texts.h"
#include "main_screen/late_list_sheet.h"
#include "main_screen/rules.h"
#include "output/write_sheet.h"
#include "report/student_record_sheet.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace tardel::app {

namespace {

const QCommandLineOption kDate(QStringLiteral("date"), QStringLiteral("export late-list: the Hijri date, year/month/day."),
                               QStringLiteral("Y/M/D"));
const QCommandLineOption kSchool(QStringLiteral("school"),
                                 QStringLiteral("export: the school's code (default: the raRUVI.mdb school)."),
                                 QStringLiteral("CODE"));
const QCommandLineOption kGrade(QStringLiteral("grade"), QStringLiteral("export late-list: one grade's code."),
                                QStringLiteral("G"));
const QCommandLineOption kSection(QStringLiteral("section"), QStringLiteral("export late-list: one section's code."),
                                  QStringLiteral("S"));
const QCommandLineOption kNumber(QStringLiteral("number"), QStringLiteral("export student: the student's number."),
                                 QStringLiteral("N"));
const QCommandLineOption kTerm(QStringLiteral("term"), QStringLiteral("export student: 1 or 2 (default: both terms)."),
                               QStringLiteral("T"));
const QCommandLineOption kFormat(QStringLiteral("format"), QStringLiteral("export: pdf, xlsx or csv."),
                                 QStringLiteral("FORMAT"));
const QCommandLineOption kOut(QStringLiteral("out"), QStringLiteral("export: the file to write."), QStringLiteral("FILE"));

void say(const QString& text) { std::fputs((text + u'\n').toUtf8().constData(), stderr); }

struct School {
    QString path;
    QString name;
};

School schoolFor(const QString& dataDir, const QString& code) {
    const QString shared = data::sharedDbPath(dataDir);
    School school;
    if (code.isEmpty()) {
        school.path = data::defaultSchoolDbPath(dataDir);
        return school;
    }
    school.path = data::schoolDbPath(dataDir, code);
    auto db = data::Database::open(shared);
    for (data::Recordset rs = db->openTable(QStringLiteral("MAR1")); !rs.eof(); rs.moveNext()) {
        if (data::readText(rs, QStringLiteral("code")).value_or(QString()) == code) {
            school.name = data::readText(rs, QStringLiteral("mar1")).value_or(QString());
            break;
        }
    }
    return school;
}

QString studentName(data::Database& db, const QString& number) {
    data::Recordset rs = db.openDynaset(data::studentQuery(number));
    if (rs.eof())
        return {};
    return main_screen::fullName(rs.field(QStringLiteral("name1")), rs.field(QStringLiteral("name2")),
                                 rs.field(QStringLiteral("name3")), rs.field(QStringLiteral("name4")));
}

} // namespace

void addExportOptions(QCommandLineParser& parser) {
    parser.addOptions({kDate, kSchool, kGrade, kSection, kNumber, kTerm, kFormat, kOut});
}

int runExport(const QCommandLineParser& parser, const QString& dataDir, const QDate& today) {
    const QStringList positional = parser.positionalArguments();
    const QString what = positional.value(1);
    const auto format = output::formatNamed(parser.value(kFormat));
    const QString out = parser.value(kOut);
    if (what != u"late-list" && what != u"student") {
        say(QStringLiteral("استعمل: tardel export late-list|student ... (انظر tardel --help)"));
        return 2;
    }
    if (!format) {
        say(QStringLiteral("صيغة الملف (--format) يجب أن تكون pdf أو xlsx أو csv."));
        return 2;
    }
    if (out.isEmpty()) {
        say(QStringLiteral("اذكر الملف المطلوب كتابته (--out)."));
        return 2;
    }
    // The arguments are checked before any file is opened.
    main_screen::LateListRequest request;
    const QString number = parser.value(kNumber);
    int term = 0;
    if (what == u"late-list") {
        const QStringList parts = parser.value(kDate).split(u'/');
        if (parts.size() != 3) {
            say(QStringLiteral("التاريخ (--date) يُكتب سنة/شهر/يوم، مثل 1448/7/7."));
            return 2;
        }
        request.year = parts[0].trimmed();
        request.month = parts[1].trimmed();
        request.day = parts[2].trimmed();
        if (const auto error = main_screen::recordingDateError(request.day, request.month, request.year)) {
            say(*error);
            return 2;
        }
        if (parser.isSet(kSection) && !parser.isSet(kGrade)) {
            say(QStringLiteral("الفصل (--section) يُذكر مع الصف (--grade)."));
            return 2;
        }
        request.scope = !parser.isSet(kGrade)    ? data::RosterScope::WholeSchool
                        : !parser.isSet(kSection) ? data::RosterScope::WholeGrade
                                                  : data::RosterScope::OneSection;
        request.gradeCode = parser.value(kGrade);
        request.sectionCode = parser.value(kSection);
    } else {
        if (number.isEmpty()) {
            say(QStringLiteral("اذكر رقم الطالب (--number)."));
            return 2;
        }
        if (parser.isSet(kTerm)) {
            term = parser.value(kTerm) == u"1" ? 1 : parser.value(kTerm) == u"2" ? 2 : -1;
            if (term < 0) {
                say(QStringLiteral("الفصل الدراسي (--term) يجب أن يكون 1 أو 2."));
                return 2;
            }
        }
    }
    try {
        if (!QFile::exists(data::sharedDbPath(dataDir))) {
            say(QStringLiteral("هذا الملف غير موجود ") + data::displayPath(data::sharedDbPath(dataDir)));
            return 1;
        }
        const School school = schoolFor(dataDir, parser.value(kSchool));
        auto db = data::Database::open(school.path);
        output::Sheet sheet;
        if (what == u"late-list") {
            request.schoolName = school.name;
            sheet = main_screen::lateListSheet(*db, request);
        } else {
            const QString name = studentName(*db, number);
            if (name.isEmpty()) {
                say(QStringLiteral("لا يوجد طالب بالرقم %1 في ملف المدرسة.").arg(number));
                return 1;
            }
            sheet = report::studentRecordSheet(*db, school.name, name, number, term);
        }
        output::writeSheet(sheet, out, *format, output::stampFor(today));
    } catch (const data::DbError& e) {
        say(e.message());
        return 1;
    } catch (const output::OutputError& e) {
        say(e.message());
        return 1;
    }
    return 0;
}

} // namespace tardel::app
