#include "export_command.h"

#include "documents/change_sheet.h"
#include "documents/late_list_sheet.h"
#include "documents/student_cards.h"
#include "documents/student_record_sheet.h"
#include "documents/summary_sheet.h"
#include "lateness/day_rules.h"
#include "lateness/numbers.h"
#include "lateness/row_history.h"
#include "lateness/school_session.h"
#include "lateness/schools.h"
#include "lateness/students.h"
#include "output/atomic_file.h"
#include "output/write_sheet.h"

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
    const QString plain = lateness::asciiDigits(text).trimmed();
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
std::optional<QString> unknownSelectionMessage(const lateness::SchoolSession& db,
                                               const lateness::Selection& selection) {
    if (selection.scope == lateness::RosterScope::WholeSchool)
        return std::nullopt;
    const QString grade = lateness::codeKey(selection.gradeCode);
    bool gradeFound = false;
    for (const lateness::Choice& g : db.grades(lateness::Nulls::Empty))
        gradeFound = gradeFound || lateness::codeKey(g.code) == grade;
    if (!gradeFound)
        return QStringLiteral("لا يوجد صف بالرمز %1 (--grade) في ملف المدرسة.").arg(selection.gradeCode);
    if (selection.scope == lateness::RosterScope::WholeGrade)
        return std::nullopt;
    const QString section = lateness::codeKey(selection.sectionCode);
    for (const lateness::Choice& s : db.sections(lateness::Nulls::Empty)) {
        if (lateness::codeKey(s.gradeCode) == grade && lateness::codeKey(s.code) == section)
            return std::nullopt;
    }
    return QStringLiteral("لا يوجد فصل بالرمز %1 (--section) في الصف %2 في ملف المدرسة.")
        .arg(selection.sectionCode, selection.gradeCode);
}

QString studentName(const lateness::SchoolSession& db, const QString& number) {
    const auto student = db.student(number);
    return student ? student->name : QString();
}

} // namespace

int withNamedSchool(const QCommandLineParser& parser, const QString& location,
                    const std::function<int(const School&, const lateness::SchoolSession&)>& work) {
    try {
        if (const auto missing = lateness::schoolListMissing(location)) {
            say(*missing);
            return 1;
        }
        const auto school =
            lateness::findSchool(location, parser.value(kSchool), lateness::WithoutCode::DefaultFile);
        if (!school) {
            say(QStringLiteral("لا توجد مدرسة بالرمز %1 (--school) في %2.")
                    .arg(parser.value(kSchool), lateness::schoolListShown(location)));
            return 1;
        }
        const lateness::SchoolSession session(school->path, true);
        session.open();
        return work(*school, session);
    } catch (const lateness::SchoolError& e) {
        say(e.message());
        return 1;
    }
}

namespace {

// Opens the school the options name and runs write with it; the status of
// the export: what write returns, or 1 after saying what went wrong with the
// files.
int withSchool(const QCommandLineParser& parser, const QString& dataDir,
               const std::function<int(const School&, const lateness::SchoolSession&)>& write) {
    // Nothing is read before the file to write is known to be one that may
    // be written over.
    if (const auto refused = output::refusedTargetMessage(parser.value(kOut), dataDir)) {
        say(*refused);
        return 1;
    }
    try {
        return withNamedSchool(parser, dataDir, write);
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
    selection.scope = !parser.isSet(kGrade)     ? lateness::RosterScope::WholeSchool
                      : !parser.isSet(kSection) ? lateness::RosterScope::WholeGrade
                                                : lateness::RosterScope::OneSection;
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

// What a document of "tardel export" is handed once its options are checked
// and its school is open: the school and its file, the selection (found in
// the school) and the period, each as the document reads them, and the file
// to write in its format.
struct ChosenSchool {
    const lateness::SchoolFile& school;
    const lateness::SchoolSession& db;
    const lateness::Selection& selection; // the whole school when the document has none
    const lateness::Period& period;       // unset when the document has none
    const QString& out;
    output::Format format;
};

// Which formats a document is written in: pdf, xlsx or csv, or pages only
// (PDF, also when --format is left out).
enum class Formats { Any, PdfOnly };
// Which period a document reads: none, a term or a range of days, or a
// range of days only.
enum class PeriodOptions { None, TermOrRange, RangeOnly };

// One document of "tardel export": the options it reads besides --out,
// --format and --school, the checks of its own options, and its writing.
// Every document goes the same way (exportDocument): the format, the file,
// the document's first checks, the selection, the period, its last checks,
// then the school opened once and the selection looked up in it. A message
// before the school is opened ends with status 2, one after it with 1.
struct DocumentOfSelection {
    Formats formats = Formats::Any;
    QString pdfOnlyMessage = {}; // the message for another format, with Formats::PdfOnly
    bool selection = false;      // reads --grade and --section
    PeriodOptions period = PeriodOptions::None;
    // The document's own options: checked before the selection (the late
    // list's date, the student's number) and after the period (the
    // notices' level, the changes' clerk); a message stops the export.
    std::function<std::optional<QString>()> checkFirst = {}, checkLast = {};
    // Writes the document; returns the status of the export.
    std::function<int(const ChosenSchool&)> write;
};

// The period from --from and --to, or the message.
std::variant<lateness::Period, QString> rangeOf(const QCommandLineParser& parser) {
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

// The period the document reads: from --term or --from and --to, or from
// --from and --to only; or the message.
std::variant<lateness::Period, QString> periodOf(const QCommandLineParser& parser, PeriodOptions options) {
    if (options == PeriodOptions::RangeOnly) {
        if (!parser.isSet(kFrom) || !parser.isSet(kTo))
            return QStringLiteral("اذكر الفترة: --from سنة/شهر/يوم --to سنة/شهر/يوم.");
        return rangeOf(parser);
    }
    const bool range = parser.isSet(kFrom) || parser.isSet(kTo);
    if (range == parser.isSet(kTerm))
        return QStringLiteral("اذكر الفترة: --term 1|2|both أو --from سنة/شهر/يوم --to سنة/شهر/يوم.");
    if (range)
        return rangeOf(parser);
    const QString term = wholeNumber(parser.value(kTerm)).value_or(parser.value(kTerm).trimmed());
    if (term == u"1" || term == u"2" || term == u"both")
        return lateness::Period::ofTerm(term == u"both" ? 0 : term.toInt());
    return QStringLiteral("الفصل الدراسي (--term) يجب أن يكون 1 أو 2 أو both.");
}

// Checks the options of the document in one order for every document, opens
// the school once and hands the document what it asked for.
int exportDocument(const QCommandLineParser& parser, const QString& dataDir,
                   const DocumentOfSelection& document) {
    std::optional<output::Format> format;
    if (document.formats == Formats::PdfOnly) {
        format = parser.isSet(kFormat) ? output::formatNamed(parser.value(kFormat)) : output::Format::Pdf;
        if (format != output::Format::Pdf) {
            say(document.pdfOnlyMessage);
            return 2;
        }
    } else {
        format = output::formatNamed(parser.value(kFormat));
        if (!format) {
            say(QStringLiteral("صيغة الملف (--format) يجب أن تكون pdf أو xlsx أو csv."));
            return 2;
        }
    }
    const QString out = parser.value(kOut);
    if (out.isEmpty()) {
        say(QStringLiteral("اذكر الملف المطلوب كتابته (--out)."));
        return 2;
    }
    if (document.checkFirst) {
        if (const auto error = document.checkFirst()) {
            say(*error);
            return 2;
        }
    }
    lateness::Selection selection;
    if (document.selection) {
        const auto chosen = selectionOf(parser);
        if (const QString* error = std::get_if<QString>(&chosen)) {
            say(*error);
            return 2;
        }
        selection = std::get<lateness::Selection>(chosen);
    }
    lateness::Period period;
    if (document.period != PeriodOptions::None) {
        const auto chosen = periodOf(parser, document.period);
        if (const QString* error = std::get_if<QString>(&chosen)) {
            say(*error);
            return 2;
        }
        period = std::get<lateness::Period>(chosen);
    }
    if (document.checkLast) {
        if (const auto error = document.checkLast()) {
            say(*error);
            return 2;
        }
    }
    return withSchool(parser, dataDir, [&](const School& school, const lateness::SchoolSession& db) {
        if (document.selection) {
            if (const auto unknown = unknownSelectionMessage(db, selection)) {
                say(*unknown);
                return 1;
            }
        }
        return document.write({school, db, selection, period, out, *format});
    });
}

// The students of the chosen selection, as the summary, the charts and the
// cards list them.
lateness::SchoolStudents studentsOf(const ChosenSchool& chosen) {
    return chosen.db.students(chosen.selection);
}

// "export late-list": the day's late list of the selection.
int exportLateList(const QCommandLineParser& parser, const QString& dataDir, const QDate& today) {
    documents::LateListRequest request;
    DocumentOfSelection document;
    document.selection = true;
    document.checkFirst = [&]() -> std::optional<QString> {
        const auto parts = dateParts(parser.value(kDate));
        if (!parts)
            return QStringLiteral("التاريخ (--date) يُكتب سنة/شهر/يوم بأرقام صحيحة، مثل 1448/7/7، وليس «%1».")
                .arg(parser.value(kDate));
        request.year = (*parts)[0];
        request.month = (*parts)[1];
        request.day = (*parts)[2];
        return lateness::recordingDateError(request.day, request.month, request.year);
    };
    document.write = [&](const ChosenSchool& chosen) {
        request.schoolName = chosen.school.name;
        request.scope = chosen.selection.scope;
        request.gradeCode = chosen.selection.gradeCode;
        request.sectionCode = chosen.selection.sectionCode;
        output::writeSheet(documents::lateListSheet(chosen.db, request), chosen.out, chosen.format,
                           output::stampFor(today));
        return 0;
    };
    return exportDocument(parser, dataDir, document);
}

// "export student": one student's record, both terms or one.
int exportStudentRecord(const QCommandLineParser& parser, const QString& dataDir, const QDate& today) {
    QString number;
    int term = 0;
    DocumentOfSelection document;
    document.checkFirst = [&]() -> std::optional<QString> {
        if (!parser.isSet(kNumber) || parser.value(kNumber).isEmpty())
            return QStringLiteral("اذكر رقم الطالب (--number).");
        // A student number is text (it is bound as a value, never part of
        // a statement): only its digits are made ASCII, as the windows do.
        number = lateness::asciiDigits(parser.value(kNumber)).trimmed();
        if (number.isEmpty())
            return QStringLiteral("اذكر رقم الطالب (--number).");
        if (parser.isSet(kTerm)) {
            const QString text = wholeNumber(parser.value(kTerm)).value_or(QString());
            term = text == u"1" ? 1 : text == u"2" ? 2 : -1;
            if (term < 0)
                return QStringLiteral("الفصل الدراسي (--term) يجب أن يكون 1 أو 2.");
        }
        return std::nullopt;
    };
    document.write = [&](const ChosenSchool& chosen) {
        const QString name = studentName(chosen.db, number);
        if (name.isEmpty()) {
            say(QStringLiteral("لا يوجد طالب بالرقم %1 في ملف المدرسة.").arg(number));
            return 1;
        }
        output::writeSheet(documents::studentRecordSheet(chosen.db, chosen.school.name, name, number, term),
                           chosen.out, chosen.format, output::stampFor(today));
        return 0;
    };
    return exportDocument(parser, dataDir, document);
}

// "export summary" and "export notices": the summary of the selection and
// period, or the letters to the parents of the students at a level.
int exportSummary(const QCommandLineParser& parser, const QString& dataDir, const QDate& today,
                  const ExportServices& services) {
    const bool notices = parser.positionalArguments().value(1) == u"notices";
    int level = 0;
    DocumentOfSelection document;
    if (notices) {
        // Letters are pages.
        document.formats = Formats::PdfOnly;
        document.pdfOnlyMessage = QStringLiteral("الإشعارات تُكتب في ملف PDF فقط (--format pdf).");
        document.checkLast = [&]() -> std::optional<QString> {
            const QString text = wholeNumber(parser.value(kLevel)).value_or(QString());
            level = text == u"1" ? 1 : text == u"2" ? 2 : text == u"3" ? 3 : 0;
            if (level == 0)
                return QStringLiteral("المستوى (--level) يجب أن يكون 1 أو 2 أو 3.");
            return std::nullopt;
        };
    }
    document.selection = true;
    document.period = PeriodOptions::TermOrRange;
    document.write = [&](const ChosenSchool& chosen) {
        const lateness::LevelSettings levels = lateness::readLevelSettings(services.settingsFile).settings;
        const lateness::SchoolStudents students = studentsOf(chosen);
        const documents::SummaryTitle title{chosen.school.name, students.selectionText, chosen.period};
        const auto rows = chosen.db.summarize(students.students, title.period, levels);
        if (!notices) {
            output::writeSheet(documents::summarySheet(title, rows, levels), chosen.out, chosen.format,
                               output::stampFor(today));
            return 0;
        }
        const auto letters = documents::studentsAtLevel(rows, level);
        if (letters.empty()) {
            say(QStringLiteral("لا يوجد طلاب بلغوا المستوى %1 في هذه الفترة؛ لم يُكتب ملف.").arg(level));
            return 1;
        }
        // The letters read through the school's open connection (the session's copy shares it).
        output::writePdf(documents::noticeRun(chosen.db, title, letters, levels, today), chosen.out,
                         output::stampFor(today));
        return 0;
    };
    return exportDocument(parser, dataDir, document);
}

// "export charts": the charts' pages of the selection and period, as the
// summary window's charts print them.
int exportCharts(const QCommandLineParser& parser, const QString& dataDir, const QDate& today,
                 const ExportServices& services) {
    DocumentOfSelection document;
    document.formats = Formats::PdfOnly;
    document.pdfOnlyMessage = QStringLiteral("الرسوم تُكتب في ملف PDF فقط (--format pdf).");
    document.selection = true;
    document.period = PeriodOptions::TermOrRange;
    document.write = [&](const ChosenSchool& chosen) {
        const lateness::LevelSettings levels = lateness::readLevelSettings(services.settingsFile).settings;
        const lateness::SchoolStudents students = studentsOf(chosen);
        lateness::ChartTally tally;
        const auto rows =
            chosen.db.summarize(students.students, chosen.period, levels, lateness::WithRows::No, &tally);
        services.writeChartPages({tally.figures(rows), levels, chosen.school.name, students.selectionText,
                                  chosen.period, output::stampFor(today)},
                                 chosen.out);
        return 0;
    };
    return exportDocument(parser, dataDir, document);
}

// "export cards": the selection's student cards, a PDF only.
int exportCards(const QCommandLineParser& parser, const QString& dataDir) {
    DocumentOfSelection document;
    document.formats = Formats::PdfOnly;
    document.pdfOnlyMessage = QStringLiteral("البطاقات تُكتب في ملف PDF فقط (--format pdf).");
    document.selection = true;
    document.write = [&](const ChosenSchool& chosen) {
        const auto students = studentsOf(chosen).students;
        if (students.empty()) {
            say(QStringLiteral("لا يوجد طلاب في هذا الاختيار؛ لم يُكتب ملف."));
            return 1;
        }
        documents::writeCardsPdf(chosen.out, chosen.school.name, students);
        return 0;
    };
    return exportDocument(parser, dataDir, document);
}

// "export changes": who recorded, corrected and deleted rows in a period,
// as the window "سجل التعديلات" lists them.
int exportChanges(const QCommandLineParser& parser, const QString& dataDir, const QDate& today) {
    QString clerk;
    DocumentOfSelection document;
    document.period = PeriodOptions::RangeOnly;
    document.checkLast = [&]() -> std::optional<QString> {
        clerk = parser.value(kClerk).simplified();
        if (parser.isSet(kClerk) && clerk.isEmpty())
            return QStringLiteral("اذكر اسم الموظف (--clerk) أو اترك الخيار.");
        return std::nullopt;
    };
    document.write = [&](const ChosenSchool& chosen) {
        const lateness::Period& days = chosen.period;
        const lateness::ChangeReport report =
            lateness::changesAt(chosen.school.path, {days.from.year, days.from.month, days.from.day},
                                {days.to.year, days.to.month, days.to.day}, clerk);
        if (!report.keeping.kept()) {
            say(lateness::kNoRecordSentence + QStringLiteral(" لم يُكتب ملف."));
            return 1;
        }
        output::writeSheet(documents::changesSheet(chosen.school.name, report), chosen.out, chosen.format,
                           output::stampFor(today));
        return 0;
    };
    return exportDocument(parser, dataDir, document);
}

} // namespace

void addExportOptions(QCommandLineParser& parser) {
    parser.addOptions(
        {kDate, kSchool, kGrade, kSection, kNumber, kTerm, kFrom, kTo, kLevel, kClerk, kFormat, kOut});
}

int runExport(const QCommandLineParser& parser, const QString& dataDir, const QDate& today,
              const ExportServices& services) {
    const QString what = parser.positionalArguments().value(1);
    if (what == u"late-list")
        return exportLateList(parser, dataDir, today);
    if (what == u"student")
        return exportStudentRecord(parser, dataDir, today);
    if (what == u"summary" || what == u"notices")
        return exportSummary(parser, dataDir, today, services);
    if (what == u"charts")
        return exportCharts(parser, dataDir, today, services);
    if (what == u"cards")
        return exportCards(parser, dataDir);
    if (what == u"changes")
        return exportChanges(parser, dataDir, today);
    say(QStringLiteral("استعمل: tardel export late-list|student|summary|notices|charts|cards|changes ... "
                       "(انظر tardel --help)"));
    return 2;
}

} // namespace tardel::app

namespace tardel::app {

std::variant<lateness::Selection, QString> selectionOption(const QCommandLineParser& parser) {
    return selectionOf(parser);
}

std::variant<lateness::Period, QString> periodOption(const QCommandLineParser& parser) {
    return periodOf(parser, PeriodOptions::TermOrRange);
}

std::optional<QString> unknownSelection(const lateness::SchoolSession& school,
                                        const lateness::Selection& selection) {
    return unknownSelectionMessage(school, selection);
}

std::optional<QStringList> hijriDateOption(const QString& text) {
    return dateParts(text);
}

} // namespace tardel::app
