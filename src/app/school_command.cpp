/*
 * Runs the "school" commands: runSchoolCommand picks making a school, changing its weeks or
 * updating its roster from the second positional argument. Each path first checks its options,
 * where a mistake ends with status 2, and only then opens the school or the roster file, where a
 * failure ends with status 1. Results go to standard output and refusals to standard error.
 * Helpers report a refusal as a sentence held in a variant or optional, or throw SetupError or
 * RosterError, and the exceptions are caught here and turned into a status. Writing comes last on
 * each path, after the steps that can still refuse.
 */
#include "school_command.h"

#include "school_setup/new_school.h"
#include "school_setup/roster_update.h"
#include "school_setup/school_calendar.h"

#include <cstdio>

namespace tardel::app {

namespace {

using namespace school_setup;

// The same option objects register the options in addSchoolOptions and look up their values later,
// so each name is spelled once.
const QCommandLineOption kName(QStringLiteral("name"), QStringLiteral("school new: the school's name."),
                               QStringLiteral("NAME"));
const QCommandLineOption kCode(QStringLiteral("code"),
                               QStringLiteral("school new: the school's code (Latin letters and digits)."),
                               QStringLiteral("CODE"));
const QCommandLineOption kRoster(QStringLiteral("roster"),
                                 QStringLiteral("school new: the students, a CSV, XLSX or XLS file."),
                                 QStringLiteral("FILE"));
const QCommandLineOption kTerm1(QStringLiteral("term1"),
                                QStringLiteral("school new: the first term's first Hijri day and its number "
                                               "of weeks (default 18)."),
                                QStringLiteral("Y/M/D[:WEEKS]"));
const QCommandLineOption kTerm2(QStringLiteral("term2"),
                                QStringLiteral("school new: the second term's first Hijri day and its number "
                                               "of weeks (default 18)."),
                                QStringLiteral("Y/M/D[:WEEKS]"));
const QCommandLineOption
    kColumn(QStringLiteral("column"),
            QStringLiteral(
                "school new, school roster: the header of a column whose header is not a usual one; FIELD is "
                "number, name, first, father, grandfather, family, grade, section, mobile or email "
                "(repeatable)."),
            QStringLiteral("FIELD=HEADER"));
const QCommandLineOption kSkipRefused(QStringLiteral("skip-refused"),
                                      QStringLiteral("school new, school roster: go on without the refused "
                                                     "rows listed in the preview."));
const QCommandLineOption kSkipWeek(QStringLiteral("skip-week"),
                                   QStringLiteral("school new: leave a holiday week out of the week table "
                                                  "(repeatable)."),
                                   QStringLiteral("TERM:WEEK"));
const QCommandLineOption kPreview(QStringLiteral("preview"),
                                  QStringLiteral("school new: print the preview and write nothing."));

const QCommandLineOption kShow(QStringLiteral("show"),
                               QStringLiteral("school weeks: print the school's weeks (after the changes, if "
                                              "any)."));
const QCommandLineOption
    kSet(QStringLiteral("set"),
         QStringLiteral("school weeks: change a week's first and last Hijri day, or add the "
                        "week (repeatable)."),
         QStringLiteral("TERM:WEEK=Y/M/D-Y/M/D"));
const QCommandLineOption
    kRemove(QStringLiteral("remove"),
            QStringLiteral("school weeks: take a week out of the calendar, a holiday week "
                           "(repeatable)."),
            QStringLiteral("TERM:WEEK"));
// The export's option, shared by every command that works on one school.
const QString kSchool = QStringLiteral("school");

const QCommandLineOption
    kUpdate(QStringLiteral("update"),
            QStringLiteral("school roster: the school's roster as it is now, a CSV, XLSX "
                           "or XLS file, to compare the school with."),
            QStringLiteral("FILE"));
const QCommandLineOption kRemoveMissing(QStringLiteral("remove-missing"),
                                        QStringLiteral("school roster: remove the students missing from the "
                                                       "file from the roster (their lateness rows stay)."));
const QCommandLineOption kYes(QStringLiteral("yes"),
                              QStringLiteral("school roster: write the changes listed (without it nothing is "
                                             "written)."));

// Adds the line end itself, unlike print(), whose callers bring their own.
void say(const QString& text) {
    std::fputs((text + u'\n').toUtf8().constData(), stderr);
}

void print(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    // Standard output may be buffered when it goes to a pipe or a file. Flushing keeps a preview
    // ahead of the refusal that say() writes after it, which refers to the rows "above".
    std::fflush(stdout);
}

constexpr int kRefused = 1;
// This status is for arguments that fail their checks before a school is opened; kRefused is for
// what goes wrong afterwards, with the folder, the roster, the weeks or the writing.
constexpr int kBadOptions = 2;

} // namespace

void addSchoolOptions(QCommandLineParser& parser) {
    // An option must be registered here before the code asks for it: Qt only warns about an
    // unknown one and answers as if it had not been given.
    parser.addOptions({kName, kCode, kRoster, kTerm1, kTerm2, kColumn, kSkipRefused, kSkipWeek, kPreview,
                       kShow, kSet, kRemove, kUpdate, kRemoveMissing, kYes});
}

namespace {

// The headers of --column, or the sentence that refuses one.
std::variant<ColumnHeaders, QString> columnHeaders(const QCommandLineParser& parser) {
    ColumnHeaders headers;
    for (const QString& text : parser.values(kColumn)) {
        // Only the first "=" separates the field from the header, so a header may contain the sign
        // itself: "name=A=B" gives the field "name" and the header "A=B". The first entry that is
        // refused ends the loop, and the headers gathered before it are dropped.
        const auto field = fieldNamed(text.section(u'=', 0, 0));
        const QString header = text.section(u'=', 1).trimmed();
        if (!field || header.isEmpty() || !text.contains(u'='))
            return QStringLiteral(
                       "الخيار --column يُكتب الحقل=العنوان، والحقل أحد: number, name, first, father, "
                       "grandfather, family, grade, section, mobile, email؛ وليس «%1».")
                .arg(text);
        headers.insert(*field, header);
    }
    return headers;
}

const QString kWeeksUsage =
    QStringLiteral("استعمل: tardel school weeks --data-dir DIR|--database URL [--school CODE] [--show] "
                   "[--set TERM:WEEK=Y/M/D-Y/M/D]... [--remove TERM:WEEK]... (انظر tardel --help)");

// "school weeks": the weeks shown, or changed as a whole list that is
// checked before anything is written.
int runWeeksCommand(const QCommandLineParser& parser, const QString& dataDir) {
    // Exactly two positional arguments are accepted, and at least one of the three options must be
    // given, since without them there is nothing to print or change.
    if (parser.positionalArguments().size() != 2 ||
        (!parser.isSet(kShow) && !parser.isSet(kSet) && !parser.isSet(kRemove))) {
        say(kWeeksUsage);
        return kBadOptions;
    }
    // All settings and removals are parsed before the school is looked up, so a mistyped week ends
    // with status 2 without the calendar having been read.
    std::vector<SchoolWeek> settings;
    for (const QString& text : parser.values(kSet)) {
        const auto week = parseWeekSetting(text);
        if (const QString* error = std::get_if<QString>(&week)) {
            say(*error);
            return kBadOptions;
        }
        settings.push_back(std::get<SchoolWeek>(week));
    }
    std::vector<std::pair<int, int>> removals;
    for (const QString& text : parser.values(kRemove)) {
        const auto week = parseTermWeek(text);
        if (!week) {
            say(QStringLiteral(
                    "الأسبوع المحذوف (--remove) يُكتب الفصل:الأسبوع، مثل 1:8، بفصل 1 أو 2 وأسبوع من 1 "
                    "إلى 20، وليس «%1».")
                    .arg(text));
            return kBadOptions;
        }
        // Settings are applied before removals further down, so a week named in both would be set
        // and then taken out again. It is refused instead. All of --set is already parsed by now,
        // so the order of the options on the command line does not matter.
        for (const SchoolWeek& set : settings)
            if (set.term == week->first && set.number == week->second) {
                say(QStringLiteral("%1 مذكور في --set و--remove معاً.").arg(weekTitle(set.term, set.number)));
                return kBadOptions;
            }
        removals.push_back(*week);
    }
    try {
        const QString school = calendarSchoolLocation(dataDir, parser.value(kSchool));
        const std::vector<SchoolWeek> seen = readSchoolWeeks(school);
        // The edits go into a copy, because saveSchoolWeeks takes both the list as it was read and
        // the new one.
        std::vector<SchoolWeek> weeks = seen;
        if (!settings.empty() || !removals.empty()) {
            for (const SchoolWeek& week : settings)
                setWeek(weeks, week);
            // A removal that finds no week throws before the save, so the settings made above are
            // lost too. With --set for 1:3 and --remove 1:8, a calendar that has no 1:8 keeps its
            // old 1:3 and the command ends with status 1.
            for (const auto& [term, number] : removals)
                if (!removeWeek(weeks, term, number))
                    throw SetupError(QStringLiteral("لا يوجد %1 في أسابيع الدراسة؛ لم يُحفظ شيء.")
                                         .arg(weekTitle(term, number)));
            saveSchoolWeeks(school, seen, weeks);
            print(QStringLiteral("حُفظت أسابيع الدراسة: %1 أسبوعاً.\n").arg(weeks.size()));
        }
        // With --show alone the block above is skipped and this prints the weeks as read. The sort
        // comes after the save, so it orders only the printed table.
        if (parser.isSet(kShow)) {
            sortWeeks(weeks);
            print(weeksTable(weeks));
        }
    } catch (const SetupError& e) {
        say(e.message());
        return kRefused;
    }
    return 0;
}

// Compares the school with the file, prints the differences, and then passes a row of gates before
// writing: refused rows, nothing to write, and a missing --yes. The last two end with status 0,
// because the comparison itself succeeded.
int runRosterUpdate(const QCommandLineParser& parser, const QString& dataDir) {
    if (parser.value(kUpdate).trimmed().isEmpty()) {
        say(QStringLiteral("اذكر ملف قائمة الطلاب الحالية (--update)."));
        return kBadOptions;
    }
    const auto headers = columnHeaders(parser);
    if (const QString* error = std::get_if<QString>(&headers)) {
        say(*error);
        return kBadOptions;
    }
    // The one flag feeds the listing, the test for anything to write, and the write itself, so all
    // three treat missing students alike.
    const bool removeMissing = parser.isSet(kRemoveMissing);
    try {
        const auto school = schoolToUpdate(dataDir, parser.value(kSchool));
        Roster file;
        // Reading the file throws RosterError, which the outer handler for SetupError does not
        // name, so it is caught here. The roster is declared outside this block because the
        // comparison and the write still need it.
        try {
            auto rows = openRosterFile(parser.value(kUpdate));
            // The refusal held in headers was ruled out above, so std::get finds the headers and
            // cannot throw.
            file = readRoster(*rows, std::get<ColumnHeaders>(headers));
        } catch (const RosterError& e) {
            say(e.message());
            return kRefused;
        }
        const RosterUpdate update = compareWithSchool(school.path, file);
        if (!school.name.isEmpty())
            print(QStringLiteral("المدرسة: %1\n").arg(school.name));
        // Printed before the gates below, because the refusal of rows points the reader back to
        // the line numbers in this listing.
        print(updateText(update, removeMissing));
        if (!update.refused.empty() && !parser.isSet(kSkipRefused)) {
            say(QStringLiteral(
                    "في قائمة الطلاب %1 صف مرفوض (مذكورة أعلاه بأرقام أسطرها)؛ صحّحها، أو أعد الأمر "
                    "مع --skip-refused لتُحدَّث المدرسة بدونها. لم يُكتب شيء.")
                    .arg(update.refused.size()));
            return kRefused;
        }
        // The two messages tell apart a school that agrees with the file from one whose missing
        // students stay because --remove-missing was not given. In the second case the listing is
        // not empty although nothing is written.
        if (!update.writes(removeMissing)) {
            print(update.count(ChangeKind::Missing) > 0
                      ? QStringLiteral("لا تغيير يُكتب؛ الطلاب غير الموجودين في الملف يبقون في المدرسة إلا مع "
                                       "--remove-missing.\n")
                      : QStringLiteral("لا تغيير يُكتب؛ قائمة طلاب المدرسة توافق الملف.\n"));
            return 0;
        }
        // Without --yes the command is a rehearsal: the changes have been listed, nothing is
        // written, and the status is 0.
        if (!parser.isSet(kYes)) {
            print(QStringLiteral("لم يُكتب شيء؛ أعد الأمر مع --yes لتُكتب هذه التغييرات.\n"));
            return 0;
        }
        // Takes the same comparison that was printed, not a fresh one, so the write works from the
        // changes the user was shown.
        applyToSchool(school.path, file, update, removeMissing);
        print(updatedText(school.path));
        return 0;
    } catch (const SetupError& e) {
        say(e.message());
        return kRefused;
    }
}

} // namespace

int runSchoolCommand(const QCommandLineParser& parser, const QString& dataDir) {
    // value(1) gives an empty string when there is no second argument, so a bare "school" falls
    // through to the usage text. "weeks" is passed on without a count check because
    // runWeeksCommand makes its own and prints its own usage; "roster" with an extra argument ends
    // at the general usage below.
    if (parser.positionalArguments().value(1) == u"weeks")
        return runWeeksCommand(parser, dataDir);
    if (parser.positionalArguments().value(1) == u"roster" && parser.positionalArguments().size() == 2)
        return runRosterUpdate(parser, dataDir);
    if (parser.positionalArguments().value(1) != u"new" || parser.positionalArguments().size() != 2) {
        say(QStringLiteral("استعمل: tardel school new --data-dir DIR --name NAME --code CODE --roster FILE "
                           "--term1 Y/M/D[:WEEKS] --term2 Y/M/D[:WEEKS] (انظر tardel --help)"));
        say(kWeeksUsage);
        say(QStringLiteral("أو: tardel school roster --data-dir DIR --update FILE [--school CODE] [--yes]"));
        return kBadOptions;
    }
    // Goes through the five required options in this order and names only the first one missing. A
    // value of nothing but spaces counts as missing. The pairs hold pointers, so the options are
    // not copied.
    for (const auto& [option, what] :
         {std::pair(&kName, QStringLiteral("اسم المدرسة")), std::pair(&kCode, QStringLiteral("رمز المدرسة")),
          std::pair(&kRoster, QStringLiteral("ملف قائمة الطلاب")),
          std::pair(&kTerm1, QStringLiteral("أول يوم في الفصل الدراسي الأول")),
          std::pair(&kTerm2, QStringLiteral("أول يوم في الفصل الدراسي الثاني"))}) {
        if (parser.value(*option).trimmed().isEmpty()) {
            say(QStringLiteral("اذكر %1 (--%2).").arg(what, option->names().constFirst()));
            return kBadOptions;
        }
    }
    NewSchool school;
    const auto name = checkedSchoolName(parser.value(kName));
    // Index 0 holds the accepted value and index 1 the sentence that refuses it; the code below is
    // read the same way.
    if (name.index() == 1) {
        say(std::get<1>(name));
        return kBadOptions;
    }
    school.name = std::get<0>(name);
    const auto code = checkedSchoolCode(parser.value(kCode));
    if (code.index() == 1) {
        say(std::get<1>(code));
        return kBadOptions;
    }
    school.code = std::get<0>(code);

    const auto term1 = parseTermStart(parser.value(kTerm1), QStringLiteral("--term1"));
    const auto term2 = parseTermStart(parser.value(kTerm2), QStringLiteral("--term2"));
    // Both terms are parsed before either is checked, and the first term's error is the one
    // reported when both are wrong. After this loop both variants are known to hold a TermStart,
    // which the std::get calls below rely on.
    for (const auto* term : {&term1, &term2})
        if (const QString* error = std::get_if<QString>(term)) {
            say(*error);
            return kBadOptions;
        }
    // Checks the two terms against each other, which can only be done once each has been read on
    // its own. An empty optional means there is no problem.
    if (const auto problem = termsProblem(std::get<TermStart>(term1), std::get<TermStart>(term2))) {
        say(*problem);
        return kBadOptions;
    }
    std::set<std::pair<int, int>> skipped;
    for (const QString& text : parser.values(kSkipWeek)) {
        const auto week = parseTermWeek(text);
        // The week is measured against its own term: with 18 weeks in the first term, 1:19 is
        // refused, while 2:8 is compared with the second term's count. When the text could not be
        // parsed, the first term is chosen only to give the reference something to name, and !week
        // refuses the entry before the count is looked at.
        const TermStart& term = std::get<TermStart>(week && week->first == 2 ? term2 : term1);
        if (!week || week->second > term.weeks) {
            say(QStringLiteral("الأسبوع المتروك (--skip-week) يُكتب الفصل:الأسبوع، مثل 1:8، بأسبوع من أسابيع "
                               "ذلك الفصل، وليس «%1».")
                    .arg(text));
            return kBadOptions;
        }
        // A set of (term, week) pairs, so a week skipped twice counts once.
        skipped.insert(*week);
    }
    school.weeks = schoolWeeks(std::get<TermStart>(term1), std::get<TermStart>(term2), skipped);

    // Checked before the folder and the roster file, so that a wrong --column ends with status 2
    // and not with an error about the data.
    const auto headers = columnHeaders(parser);
    if (const QString* error = std::get_if<QString>(&headers)) {
        say(*error);
        return kBadOptions;
    }

    // Nothing is read before the folder is known to be one a school may be
    // made in.
    const bool onServer = isServerLocation(dataDir);
    // The folder test applies only to a local data folder; for a server location it is not called.
    if (const auto problem = onServer ? std::nullopt : folderProblem(dataDir)) {
        say(*problem);
        return kRefused;
    }
    try {
        auto rows = openRosterFile(parser.value(kRoster));
        school.roster = readRoster(*rows, std::get<ColumnHeaders>(headers));
    } catch (const RosterError& e) {
        say(e.message());
        return kRefused;
    }
    const RosterPreview preview = previewOf(school.roster);
    // Printed ahead of the refusals below, since they refer to the row numbers it lists.
    print(previewText(preview));
    if (!preview.refused.empty() && !parser.isSet(kSkipRefused)) {
        say(QStringLiteral("في قائمة الطلاب %1 صف مرفوض (مذكورة أعلاه بأرقام أسطرها)؛ صحّحها، أو أعد الأمر "
                           "مع --skip-refused لتُنشأ المدرسة بدونها. لم يُكتب شيء.")
                .arg(preview.refused.size()));
        return kRefused;
    }
    // Can still happen with --skip-refused, when leaving out the refused rows leaves no student at
    // all.
    if (preview.students == 0) {
        say(QStringLiteral("لا يبقى في قائمة الطلاب طالب يُحفظ؛ لم يُكتب شيء."));
        return kRefused;
    }
    // Comes after the checks on the roster, so a preview ends with status 1 for the same refused
    // rows or empty list that would stop the real command.
    if (parser.isSet(kPreview))
        return 0;
    try {
        if (onServer)
            makeSchoolOnServer(dataDir, school);
        else
            makeSchool(dataDir, school);
    } catch (const SetupError& e) {
        say(e.message());
        return kRefused;
    }
    // Reached only when the making did not throw, so the message is not printed for a school that
    // failed.
    print(madeSchoolText(school, dataDir, preview.students));
    return 0;
}

} // namespace tardel::app
