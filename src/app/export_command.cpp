#include "export_command.h"

#include "cards/student_cards.h"
#include "change_log/change_sheet.h"
#include "charts/lateness_charts.h"
#include "data/database.h"
#include "data/numeric_text.h"
#include "data/school_files.h"
#include "data/sql_texts.h"
#include "lateness/row_history.h"
#include "lateness/schools.h"
#include "lateness/students.h"
#include "main_screen/late_list_sheet.h"
#include "main_screen/rules.h"
#include "output/atomic_file.h"
#include "output/write_sheet.h"
#include "platform/settings.h"
#include "report/student_record_sheet.h"
#include "summary/summary_sheet.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <variant>

namespace tardel::app {

namespace {

const QCommandLineOption kDate(QStringLiteral("date"),
                               QStringLiteral("export late-list: the Hijri date, year/month/day."),
                               QStringLiteral("Y/M/D"));
const QCommandLineOption
    kSchool(QStringLiteral("school"),
            QStringLiteral("The school's code: export (default: the raRUVI.mdb school); --gate, school weeks "
                           "and school roster (default: the first school)."),
            QStringLiteral("CODE"));
const QCommandLineOption kGrade(QStringLiteral("grade"),
                                QStringLiteral("export late-list: one grade's code."), QStringLiteral("G"));
const QCommandLineOption kSection(QStringLiteral("section"),
                                  QStringLiteral("export late-list: one section's code."),
                                  QStringLiteral("S"));
const QCommandLineOption kNumber(QStringLiteral("number"),
                                 QStringLiteral("export student: the student's number."),
                                 QStringLiteral("N"));
const QCommandLineOption kTerm(
    QStringLiteral("term"),
    QStringLiteral("export student: 1 or 2 (default: both terms); summary, notices, charts: 1, 2 or both."),
    QStringLiteral("T"));
const QCommandLineOption
    kFrom(QStringLiteral("from"),
          QStringLiteral("export summary, notices, charts, changes: first Hijri day, Y/M/D."),
          QStringLiteral("Y/M/D"));
const QCommandLineOption
    kTo(QStringLiteral("to"),
        QStringLiteral("export summary, notices, charts, changes: last Hijri day, Y/M/D."),
        QStringLiteral("Y/M/D"));
const QCommandLineOption
    kLevel(QStringLiteral("level"),
           QStringLiteral("export notices: the students at or above this level (1, 2 or 3)."),
           QStringLiteral("K"));
const QCommandLineOption kClerk(QStringLiteral("clerk"),
                                QStringLiteral("export changes: one clerk's writes (name, login or user)."),
                                QStringLiteral("NAME"));
const QCommandLineOption kFormat(QStringLiteral("format"), QStringLiteral("export: pdf, xlsx or csv."),
                                 QStringLiteral("FORMAT"));
const QCommandLineOption kOut(QStringLiteral("out"), QStringLiteral("export: the file to write."),
                              QStringLiteral("FILE"));

void say(const QString& text) {
    std::fputs((text + u'\n').toUtf8().constData(), stderr);
}

// A whole number as an option holds it: digits only (the Arabic-Indic
// digits ٠–٩ and ۰–۹ read as 0–9, as the windows read them), in plain ASCII;
// nothing for anything else ("1e999", "1 or 1=1", "-1", "").
std::optional<QString> wholeNumber(const QString& text) {
    const QString plain = data::asciiDigits(text).trimmed();
    if (plain.isEmpty() || plain.size() > 9)
        return std::nullopt;
    for (const QChar c : plain)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return plain;
}

// A Hijri date as an option holds it: three whole numbers joined by "/",
// in plain ASCII, or nothing.
std::optional<QStringList> dateParts(const QString& text) {
    QStringList parts = text.split(u'/');
    if (parts.size() != 3)
        return std::nullopt;
    for (QString& part : parts) {
        const auto number = wholeNumber(part);
        if (!number)
            return std::nullopt;
        part = *number;
    }
    return parts;
}

QString notWholeMessage(const QString& what, const QString& option, const QString& value) {
    return QStringLiteral("%1 (%2) يجب أن يكون رقماً صحيحاً، وليس «%3».").arg(what, option, value);
}

using School = lateness::SchoolFile;

// Whether the school's st_sofoof has the grade (and st_fosool its section)
// of the selection; the message when not.
std::optional<QString> unknownSelectionMessage(data::Database& db, const lateness::Selection& selection) {
    if (selection.scope == data::RosterScope::WholeSchool)
        return std::nullopt;
    const QString grade = lateness::codeKey(selection.gradeCode);
    bool gradeFound = false;
    for (data::Recordset rs = db.openDynaset({QStringLiteral("st_sofoof"), {}}); !rs.eof() && !gradeFound;
         rs.moveNext())
        gradeFound = lateness::codeKey(data::readText(rs, "alsaf").value_or(QString())) == grade;
    if (!gradeFound)
        return QStringLiteral("لا يوجد صف بالرمز %1 (--grade) في ملف المدرسة.").arg(selection.gradeCode);
    if (selection.scope == data::RosterScope::WholeGrade)
        return std::nullopt;
    const QString section = lateness::codeKey(selection.sectionCode);
    for (data::Recordset rs = db.openDynaset({QStringLiteral("st_fosool"), {}}); !rs.eof(); rs.moveNext()) {
        if (lateness::codeKey(data::readText(rs, "alsaf").value_or(QString())) == grade &&
            lateness::codeKey(data::readText(rs, "mosalsalf").value_or(QString())) == section)
            return std::nullopt;
    }
    return QStringLiteral("لا يوجد فصل بالرمز %1 (--section) في الصف %2 في ملف المدرسة.")
        .arg(selection.sectionCode, selection.gradeCode);
}

QString studentName(data::Database& db, const QString& number) {
    data::Recordset rs = db.openDynaset(data::studentQuery(number));
    if (rs.eof())
        return {};
    return lateness::fullName(rs.field(QStringLiteral("name1")), rs.field(QStringLiteral("name2")),
                              rs.field(QStringLiteral("name3")), rs.field(QStringLiteral("name4")));
}

// Opens the school the options name and runs write with it; the status of
// the export: what write returns, or 1 after saying what went wrong with the
// files.
int withSchool(const QCommandLineParser& parser, const QString& dataDir,
               const std::function<int(const School&, data::Database&)>& write) {
    // Nothing is read before the file to write is known to be one that may
    // be written over.
    if (const auto refused = output::refusedTargetMessage(parser.value(kOut), dataDir)) {
        say(*refused);
        return 1;
    }
    try {
        if (!data::databaseExists(data::sharedDbPath(dataDir))) {
            say(QStringLiteral("هذا الملف غير موجود ") + data::displayPath(data::sharedDbPath(dataDir)));
            return 1;
        }
        const auto school =
            lateness::findSchool(dataDir, parser.value(kSchool), lateness::WithoutCode::DefaultFile);
        if (!school) {
            say(QStringLiteral("لا توجد مدرسة بالرمز %1 (--school) في %2.")
                    .arg(parser.value(kSchool), data::displayPath(data::sharedDbPath(dataDir))));
            return 1;
        }
        auto db = data::Database::open(school->path);
        return write(*school, *db);
    } catch (const data::DbError& e) {
        say(e.message());
        return 1;
    } catch (const output::OutputError& e) {
        say(e.message());
        return 1;
    }
}

// The selection from --grade and --section, or the message.
std::variant<lateness::Selection, QString> selectionOf(const QCommandLineParser& parser) {
    if (parser.isSet(kSection) && !parser.isSet(kGrade))
        return QStringLiteral("الفصل (--section) يُذكر مع الصف (--grade).");
    lateness::Selection selection;
    selection.scope = !parser.isSet(kGrade)     ? data::RosterScope::WholeSchool
                      : !parser.isSet(kSection) ? data::RosterScope::WholeGrade
                                                : data::RosterScope::OneSection;
    if (parser.isSet(kGrade)) {
        const auto grade = wholeNumber(parser.value(kGrade));
        if (!grade)
            return notWholeMessage(QStringLiteral("رمز الصف"), QStringLiteral("--grade"),
                                   parser.value(kGrade));
        selection.gradeCode = *grade;
    }
    if (parser.isSet(kSection)) {
        const auto section = wholeNumber(parser.value(kSection));
        if (!section)
            return notWholeMessage(QStringLiteral("رمز الفصل"), QStringLiteral("--section"),
                                   parser.value(kSection));
        selection.sectionCode = *section;
    }
    return selection;
}

// The period from --term or --from and --to, or the message.
std::variant<lateness::Period, QString> periodOf(const QCommandLineParser& parser) {
    const bool range = parser.isSet(kFrom) || parser.isSet(kTo);
    if (range == parser.isSet(kTerm))
        return QStringLiteral("اذكر الفترة: --term 1|2|both أو --from سنة/شهر/يوم --to سنة/شهر/يوم.");
    if (range) {
        const auto from = dateParts(parser.value(kFrom));
        const auto to = dateParts(parser.value(kTo));
        if (!from || !to)
            return QStringLiteral("التاريخ (%1) يُكتب سنة/شهر/يوم بأرقام صحيحة، مثل 1448/6/1، وليس «%2».")
                .arg(!from ? QStringLiteral("--from") : QStringLiteral("--to"),
                     !from ? parser.value(kFrom) : parser.value(kTo));
        auto period = lateness::dateRangePeriod(from->join(u'/'), to->join(u'/'));
        if (const QString* error = std::get_if<QString>(&period))
            return *error;
        return std::get<lateness::Period>(period);
    }
    const QString term = wholeNumber(parser.value(kTerm)).value_or(parser.value(kTerm).trimmed());
    if (term == u"1" || term == u"2" || term == u"both")
        return lateness::Period::ofTerm(term == u"both" ? 0 : term.toInt());
    return QStringLiteral("الفصل الدراسي (--term) يجب أن يكون 1 أو 2 أو both.");
}

} // namespace

void addExportOptions(QCommandLineParser& parser) {
    parser.addOptions(
        {kDate, kSchool, kGrade, kSection, kNumber, kTerm, kFrom, kTo, kLevel, kClerk, kFormat, kOut});
}

int runSummaryExport(const QCommandLineParser& parser, const QString& dataDir, const QDate& today) {
    const bool notices = parser.positionalArguments().value(1) == u"notices";
    const QString out = parser.value(kOut);
    // Letters are pages: PDF only, also when --format is left out.
    const auto format = notices && !parser.isSet(kFormat) ? std::optional(output::Format::Pdf)
                                                          : output::formatNamed(parser.value(kFormat));
    if (!format || (notices && *format != output::Format::Pdf)) {
        say(notices ? QStringLiteral("الإشعارات تُكتب في ملف PDF فقط (--format pdf).")
                    : QStringLiteral("صيغة الملف (--format) يجب أن تكون pdf أو xlsx أو csv."));
        return 2;
    }
    if (out.isEmpty()) {
        say(QStringLiteral("اذكر الملف المطلوب كتابته (--out)."));
        return 2;
    }
    const auto selection = selectionOf(parser);
    if (const QString* error = std::get_if<QString>(&selection)) {
        say(*error);
        return 2;
    }
    const auto period = periodOf(parser);
    if (const QString* error = std::get_if<QString>(&period)) {
        say(*error);
        return 2;
    }
    int level = 0;
    if (notices) {
        const QString text = wholeNumber(parser.value(kLevel)).value_or(QString());
        level = text == u"1" ? 1 : text == u"2" ? 2 : text == u"3" ? 3 : 0;
        if (level == 0) {
            say(QStringLiteral("المستوى (--level) يجب أن يكون 1 أو 2 أو 3."));
            return 2;
        }
    }
    const lateness::LevelSettings levels =
        lateness::readLevelSettings(platform::defaultSettingsFile()).settings;
    return withSchool(parser, dataDir, [&](const School& school, data::Database& db) {
        if (const auto unknown = unknownSelectionMessage(db, std::get<lateness::Selection>(selection))) {
            say(*unknown);
            return 1;
        }
        const lateness::SchoolStudents students =
            lateness::readStudents(db, std::get<lateness::Selection>(selection));
        const summary::SummaryTitle title{school.name, students.selectionText,
                                          std::get<lateness::Period>(period)};
        const auto rows = lateness::summarize(db, students.students, title.period, levels);
        if (!notices) {
            output::writeSheet(summary::summarySheet(title, rows, levels), out, *format,
                               output::stampFor(today));
            return 0;
        }
        const auto chosen = summary::studentsAtLevel(rows, level);
        if (chosen.empty()) {
            say(QStringLiteral("لا يوجد طلاب بلغوا المستوى %1 في هذه الفترة؛ لم يُكتب ملف.").arg(level));
            return 1;
        }
        // The connection stays withSchool's; the letters only borrow it.
        const std::shared_ptr<data::Database> borrowed(std::shared_ptr<data::Database>{}, &db);
        output::writePdf(summary::noticeRun(borrowed, title, chosen, levels, today), out,
                         output::stampFor(today));
        return 0;
    });
}

// "export charts": the charts' pages of the selection and period, as the
// summary window's charts print them.
int runChartsExport(const QCommandLineParser& parser, const QString& dataDir, const QDate& today) {
    if (parser.isSet(kFormat) && output::formatNamed(parser.value(kFormat)) != output::Format::Pdf) {
        say(QStringLiteral("الرسوم تُكتب في ملف PDF فقط (--format pdf)."));
        return 2;
    }
    const QString out = parser.value(kOut);
    if (out.isEmpty()) {
        say(QStringLiteral("اذكر الملف المطلوب كتابته (--out)."));
        return 2;
    }
    const auto selection = selectionOf(parser);
    if (const QString* error = std::get_if<QString>(&selection)) {
        say(*error);
        return 2;
    }
    const auto period = periodOf(parser);
    if (const QString* error = std::get_if<QString>(&period)) {
        say(*error);
        return 2;
    }
    const lateness::LevelSettings levels =
        lateness::readLevelSettings(platform::defaultSettingsFile()).settings;
    return withSchool(parser, dataDir, [&](const School& school, data::Database& db) {
        if (const auto unknown = unknownSelectionMessage(db, std::get<lateness::Selection>(selection))) {
            say(*unknown);
            return 1;
        }
        const lateness::SchoolStudents students =
            lateness::readStudents(db, std::get<lateness::Selection>(selection));
        const charts::ChartsHeading heading{school.name, students.selectionText,
                                            std::get<lateness::Period>(period)};
        lateness::ChartTally tally;
        const auto rows = lateness::summarize(db, students.students, heading.period, levels,
                                              lateness::WithRows::No, &tally);
        charts::writeChartsPdf(tally.figures(rows), levels, heading, out, output::stampFor(today));
        return 0;
    });
}

// "export cards": the selection's student cards, a PDF only.
int runCardsExport(const QCommandLineParser& parser, const QString& dataDir) {
    if (parser.isSet(kFormat) && output::formatNamed(parser.value(kFormat)) != output::Format::Pdf) {
        say(QStringLiteral("البطاقات تُكتب في ملف PDF فقط (--format pdf)."));
        return 2;
    }
    const QString out = parser.value(kOut);
    if (out.isEmpty()) {
        say(QStringLiteral("اذكر الملف المطلوب كتابته (--out)."));
        return 2;
    }
    const auto selection = selectionOf(parser);
    if (const QString* error = std::get_if<QString>(&selection)) {
        say(*error);
        return 2;
    }
    return withSchool(parser, dataDir, [&](const School& school, data::Database& db) {
        if (const auto unknown = unknownSelectionMessage(db, std::get<lateness::Selection>(selection))) {
            say(*unknown);
            return 1;
        }
        const auto students = lateness::readStudents(db, std::get<lateness::Selection>(selection)).students;
        if (students.empty()) {
            say(QStringLiteral("لا يوجد طلاب في هذا الاختيار؛ لم يُكتب ملف."));
            return 1;
        }
        cards::writeCardsPdf(out, school.name, students);
        return 0;
    });
}

// "export changes": who recorded, corrected and deleted rows in a period,
// as the window "سجل التعديلات" lists them.
int runChangesExport(const QCommandLineParser& parser, const QString& dataDir, const QDate& today) {
    const auto format = output::formatNamed(parser.value(kFormat));
    if (!format) {
        say(QStringLiteral("صيغة الملف (--format) يجب أن تكون pdf أو xlsx أو csv."));
        return 2;
    }
    const QString out = parser.value(kOut);
    if (out.isEmpty()) {
        say(QStringLiteral("اذكر الملف المطلوب كتابته (--out)."));
        return 2;
    }
    if (!parser.isSet(kFrom) || !parser.isSet(kTo)) {
        say(QStringLiteral("اذكر الفترة: --from سنة/شهر/يوم --to سنة/شهر/يوم."));
        return 2;
    }
    const auto from = dateParts(parser.value(kFrom));
    const auto to = dateParts(parser.value(kTo));
    if (!from || !to) {
        say(QStringLiteral("التاريخ (%1) يُكتب سنة/شهر/يوم بأرقام صحيحة، مثل 1448/6/1، وليس «%2».")
                .arg(!from ? QStringLiteral("--from") : QStringLiteral("--to"),
                     !from ? parser.value(kFrom) : parser.value(kTo)));
        return 2;
    }
    const auto period = lateness::dateRangePeriod(from->join(u'/'), to->join(u'/'));
    if (const QString* error = std::get_if<QString>(&period)) {
        say(*error);
        return 2;
    }
    const QString clerk = parser.value(kClerk).simplified();
    if (parser.isSet(kClerk) && clerk.isEmpty()) {
        say(QStringLiteral("اذكر اسم الموظف (--clerk) أو اترك الخيار."));
        return 2;
    }
    const lateness::Period& days = std::get<lateness::Period>(period);
    return withSchool(parser, dataDir, [&](const School& school, data::Database&) {
        const lateness::ChangeReport report =
            lateness::changesAt(school.path, {days.from.year, days.from.month, days.from.day},
                                {days.to.year, days.to.month, days.to.day}, clerk);
        if (!report.keeping.kept()) {
            say(lateness::kNoRecordSentence + QStringLiteral(" لم يُكتب ملف."));
            return 1;
        }
        output::writeSheet(change_log::changesSheet(school.name, report), out, *format,
                           output::stampFor(today));
        return 0;
    });
}

int runExport(const QCommandLineParser& parser, const QString& dataDir, const QDate& today) {
    const QStringList positional = parser.positionalArguments();
    const QString what = positional.value(1);
    const auto format = output::formatNamed(parser.value(kFormat));
    const QString out = parser.value(kOut);
    if (what != u"late-list" && what != u"student" && what != u"summary" && what != u"notices" &&
        what != u"charts" && what != u"cards" && what != u"changes") {
        say(QStringLiteral("استعمل: tardel export late-list|student|summary|notices|charts|cards|changes ... "
                           "(انظر tardel --help)"));
        return 2;
    }
    if (what == u"changes")
        return runChangesExport(parser, dataDir, today);
    if (what == u"charts")
        return runChartsExport(parser, dataDir, today);
    if (what == u"cards")
        return runCardsExport(parser, dataDir);
    if (what == u"summary" || what == u"notices")
        return runSummaryExport(parser, dataDir, today);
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
    lateness::Selection selection;
    QString number;
    int term = 0;
    if (what == u"late-list") {
        const auto parts = dateParts(parser.value(kDate));
        if (!parts) {
            say(QStringLiteral("التاريخ (--date) يُكتب سنة/شهر/يوم بأرقام صحيحة، مثل 1448/7/7، وليس «%1».")
                    .arg(parser.value(kDate)));
            return 2;
        }
        request.year = (*parts)[0];
        request.month = (*parts)[1];
        request.day = (*parts)[2];
        if (const auto error = main_screen::recordingDateError(request.day, request.month, request.year)) {
            say(*error);
            return 2;
        }
        const auto chosen = selectionOf(parser);
        if (const QString* error = std::get_if<QString>(&chosen)) {
            say(*error);
            return 2;
        }
        selection = std::get<lateness::Selection>(chosen);
        request.scope = selection.scope;
        request.gradeCode = selection.gradeCode;
        request.sectionCode = selection.sectionCode;
    } else {
        if (!parser.isSet(kNumber) || parser.value(kNumber).isEmpty()) {
            say(QStringLiteral("اذكر رقم الطالب (--number)."));
            return 2;
        }
        // A student number is text (it is bound as a value, never part of
        // a statement): only its digits are made ASCII, as the windows do.
        number = data::asciiDigits(parser.value(kNumber)).trimmed();
        if (number.isEmpty()) {
            say(QStringLiteral("اذكر رقم الطالب (--number)."));
            return 2;
        }
        if (parser.isSet(kTerm)) {
            const QString text = wholeNumber(parser.value(kTerm)).value_or(QString());
            term = text == u"1" ? 1 : text == u"2" ? 2 : -1;
            if (term < 0) {
                say(QStringLiteral("الفصل الدراسي (--term) يجب أن يكون 1 أو 2."));
                return 2;
            }
        }
    }
    return withSchool(parser, dataDir, [&](const School& school, data::Database& db) {
        output::Sheet sheet;
        if (what == u"late-list") {
            if (const auto unknown = unknownSelectionMessage(db, selection)) {
                say(*unknown);
                return 1;
            }
            request.schoolName = school.name;
            sheet = main_screen::lateListSheet(db, request);
        } else {
            const QString name = studentName(db, number);
            if (name.isEmpty()) {
                say(QStringLiteral("لا يوجد طالب بالرقم %1 في ملف المدرسة.").arg(number));
                return 1;
            }
            sheet = report::studentRecordSheet(db, school.name, name, number, term);
        }
        output::writeSheet(sheet, out, *format, output::stampFor(today));
        return 0;
    });
}

} // namespace tardel::app

namespace tardel::app {

std::variant<lateness::Selection, QString> selectionOption(const QCommandLineParser& parser) {
    return selectionOf(parser);
}

std::variant<lateness::Period, QString> periodOption(const QCommandLineParser& parser) {
    return periodOf(parser);
}

std::optional<QString> unknownSelection(data::Database& db, const lateness::Selection& selection) {
    return unknownSelectionMessage(db, selection);
}

std::optional<QStringList> hijriDateOption(const QString& text) {
    return dateParts(text);
}

} // namespace tardel::app
