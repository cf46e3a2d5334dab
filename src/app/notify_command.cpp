/*
 * Runs the notify commands. runNotify picks a branch by the second positional argument, and the
 * day and letters branches check their options and settings before a school is opened, so a wrong
 * one ends with 2 early. Both then turn the school's lateness and its contacts into a
 * notices::Plan and hand it to deliver, which prints it or sends it. withSchool stands around that
 * work and turns a failing send record into a sentence and 1. The password branch opens no school;
 * it reads one line and stores it in the keyring.
 */
#include "notify_command.h"

#include "dates/hijri_calendar.h"
#include "documents/summary_sheet.h"
#include "export_command.h"
#include "lateness/day_rules.h"
#include "lateness/levels.h"
#include "lateness/school_session.h"
#include "lateness/schools.h"
#include "lateness/summary.h"
#include "lateness/write_access.h"
#include "notices/notice_settings.h"
#include "notices/outbox.h"
#include "notices/recipients.h"
#include "notices/send_record.h"
#include "output/pages.h"
#include "platform/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace tardel::app {

namespace {

// The same option objects are given to the parser and later asked about, so the name registered
// and the name looked up cannot differ.
const QCommandLineOption kDryRun(QStringLiteral("dry-run"),
                                 QStringLiteral("notify: list who would get what, and send nothing."));
const QCommandLineOption kAgain(QStringLiteral("again"),
                                QStringLiteral("notify: send also what was sent before."));
const QCommandLineOption
    kPasswordFile(QStringLiteral("password-file"),
                  QStringLiteral("notify: the mail server's password, first line of a file only its owner "
                                 "may read (instead of the desktop's keyring)."),
                  QStringLiteral("FILE"));
const QCommandLineOption
    kSmsPasswordFile(QStringLiteral("sms-password-file"),
                     QStringLiteral("notify: the SMS gateway's password, as --password-file."),
                     QStringLiteral("FILE"));

// Errors and notes go to standard error, so standard output holds just the plan or the summary.
// The text is UTF-8 whatever the locale.
void say(const QString& text) {
    std::fputs((text + u'\n').toUtf8().constData(), stderr);
}

void print(const QString& text) {
    std::fputs((text + u'\n').toUtf8().constData(), stdout);
}

using Setup = notices::SendingSetup;

// The channels the settings turn on, with their passwords when sending
// (from the files named, else the keyring); the sentence when something is
// missing or wrong.
std::variant<Setup, QString> setupFrom(const QCommandLineParser& parser, bool sending, bool mailOnly) {
    // A settings problem stops a dry run too, since the plan needs the channels that are turned
    // on.
    Setup setup = notices::sendingSetup(platform::defaultSettingsFile(), mailOnly);
    if (!setup.problem.isEmpty())
        return setup.problem;
    // A dry run ends here, before any password is looked for, so it neither reads a password file
    // nor asks the keyring.
    if (!sending)
        return setup;
    const QString problem = notices::readPasswords(setup.senders, [&parser](notices::SecretFor which) {
        const QCommandLineOption& file = which == notices::SecretFor::Mail ? kPasswordFile : kSmsPasswordFile;
        // The choice is made for each channel by itself: with only --password-file given, the mail
        // password comes from that file and the SMS one from the keyring.
        return parser.isSet(file) ? notices::passwordFromFile(parser.value(file))
                                  : notices::passwordFromKeyring(which);
    });
    if (!problem.isEmpty())
        return problem;
    return setup;
}

// Prints the plan (--dry-run) or sends it; the exit status.
int deliver(const QCommandLineParser& parser, const QString& location, const notices::Plan& plan,
            const Setup& setup) {
    // Returns before the send record is opened, so listing a plan leaves no trace there and sends
    // nothing.
    if (parser.isSet(kDryRun)) {
        for (const QString& line : plan.lines())
            print(line);
        return 0;
    }
    if (!plan.contactsNote.isEmpty())
        say(plan.contactsNote);
    // Having nothing to send is a success, not an error: the status is 0.
    if (plan.deliveries.empty()) {
        print(QStringLiteral("لا توجد رسائل لإرسالها."));
        return 0;
    }
    // deliver runs inside withSchool's work, so a RecordError thrown while opening or using the
    // record ends there as one sentence and status 1.
    const auto record = notices::SendRecord::of(location);
    const QString clerk = lateness::clerkName();
    // Result i belongs to delivery i; the loop below depends on that order to name the student and
    // channel of a result.
    const auto results = notices::sendPlan(plan.deliveries, *record, setup.senders,
                                           {parser.isSet(kAgain), clerk, lateness::osUserName()});
    bool allWent = true;
    for (size_t i = 0; i < results.size(); ++i) {
        const notices::Delivery& d = plan.deliveries[i];
        // MayHaveGone counts with the failures, so a message whose fate is unknown is reported and
        // not passed over. Other results are left to the summary. With three deliveries and one
        // refused, one line goes to standard error, the summary is still printed, and the status
        // is 1.
        if (results[i].result == notices::Result::Failed || results[i].result == notices::Result::Refused ||
            results[i].result == notices::Result::MayHaveGone) {
            allWent = false;
            // One arg call with all four texts replaces the markers in a single pass, so a "%1"
            // inside a name or a reason is not taken for a marker.
            say(QStringLiteral("%1 %2 (%3): %4")
                    .arg(d.key.student, d.studentName, notices::channelText(d.key.channel),
                         results[i].reason));
        }
    }
    print(notices::resultsSummary(results));
    return allWent ? 0 : 1;
}

// Opens the school of --school and runs work with it; 1 after saying what
// went wrong with the files or the record.
int withSchool(const QCommandLineParser& parser, const QString& location,
               const std::function<int(const lateness::SchoolFile&, const lateness::SchoolSession&)>& work) {
    return withNamedSchool(
        parser, location,
        [&work](const lateness::SchoolFile& school, const lateness::SchoolSession& session) {
            // Caught inside the callback, so the exception never passes through withNamedSchool.
            // Otherwise the status is the one work returned.
            try {
                return work(school, session);
            } catch (const notices::RecordError& e) {
                say(e.message);
                return 1;
            }
        });
}

// The checks go from cheap to costly: date, selection, settings, then the school. The first that
// fails prints its own sentence and nothing after it runs.
int runDay(const QCommandLineParser& parser, const QString& location) {
    const QString dateText = parser.value(QStringLiteral("date"));
    const auto parts = hijriDateOption(dateText);
    if (!parts) {
        say(QStringLiteral("التاريخ (--date) يُكتب سنة/شهر/يوم بأرقام صحيحة، مثل 1448/7/7، وليس «%1».")
                .arg(dateText));
        return 2;
    }
    // The parts are texts in the order year, month, day, but this check takes the day first:
    // 1448/7/9 is passed as 9, 7, 1448.
    if (const auto error = lateness::recordingDateError((*parts)[2], (*parts)[1], (*parts)[0])) {
        say(*error);
        return 2;
    }
    const auto selection = selectionOption(parser);
    // The variant holds either the error sentence or the selection. Leaving here on the sentence
    // is what lets std::get below take the selection without throwing; period and setup follow the
    // same pattern.
    if (const QString* error = std::get_if<QString>(&selection)) {
        say(*error);
        return 2;
    }
    // The last argument is false because a day's notice may use every channel the settings turn
    // on, not mail alone.
    const auto setup = setupFrom(parser, !parser.isSet(kDryRun), false);
    if (const QString* error = std::get_if<QString>(&setup)) {
        say(*error);
        return 2;
    }
    const QTime start = platform::readStartTime(platform::defaultSettingsFile());
    // The callback borrows the locals above by reference; they live until withSchool returns.
    return withSchool(
        parser, location, [&](const lateness::SchoolFile& school, const lateness::SchoolSession& db) {
            const auto& chosen = std::get<lateness::Selection>(selection);
            // Whether the chosen grade or section exists can be known only from the open school,
            // so this failure gives 1, not the 2 of a badly written option.
            if (const auto unknown = unknownSelection(db, chosen)) {
                say(*unknown);
                return 1;
            }
            const auto late = notices::lateOnDayAt(school.path, chosen, (*parts)[0].toInt(),
                                                   (*parts)[1].toInt(), (*parts)[2].toInt());
            // The date text is built again from the numbers, so leading zeros are dropped: parts
            // 1448, 07 and 07 give 1448/7/7, and one day has one spelling in the plan.
            const notices::Plan plan = notices::dayNoticePlan(notices::schoolKeyOf(school.path), late,
                                                              notices::readContactsAt(school.path),
                                                              std::get<Setup>(setup).channels, start,
                                                              QStringLiteral("%1/%2/%3")
                                                                  .arg((*parts)[0].toInt())
                                                                  .arg((*parts)[1].toInt())
                                                                  .arg((*parts)[2].toInt()));
            return deliver(parser, location, plan, std::get<Setup>(setup));
        });
}

int runLetters(const QCommandLineParser& parser, const QString& location, const QDate& today) {
    const QString levelText = parser.value(QStringLiteral("level")).trimmed();
    // Only the exact texts 1, 2 and 3 count, after trimming; 0 marks everything else. " 2 " gives
    // 2, while "02", "4" and a missing option give 0 and are refused.
    const int level = levelText == u"1" ? 1 : levelText == u"2" ? 2 : levelText == u"3" ? 3 : 0;
    if (level == 0) {
        say(QStringLiteral("المستوى (--level) يجب أن يكون 1 أو 2 أو 3."));
        return 2;
    }
    const auto selection = selectionOption(parser);
    if (const QString* error = std::get_if<QString>(&selection)) {
        say(*error);
        return 2;
    }
    const auto period = periodOption(parser);
    if (const QString* error = std::get_if<QString>(&period)) {
        say(*error);
        return 2;
    }
    // Letters go by e-mail alone, so only the mail channel is asked for.
    const auto setup = setupFrom(parser, !parser.isSet(kDryRun), true);
    if (const QString* error = std::get_if<QString>(&setup)) {
        say(*error);
        return 2;
    }
    const lateness::LevelSettings levels =
        lateness::readLevelSettings(platform::defaultSettingsFile()).settings;
    return withSchool(
        parser, location, [&](const lateness::SchoolFile& school, const lateness::SchoolSession& db) {
            const auto& chosen = std::get<lateness::Selection>(selection);
            if (const auto unknown = unknownSelection(db, chosen)) {
                say(*unknown);
                return 1;
            }
            const lateness::SchoolStudents students = db.students(chosen);
            const documents::SummaryTitle title{school.name, students.selectionText,
                                                std::get<lateness::Period>(period)};
            // This first pass covers every chosen student without their rows, just to find who is
            // at the level; the costlier read with rows is then made for those few.
            const auto rows = db.summarize(students.students, title.period, levels);
            const auto reached = documents::studentsAtLevel(rows, level, documents::LevelReach::Exactly);
            // The letters' days, read once for the students the level reaches.
            const auto withRows = db.summarize(reached, title.period, levels, lateness::WithRows::Yes);
            // The map points into withRows, which must stay unchanged and alive as long as
            // letterOf can be called.
            QHash<QString, const lateness::StudentSummary*> byNumber;
            for (const auto& s : withRows)
                byNumber.insert(s.student.number, &s);
            // Removed with its contents when the callback ends. It is declared before letterOf and
            // outlives deliver, so a letter can be made during planning or later.
            QTemporaryDir scratch;
            const auto letterOf = [&](const lateness::Student& s) {
                notices::Letter letter;
                const lateness::StudentSummary* summary = byNumber.value(s.number);
                // A dry run gets a blank letter with no refusal, before the check for empty
                // letters below, so no PDF is made and the student is still listed.
                if (parser.isSet(kDryRun))
                    return letter;
                // A student without a summary skips the making of the PDF, stays with an empty
                // letter, and is refused below.
                if (summary) {
                    // The sheet is copied, not held by reference, because the list it comes from
                    // is gone at the end of the statement.
                    const output::Sheet sheet =
                        documents::noticeSheets(title, {*summary}, levels, today).front();
                    letter.text = sheet.paragraphs.join(u'\n');
                    // Every letter uses the same file name. That works because the bytes are read
                    // into letter.pdf before the next letter overwrites the file.
                    const QString path = scratch.filePath(QStringLiteral("letter.pdf"));
                    try {
                        output::writePdf(sheet, path, output::stampFor(today));
                        QFile pdf(path);
                        // A file that cannot be opened raises nothing here: the PDF stays empty
                        // and the check below refuses the letter.
                        if (pdf.open(QIODevice::ReadOnly))
                            letter.pdf = pdf.readAll();
                    } catch (const output::OutputError& e) {
                        // The failure becomes this student's refusal, so one letter that cannot be
                        // made does not stop the others.
                        letter.refusal = e.message();
                    }
                }
                // A letter that could not be made is refused, never sent empty.
                if (letter.refusal.isEmpty() && (letter.pdf.isEmpty() || letter.text.isEmpty()))
                    letter.refusal = QStringLiteral("تعذر إعداد الخطاب؛ لم يُرسل.");
                return letter;
            };
            const notices::Plan plan = notices::letterPlan(
                notices::schoolKeyOf(school.path), reached, notices::readContactsAt(school.path), level,
                lateness::levelName(level, levels), title.period.text(), letterOf);
            return deliver(parser, location, plan, std::get<Setup>(setup));
        });
}

int runPassword(const QCommandLineParser& parser) {
    // The positional arguments are notify, password, mail. A missing third one comes back as an
    // empty text and gets the usage sentence.
    const QString which = parser.positionalArguments().value(2);
    if (which != u"mail" && which != u"sms") {
        say(QStringLiteral("استعمل: tardel notify password mail|sms (وتُكتب كلمة المرور في الإدخال)."));
        return 2;
    }
    // Typed at a terminal, the password is not shown as it is typed.
    termios terminal{};
    // With input from a pipe or a file there is no terminal to change, so the prompt is skipped
    // and the line is simply read. The settings saved here are the ones put back after reading.
    const bool typed = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &terminal) == 0;
    if (typed) {
        termios quiet = terminal;
        // Only the echo is turned off; line editing and Enter work as before.
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also drops what was typed before the echo went off, so earlier keys do not
        // become part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::fputs(QStringLiteral("كلمة المرور: ").toLocal8Bit().constData(), stderr);
    }
    QTextStream in(stdin);
    // Takes the first line without its line end. Input that ends at once gives an empty text,
    // refused below.
    const QString password = in.readLine();
    if (typed) {
        // Put back before the password is checked, so every return below leaves the terminal
        // echoing.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal);
        // The Enter key was not echoed either, so the line is ended by hand.
        std::fputs("\n", stderr);
    }
    if (password.isEmpty()) {
        say(QStringLiteral("لم تُكتب كلمة مرور."));
        return 2;
    }
    // The check above left only mail and sms, so what is not mail is sms.
    const QString problem = notices::storePasswordInKeyring(
        which == u"mail" ? notices::SecretFor::Mail : notices::SecretFor::Sms, password);
    if (!problem.isEmpty()) {
        say(problem);
        return 1;
    }
    return 0;
}

} // namespace

void addNotifyOptions(QCommandLineParser& parser) {
    parser.addOptions({kDryRun, kAgain, kPasswordFile, kSmsPasswordFile});
}

int runNotify(const QCommandLineParser& parser, const QString& location, const QDate& today) {
    // Argument 0 is the command's own name. Without a second word the text is empty, no branch
    // matches, and the usage sentence is printed with 2.
    const QString what = parser.positionalArguments().value(1);
    if (what == u"day")
        return runDay(parser, location);
    if (what == u"letters")
        return runLetters(parser, location, today);
    if (what == u"password")
        return runPassword(parser);
    say(QStringLiteral("استعمل: tardel notify day|letters|password ... (انظر tardel --help)"));
    return 2;
}

} // namespace tardel::app
