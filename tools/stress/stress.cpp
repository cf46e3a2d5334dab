// tardel-stress: several processes record and clear lateness for the same
// students in one school file at the same time, through the functions the
// window uses; or one process is killed again and again in the middle of
// its writes. Afterwards the file is checked: it opens, passes SQLite's
// integrity check, every student's rows are numbered 1 to n, and every
// action is wholly there or wholly absent.
//
//   tardel-stress concurrent --dir DIR --processes P --actions N [--seed S] [--schools K]
//     with K schools (listed in MAR1, a file or a server schema each) the
//     processes are shared out among them; each school must then hold
//     exactly what its own processes did.
//   tardel-stress crash --dir DIR --kills K [--seed S]
//   tardel-stress verify --dir DIR     (checks the schools of a run as they stand)
//   tardel-stress gate --dir DIR [--gates G] [--scans N] [--per-minute R] [--seed S]
//     G morning gates (processes) scan N numbers each, R a minute, on the
//     same school: some numbers twice, some unknown. Afterwards no scan
//     failed, no student has two rows on the day, every student scanned
//     has exactly one and every student's rows are numbered 1 to n.
//
//   tardel-stress clerks --dir DIR --server URL --schools SCHEMA,SCHEMA,... [--per-school C]
//                        [--seconds T] [--pause-ms P] [--seed S]
//     C clerks (processes) per school already on the server record and
//     clear lateness for T seconds, one action about every P ms, or until
//     a file DIR/stop appears; DIR gets only their logs. Afterwards no action failed and each school holds
//     exactly what its clerks left; the actions' median time is printed.
//
// With --server postgresql://user@host/db the school goes to the office's
// server instead: the tool makes a new database there (its name is
// printed), copies the school into it as tardel-copy does, and every
// process works on the server. The integrity check is then the server's.
//
// The tool empties DIR at every run, so it refuses a folder that holds
// anything and is not its own (it marks its folders with .tardel-stress).
//
// Exit code 0 when every check holds; the figures go to standard output.
#include "data/database.h"
#include "data/date_index.h"
#include "data/lateness_writes.h"
#include "data/school_files.h"
#include "data/server_address.h"
#include "data/sql_texts.h"
#include "dates/day_offset.h"
#include "dates/duration.h"
#include "lateness/gate.h"
#include "schema.h"
#include "server_copy.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTextStream>
#include <QThread>
#include <QUrl>
#include <csignal>
#include <cstdio>
#include <random>

using namespace tardel;

namespace {

constexpr int kStudents = 12;
constexpr int kPairsPerWorker = 400;
const QString kFileName = QStringLiteral("raRUVI.mdb");

QString studentNumber(int i) {
    return QStringLiteral("N%1").arg(i);
}

// Where the processes find the schools: the file in the folder, the
// school files createSchool made for several schools, or their databases on
// the server (handed to the workers in the environment, one a line).
// Worker w works on school w modulo their number.
// The run also leaves the list in the folder, for a later verify.
const char* const kSchoolsVariable = "TARDEL_STRESS_SCHOOLS";
const QString kSchoolsFileName = QStringLiteral("schools.txt");
QStringList schoolsAt(const QString& dir) {
    QByteArray listed = qgetenv(kSchoolsVariable);
    if (listed.isEmpty()) {
        QFile file(QDir(dir).filePath(kSchoolsFileName));
        if (file.open(QIODevice::ReadOnly))
            listed = file.readAll().trimmed();
    }
    if (listed.isEmpty())
        return {QDir(dir).filePath(kFileName)};
    return QString::fromUtf8(listed).split(u'\n');
}
QString schoolAt(const QString& dir, int worker = 0) {
    const QStringList schools = schoolsAt(dir);
    return schools[worker % schools.size()];
}
void handSchools(const QStringList& schools) {
    qputenv(kSchoolsVariable, schools.join(u'\n').toUtf8());
}

// The code of the k-th school when several are made (MAR1), and its schema
// on the server.
QString schoolCode(int k) {
    return QString::number(k + 1);
}
QString schoolSchema(int k) {
    return QStringLiteral("m%1aref").arg(schoolCode(k));
}

// A new database on the server holding the folder's schools.
bool copyToServer(const QString& dir, const QString& serverUrl, int schools) {
    try {
        const QString name = QStringLiteral("tardel_stress_%1").arg(QDateTime::currentMSecsSinceEpoch());
        data::Database::open(data::inSchema(serverUrl, QStringLiteral("public")))
            ->execute({QStringLiteral("create database ") + name, {}});
        QUrl url(serverUrl);
        url.setPath(u'/' + name);
        if (schools == 1)
            schema::Writer(QDir(dir).filePath(QStringLiteral("ZIZ3.mdb"))).createSharedTables();
        copy::copyDataFolder(dir, data::parseServerAddress(url.toString()), [](const QString&) {});
        QStringList locations;
        for (int k = 0; k < schools; ++k)
            locations << data::inSchema(url.toString(),
                                        schools == 1 ? QStringLiteral("public") : schoolSchema(k));
        handSchools(locations);
        std::printf("school copied to the server database %s\n", qPrintable(name));
        return true;
    } catch (const data::DbError& e) {
        std::fprintf(stderr, "tardel-stress: %s\n", e.message().toUtf8().constData());
    } catch (const copy::CopyError& e) {
        std::fprintf(stderr, "tardel-stress: %s\n", e.message().toUtf8().constData());
    }
    return false;
}

QString g_server; // --server

// The file that marks a folder as this tool's own, to be emptied at will.
const QString kMarkerName = QStringLiteral(".tardel-stress");

constexpr int kGateStudents = 400;
QString gateStudent(int i) {
    return QStringLiteral("G%1").arg(i, 3, 10, QChar(u'0'));
}

// Empties a folder of an earlier run (or makes it) and marks it as this
// tool's; a folder with anything in it that the tool did not make is refused,
// so a wrong --dir never costs anybody's files.
bool emptyOwnFolder(const QString& dir) {
    const QDir folder(dir);
    if (folder.exists() &&
        !folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot) &&
        !QFile::exists(folder.filePath(kMarkerName))) {
        std::fprintf(
            stderr,
            "tardel-stress: %s is not empty and was not made by tardel-stress; refusing to empty it. "
            "Give a new or empty folder.\n",
            qPrintable(QDir::toNativeSeparators(dir)));
        return false;
    }
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    QFile marker(folder.filePath(kMarkerName));
    if (!marker.open(QIODevice::WriteOnly))
        return false;
    marker.write("made by tardel-stress; the folder is emptied at every run\n");
    return true;
}

// A fresh folder: the school file and no logs of an earlier run. With
// several schools, ZIZ3.mdb lists them and each has a file of its own
// (m<code>AREF.mdb); on the server each gets its schema.
bool createSchool(const QString& dir, bool withStudents = false, int schools = 1) {
    if (!emptyOwnFolder(dir))
        return false;
    QStringList files;
    if (schools == 1) {
        files << QDir(dir).filePath(kFileName);
    } else {
        schema::Writer shared(QDir(dir).filePath(QStringLiteral("ZIZ3.mdb")));
        shared.createSharedTables();
        std::vector<schema::School> listed;
        for (int k = 0; k < schools; ++k) {
            listed.push_back({QStringLiteral("مدرسة %1").arg(k + 1), schoolCode(k)});
            files << data::schoolDbPath(dir, schoolCode(k));
        }
        shared.addSchools(listed);
        handSchools(files);
    }
    for (const QString& file : files) {
        schema::Writer w(file);
        w.createSchoolTables();
        if (withStudents) {
            w.addGrades({{1, QStringLiteral("الأول")}});
            w.addSections({{1, 1, QStringLiteral("أ")}});
            std::vector<schema::Student> students;
            for (int i = 0; i < kGateStudents; ++i)
                students.push_back({gateStudent(i), QStringLiteral("طالب"), QString::number(i),
                                    QStringLiteral("بن"), QStringLiteral("فلان"), 1, 1});
            w.addStudents(students);
        }
    }
    if (!g_server.isEmpty() && !copyToServer(dir, g_server, schools))
        return false;
    QFile list(QDir(dir).filePath(kSchoolsFileName));
    return list.open(QIODevice::WriteOnly) && list.write(schoolsAt(dir).join(u'\n').toUtf8()) >= 0;
}

// One action: record a batch of students on a date, each row tagged with the
// action's name, or clear a batch on a date.
struct Action {
    bool record;
    QStringList numbers;
    int day;
    int month = 3;
    int year = 1446;
    QString tag;
};

// The crash worker's actions come in pairs on a date no other pair uses:
// record three students, then clear the same three. Whatever a kill cuts,
// a pair's rows are then all there or all gone.
Action crashAction(int worker, int i) {
    const int pair = i / 2;
    Action a;
    a.record = i % 2 == 0;
    for (int s = 0; s < 3; ++s)
        a.numbers << studentNumber((worker + pair + 4 * s) % kStudents);
    // A date of its own for every pair of every worker (at most
    // kPairsPerWorker pairs each).
    const int unique = worker * kPairsPerWorker + pair;
    a.day = 1 + unique % 30;
    a.month = 1 + (unique / 30) % 12;
    a.year = 1000 + unique / 360;
    a.tag = QStringLiteral("c%1-%2").arg(worker).arg(pair);
    return a;
}

Action randomAction(std::mt19937& rng, const QString& tag) {
    std::uniform_int_distribution<int> student(0, kStudents - 1);
    std::uniform_int_distribution<int> size(1, 3);
    std::uniform_int_distribution<int> day(1, 4);
    std::uniform_int_distribution<int> kind(0, 99);
    Action a;
    a.record = kind(rng) < 60;
    QSet<int> picked;
    const int n = size(rng);
    while (picked.size() < n)
        picked.insert(student(rng));
    for (int i : picked)
        a.numbers << studentNumber(i);
    a.day = day(rng);
    a.tag = tag;
    return a;
}

// Returns the number of rows the action added (a recording: a student who
// already has a row on the day gets none) or deleted (a clearing). The
// functions are those the window's buttons call.
int perform(const QString& path, const Action& a) {
    if (a.record) {
        data::LatenessEntry e;
        e.date = dates::HijriDate{a.year, a.month, a.day};
        e.excuse = 1;
        e.lateType = 1;
        e.term = 1;
        e.reason = a.tag;
        e.duration = dates::durationFieldText(10);
        return static_cast<int>(a.numbers.size() - data::recordLatenessAt(path, a.numbers, e).size());
    }
    return data::clearLatenessAt(path, a.numbers, dates::HijriDate{a.year, a.month, a.day});
}

// Worker: performs actions and appends one line per finished action to its
// log: "begin <tag>" before, "done <tag> <rows added or deleted>" after the
// commit.
int worker(const QString& dir, int id, int actions, quint32 seed, const QString& log, bool pairs) {
    QFile file(log);
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered))
        return 3;
    std::mt19937 rng(seed + 7919u * id);
    const QString path = schoolAt(dir, id);
    const int limit = pairs ? 2 * kPairsPerWorker : actions;
    for (int i = 0; i < limit; ++i) {
        const Action a =
            pairs ? crashAction(id, i) : randomAction(rng, QStringLiteral("w%1-a%2").arg(id).arg(i));
        file.write(QStringLiteral("begin %1 %2 %3\n")
                       .arg(a.tag, a.record ? "record" : "clear")
                       .arg(a.numbers.size())
                       .toUtf8());
        try {
            const int rows = perform(path, a);
            file.write(QStringLiteral("done %1 %2\n").arg(a.tag).arg(rows).toUtf8());
        } catch (const data::DbError& e) {
            file.write(QStringLiteral("failed %1 %2\n").arg(a.tag, e.message().simplified()).toUtf8());
        }
    }
    if (!pairs) {
        // This process's index of the dates must agree with the file, which
        // the other processes changed meanwhile.
        try {
            auto db = data::Database::open(path);
            // Holding the write lock, so that nobody changes the file between
            // the two answers.
            data::Transaction hold(*db);
            QStringList everyone;
            for (int i = 0; i < kStudents; ++i)
                everyone << studentNumber(i);
            for (int day = 1; day <= 4; ++day) {
                const dates::HijriDate d{1446, 3, day};
                QSet<QString> literal;
                for (const QString& number : everyone) {
                    if (db->openDynaset(data::studentRowsOnDateQuery(number, d)).recordCount() > 0)
                        literal.insert(number);
                }
                if (data::lateStudentsOn(*db, everyone, d) != literal)
                    file.write(QStringLiteral("failed index-w%1 day %2 disagrees with the file\n")
                                   .arg(id)
                                   .arg(day)
                                   .toUtf8());
            }
        } catch (const data::DbError& e) {
            file.write(
                QStringLiteral("failed index-w%1 %2\n").arg(id).arg(e.message().simplified()).toUtf8());
        }
    }
    return 0;
}

struct LogSummary {
    QSet<QString> clearsBegun, clearsDone, recordsDone; // crash pairs, by tag
    QHash<QString, int> begun;                          // tag -> rows the recording adds (0 for clearing)
    QSet<QString> done;
    int deleted = 0;
    int failed = 0;
    int recordedRows = 0;
    QStringList failures;
    std::vector<double> actionMs; // the clerks' run: each finished action's time
};

void readLog(const QString& path, LogSummary& s) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QHash<QString, int> pending;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QStringList parts = QString::fromUtf8(raw).split(u' ');
        if (parts.size() >= 4 && parts[0] == u"begin") {
            if (parts[2] == u"record")
                s.begun.insert(parts[1], parts[3].toInt());
            else
                s.clearsBegun.insert(parts[1]);
            pending.insert(parts[1], parts[2] == u"record");
        } else if (parts.size() >= 3 && parts[0] == u"done") {
            const bool record = pending.value(parts[1]);
            (record ? s.recordsDone : s.clearsDone).insert(parts[1]);
            s.done.insert(parts[1] + (record ? QStringLiteral(":record") : QStringLiteral(":clear")));
            (record ? s.recordedRows : s.deleted) += parts[2].toInt();
            if (parts.size() >= 4)
                s.actionMs.push_back(parts[3].toDouble());
        } else if (parts.size() >= 2 && parts[0] == u"failed") {
            ++s.failed;
            s.failures << QString::fromUtf8(raw);
        }
    }
}

// The checks on the file; returns the problems found.
// The file opens, passes the integrity check, and every student's rows are
// numbered exactly 1, 2, ... n (1.4 is no row number). Rows per action tag
// and the row count go to the caller. Any error is a problem, never an
// abort.
QStringList checkNumbering(const QString& school, QHash<QString, int>* perTag, int* rowCount) {
    QStringList problems;
    try {
        auto db = data::Database::open(school);
        if (!data::isServerAddress(school)) {
            const auto integrity = db->queryRows({QStringLiteral("PRAGMA integrity_check"), {}});
            if (integrity.empty() || integrity.front().value(0).toString() != u"ok")
                problems << QStringLiteral("integrity_check failed");
        }
        QHash<QString, QList<double>> numbers;
        int rows = 0;
        for (const auto& r :
             db->queryRows({QStringLiteral("select numberh, mosalsal, alsabab from st_takhir"), {}})) {
            bool ok = false;
            const double mosalsal = r.value(1).toDouble(&ok);
            numbers[r.value(0).toString()].append(ok && !r.value(1).isNull() ? mosalsal : -1);
            if (perTag)
                (*perTag)[r.value(2).toString()] += 1;
            ++rows;
        }
        if (rowCount)
            *rowCount = rows;
        for (auto it = numbers.begin(); it != numbers.end(); ++it) {
            QList<double> got = it.value();
            std::sort(got.begin(), got.end());
            for (int k = 0; k < got.size(); ++k) {
                if (got[k] != double(k + 1)) {
                    QStringList t;
                    for (double v : got)
                        t << QString::number(v, 'g', 15);
                    problems << QStringLiteral("%1 is numbered %2").arg(it.key(), t.join(u','));
                    break;
                }
            }
        }
    } catch (const data::DbError& e) {
        problems << QStringLiteral("error reading the file: ") + e.message().simplified();
    } catch (const std::exception& e) {
        problems << QStringLiteral("error reading the file: ") + QString::fromLocal8Bit(e.what());
    }
    return problems;
}

QStringList checkFile(const QString& school, const LogSummary& log, bool lastActionMayBeCut) {
    QHash<QString, int> perTag;
    int rows = 0;
    QStringList problems = checkNumbering(school, &perTag, &rows);
    // Every remaining row belongs to a recording that was at least begun;
    // no recording left more rows than it added.
    for (auto it = perTag.begin(); it != perTag.end(); ++it) {
        if (!log.begun.contains(it.key()))
            problems << QStringLiteral("rows of an unknown action %1").arg(it.key());
        else if (it.value() > log.begun.value(it.key()))
            problems
                << QStringLiteral("action %1 has %2 rows, more than it added").arg(it.key()).arg(it.value());
    }
    if (!lastActionMayBeCut) {
        const int expected = log.recordedRows - log.deleted;
        if (rows != expected)
            problems << QStringLiteral("%1 rows in the file, %2 expected").arg(rows).arg(expected);
    }
    return problems;
}

// Starts a process of this tool per worker, `command dir number settings...
// log`, the log being `<log>-<number>.log` in the folder, and waits for all of
// them; false when any did not end well.
bool runWorkers(const QString& command, const QString& dir, int count, const QStringList& settings,
                const QString& log) {
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int p = 0; p < count; ++p) {
        auto proc = std::make_unique<QProcess>();
        proc->setProcessChannelMode(QProcess::ForwardedChannels);
        proc->start(QCoreApplication::applicationFilePath(),
                    QStringList{command, dir, QString::number(p)} + settings +
                        QStringList{QDir(dir).filePath(QStringLiteral("%1-%2.log").arg(log).arg(p))});
        workers.push_back(std::move(proc));
    }
    bool ok = true;
    for (auto& w : workers) {
        w->waitForFinished(-1);
        ok = ok && w->exitStatus() == QProcess::NormalExit && w->exitCode() == 0;
    }
    return ok;
}

int concurrent(const QString& dir, int processes, int actions, quint32 seed, int schools) {
    if (!createSchool(dir, false, schools))
        return 2;
    QElapsedTimer timer;
    timer.start();
    const bool ok = runWorkers(QStringLiteral("worker"), dir, processes,
                               {QString::number(actions), QString::number(seed)}, QStringLiteral("worker"));
    // Each school holds what its own workers did, and nothing of another's.
    LogSummary log;
    QStringList problems;
    const QStringList locations = schoolsAt(dir);
    for (int k = 0; k < locations.size(); ++k) {
        LogSummary own;
        for (int p = k; p < processes; p += int(locations.size())) {
            readLog(QDir(dir).filePath(QStringLiteral("worker-%1.log").arg(p)), own);
            readLog(QDir(dir).filePath(QStringLiteral("worker-%1.log").arg(p)), log);
        }
        for (const QString& problem : checkFile(locations[k], own, false))
            problems << (locations.size() == 1 ? problem
                                               : QStringLiteral("school %1: ").arg(k + 1) + problem);
    }
    if (!ok)
        problems << QStringLiteral("a worker did not finish normally");
    if (log.done.size() != processes * actions)
        problems << QStringLiteral("%1 of %2 actions finished").arg(log.done.size()).arg(processes * actions);
    for (const QString& f : log.failures)
        problems << f;
    std::printf(
        "concurrent: %d processes x %d actions on %d schools in %lld ms; %d rows recorded, %d deleted, %d "
        "failed; %s\n",
        processes, actions, int(locations.size()), static_cast<long long>(timer.elapsed()), log.recordedRows,
        log.deleted, log.failed, problems.isEmpty() ? "all checks hold" : "PROBLEMS:");
    for (const QString& p : problems)
        std::printf("  %s\n", qPrintable(p));
    return problems.isEmpty() ? 0 : 1;
}

// Crash pairs: three rows or none for every pair, three after a finished
// recording whose clearing never began, none after a finished clearing.
QStringList checkPairs(const QString& dir, const LogSummary& log) {
    QStringList problems;
    QHash<QString, int> rows;
    try {
        auto db = data::Database::open(schoolAt(dir));
        for (const auto& r :
             db->queryRows({QStringLiteral("select alsabab, count(*) from st_takhir group by alsabab"), {}}))
            rows.insert(r.value(0).toString(), r.value(1).toInt());
    } catch (const data::DbError& e) {
        return {QStringLiteral("error reading the file: ") + e.message().simplified()};
    }
    for (auto it = log.begun.begin(); it != log.begun.end(); ++it) {
        const int n = rows.value(it.key());
        if (n != 0 && n != it.value())
            problems << QStringLiteral("pair %1 has %2 of %3 rows").arg(it.key()).arg(n).arg(it.value());
        if (log.recordsDone.contains(it.key()) && !log.clearsBegun.contains(it.key()) && n != it.value())
            problems << QStringLiteral("finished recording %1 is missing").arg(it.key());
        if (log.clearsDone.contains(it.key()) && n != 0)
            problems << QStringLiteral("finished clearing %1 left rows").arg(it.key());
    }
    return problems;
}

int crash(const QString& dir, int kills, quint32 seed) {
    if (!createSchool(dir))
        return 2;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delay(5, 120);
    QElapsedTimer timer;
    timer.start();
    int actionsDone = 0;
    int problemsFound = 0;
    LogSummary total;
    for (int k = 0; k < kills; ++k) {
        const QString log = QDir(dir).filePath(QStringLiteral("crash-%1.log").arg(k));
        QProcess proc;
        proc.setProcessChannelMode(QProcess::ForwardedChannels);
        proc.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("crash-worker"), dir, QString::number(k), QStringLiteral("-1"),
                    QString::number(seed), log});
        proc.waitForStarted();
        // The kill falls among the worker's writes, not into its start (a
        // slow start, as under a sanitizer, would otherwise take the whole
        // delay): the delay counts from its first "begin" line.
        QElapsedTimer starting;
        starting.start();
        while (QFileInfo(log).size() == 0 && starting.elapsed() < 10000 && proc.state() == QProcess::Running)
            QThread::msleep(1);
        QThread::msleep(delay(rng));
        ::kill(static_cast<pid_t>(proc.processId()), SIGKILL);
        proc.waitForFinished(-1);
        readLog(log, total);
        // The action cut by the kill may be there wholly or not at all;
        // every action logged as done must be there.
        QStringList problems = checkFile(schoolAt(dir), total, true);
        problems += checkPairs(dir, total);
        for (const QString& f : total.failures)
            problems << f;
        total.failures.clear();
        if (!problems.isEmpty()) {
            ++problemsFound;
            std::printf("after kill %d:\n", k + 1);
            for (const QString& p : problems)
                std::printf("  %s\n", qPrintable(p));
        }
    }
    actionsDone = total.done.size();
    std::printf("crash: %d kills, %d actions finished in %lld ms; %s\n", kills, actionsDone,
                static_cast<long long>(timer.elapsed()),
                problemsFound == 0 ? "every check held after every kill" : "PROBLEMS (above)");
    return problemsFound == 0 && actionsDone > 0 ? 0 : 1;
}

// The gates' day: today, with the clock starting at 7:30 when the run
// starts, so that every scan comes after the start of the school day.
QDateTime gateClockStart() {
    return QDateTime(QDate::currentDate(), QTime(7, 30));
}

// A gate: scans numbers at the given rate and logs each outcome,
// "stored|already|unknown <number>" or "failed <number> <message>".
int gateWorker(const QString& dir, int id, int scans, int perMinute, quint32 seed, const QString& log) {
    QFile file(log);
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered))
        return 3;
    std::mt19937 rng(seed + 7919u * id);
    std::uniform_int_distribution<int> student(0, kGateStudents - 1);
    std::uniform_int_distribution<int> kind(0, 99);
    QElapsedTimer elapsed;
    elapsed.start();
    const QDateTime start = gateClockStart();
    lateness::GateSetup setup;
    setup.schoolPath = schoolAt(dir);
    lateness::Gate gate(setup, [&] { return start.addMSecs(elapsed.elapsed()); });
    const qint64 pauseMs = perMinute > 0 ? 60000 / perMinute : 0;
    for (int i = 0; i < scans; ++i) {
        const QString number =
            kind(rng) < 10 ? QStringLiteral("X%1-%2").arg(id).arg(i) : gateStudent(student(rng));
        try {
            const lateness::ScanResult result = gate.scan(number);
            const char* outcome = result.outcome == lateness::ScanOutcome::Stored         ? "stored"
                                  : result.outcome == lateness::ScanOutcome::AlreadyToday ? "already"
                                  : result.outcome == lateness::ScanOutcome::Unknown      ? "unknown"
                                                                                          : "other";
            file.write(QStringLiteral("%1 %2\n").arg(QString::fromLatin1(outcome), number).toUtf8());
        } catch (const data::DbError& e) {
            file.write(QStringLiteral("failed %1 %2\n").arg(number, e.message().simplified()).toUtf8());
        }
        const qint64 next = (i + 1) * pauseMs;
        if (next > elapsed.elapsed())
            QThread::msleep(static_cast<unsigned long>(next - elapsed.elapsed()));
    }
    return 0;
}

int gates(const QString& dir, int count, int scans, int perMinute, quint32 seed) {
    if (!createSchool(dir, true))
        return 2;
    QElapsedTimer timer;
    timer.start();
    const bool ok = runWorkers(QStringLiteral("gate-worker"), dir, count,
                               {QString::number(scans), QString::number(perMinute), QString::number(seed)},
                               QStringLiteral("gate"));
    QStringList problems;
    if (!ok)
        problems << QStringLiteral("a gate did not finish normally");
    QHash<QString, int> outcomes;
    QHash<QString, int> storedPerStudent;
    QSet<QString> scannedKnown;
    for (int p = 0; p < count; ++p) {
        QFile file(QDir(dir).filePath(QStringLiteral("gate-%1.log").arg(p)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QStringList parts = QString::fromUtf8(raw).split(u' ');
            if (parts.size() < 2)
                continue;
            ++outcomes[parts[0]];
            if (parts[0] == u"stored")
                ++storedPerStudent[parts[1]];
            if (parts[0] == u"stored" || parts[0] == u"already")
                scannedKnown.insert(parts[1]);
            if (parts[0] == u"failed" || parts[0] == u"other")
                problems << QString::fromUtf8(raw);
        }
    }
    const int total = outcomes.value("stored") + outcomes.value("already") + outcomes.value("unknown") +
                      outcomes.value("failed") + outcomes.value("other");
    if (total != count * scans)
        problems << QStringLiteral("%1 of %2 scans logged").arg(total).arg(count * scans);
    // The day's rows: one per student scanned, none for anyone else.
    const dates::HijriDate day = dates::shiftedToday(gateClockStart().date(), dates::kNoShiftIndex);
    QHash<QString, int> rowsToday;
    try {
        auto db = data::Database::open(schoolAt(dir));
        for (const auto& r : db->queryRows(data::studentsOnDateQuery(day)))
            ++rowsToday[r.value(0).toString()];
    } catch (const data::DbError& e) {
        problems << QStringLiteral("error reading the file: ") + e.message().simplified();
    }
    for (auto it = rowsToday.begin(); it != rowsToday.end(); ++it) {
        if (it.value() != 1)
            problems << QStringLiteral("%1 has %2 rows on the day").arg(it.key()).arg(it.value());
        if (!scannedKnown.contains(it.key()))
            problems << QStringLiteral("%1 has a row but was never scanned").arg(it.key());
    }
    for (const QString& number : scannedKnown) {
        if (rowsToday.value(number) != 1)
            problems
                << QStringLiteral("%1 was scanned but has %2 rows").arg(number).arg(rowsToday.value(number));
        if (storedPerStudent.value(number) != 1)
            problems
                << QStringLiteral("%1 was stored %2 times").arg(number).arg(storedPerStudent.value(number));
    }
    problems += checkNumbering(schoolAt(dir), nullptr, nullptr);
    std::printf(
        "gate: %d gates x %d scans in %lld ms; %d stored, %d already recorded, %d unknown, %d failed; "
        "%s\n",
        count, scans, static_cast<long long>(timer.elapsed()), outcomes.value("stored"),
        outcomes.value("already"), outcomes.value("unknown"), outcomes.value("failed"),
        problems.isEmpty() ? "all checks hold" : "PROBLEMS:");
    for (const QString& p : problems)
        std::printf("  %s\n", qPrintable(p));
    return problems.isEmpty() ? 0 : 1;
}

// The clerks' day in a district: on schools that are already on the server
// (tardel-copy made them; nothing is made or emptied there), several clerks
// per school record and clear lateness for the same few students of their
// school, one action every pause, for a bounded time. The rows go on a date
// of their own (kClerkYear) so that they stay apart from the school's own.
constexpr int kClerkYear = 1440;
// The clerks stop sooner when this file appears in the folder.
const QString kStopFileName = QStringLiteral("stop");
constexpr int kClerkStudents = 12;

// The students a school's clerks share: the last ones by number.
QStringList clerkStudents(const QString& school) {
    QStringList numbers;
    auto db = data::Database::open(school);
    for (const auto& r :
         db->queryRows({QStringLiteral("select numberh from st_student order by numberh desc limit %1")
                            .arg(kClerkStudents),
                        {}}))
        numbers << r.value(0).toString();
    return numbers;
}

int clerkWorker(const QString& dir, int id, int seconds, int pauseMs, quint32 seed, const QString& log) {
    QFile file(log);
    if (!file.open(QIODevice::Append | QIODevice::Unbuffered))
        return 3;
    std::mt19937 rng(seed + 7919u * id);
    const QString school = schoolAt(dir, id);
    QStringList students;
    try {
        students = clerkStudents(school);
    } catch (const data::DbError& e) {
        file.write(QStringLiteral("failed students-w%1 %2\n").arg(id).arg(e.message().simplified()).toUtf8());
        return 0;
    }
    if (students.isEmpty()) {
        file.write(QStringLiteral("failed students-w%1 the school has no students\n").arg(id).toUtf8());
        return 0;
    }
    std::uniform_int_distribution<int> student(0, int(students.size()) - 1);
    std::uniform_int_distribution<int> size(1, 3);
    std::uniform_int_distribution<int> day(1, 4);
    std::uniform_int_distribution<int> kind(0, 99);
    // Clerks do not all press at the same moment.
    std::uniform_int_distribution<int> pause(pauseMs / 2, pauseMs + pauseMs / 2);
    QElapsedTimer elapsed;
    elapsed.start();
    QThread::msleep(static_cast<unsigned long>(pause(rng)));
    const QString stop = QDir(dir).filePath(kStopFileName);
    for (int i = 0; elapsed.elapsed() < seconds * 1000LL && !QFile::exists(stop); ++i) {
        Action a;
        a.record = kind(rng) < 60;
        QSet<int> picked;
        const int n = std::min(size(rng), int(students.size()));
        while (picked.size() < n)
            picked.insert(student(rng));
        for (int k : picked)
            a.numbers << students[k];
        a.day = day(rng);
        a.month = 1;
        a.year = kClerkYear;
        a.tag = QStringLiteral("d-w%1-a%2").arg(id).arg(i);
        file.write(QStringLiteral("begin %1 %2 %3\n")
                       .arg(a.tag, a.record ? "record" : "clear")
                       .arg(a.numbers.size())
                       .toUtf8());
        QElapsedTimer took;
        took.start();
        try {
            const int rows = perform(school, a);
            file.write(QStringLiteral("done %1 %2 %3\n")
                           .arg(a.tag)
                           .arg(rows)
                           .arg(double(took.nsecsElapsed()) / 1e6, 0, 'f', 2)
                           .toUtf8());
        } catch (const data::DbError& e) {
            file.write(QStringLiteral("failed %1 %2\n").arg(a.tag, e.message().simplified()).toUtf8());
        }
        if (pauseMs > 0)
            QThread::msleep(static_cast<unsigned long>(pause(rng)));
    }
    return 0;
}

// The clerks' rows of a school: the students' rows all numbered 1..n, no
// action with more rows than it added, and as many rows on the clerks'
// date as the finished actions left.
QStringList checkClerkRows(const QString& school, const LogSummary& log) {
    QStringList problems;
    try {
        const QStringList students = clerkStudents(school);
        auto db = data::Database::open(school);
        QHash<QString, QList<double>> numbers;
        QHash<QString, int> perTag;
        int tagged = 0;
        data::SqlText sql{
            QStringLiteral("select numberh, mosalsal, alsabab, date1_y from st_takhir where numberh in (") +
                data::placeholders(int(students.size())) + u')',
            {}};
        for (const QString& n : students)
            sql.params << n;
        for (const auto& r : db->queryRows(sql)) {
            numbers[r.value(0).toString()].append(r.value(1).toDouble());
            if (r.value(3).toInt() == kClerkYear) {
                ++perTag[r.value(2).toString()];
                ++tagged;
            }
        }
        for (auto it = numbers.begin(); it != numbers.end(); ++it) {
            QList<double> got = it.value();
            std::sort(got.begin(), got.end());
            for (int k = 0; k < got.size(); ++k) {
                if (got[k] != double(k + 1)) {
                    problems << QStringLiteral("%1 is not numbered 1 to %2").arg(it.key()).arg(got.size());
                    break;
                }
            }
        }
        for (auto it = perTag.begin(); it != perTag.end(); ++it) {
            if (!log.begun.contains(it.key()))
                problems << QStringLiteral("rows of an unknown action %1").arg(it.key());
            else if (it.value() > log.begun.value(it.key()))
                problems << QStringLiteral("action %1 has %2 rows, more than it added")
                                .arg(it.key())
                                .arg(it.value());
        }
        if (tagged != log.recordedRows - log.deleted)
            problems << QStringLiteral("%1 rows of the clerks, %2 expected")
                            .arg(tagged)
                            .arg(log.recordedRows - log.deleted);
    } catch (const data::DbError& e) {
        problems << QStringLiteral("error reading the school: ") + e.message().simplified();
    }
    return problems;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

int clerks(const QString& dir, const QStringList& schemas, int perSchool, int seconds, int pauseMs,
           quint32 seed) {
    if (g_server.isEmpty() || schemas.isEmpty()) {
        std::fprintf(stderr, "tardel-stress clerks: give --server URL and --schools schema,schema,...\n");
        return 2;
    }
    // Only logs go into the folder; the same rule as for the other runs.
    if (!emptyOwnFolder(dir))
        return 2;
    QStringList locations;
    for (const QString& schema : schemas)
        locations << data::inSchema(g_server, schema);
    handSchools(locations);
    // The clerks' date starts empty, as the program itself clears it: an
    // earlier run's rows would be counted as this one's.
    try {
        for (const QString& school : locations) {
            const QStringList students = clerkStudents(school);
            for (int day = 1; day <= 4; ++day)
                data::clearLatenessAt(school, students, dates::HijriDate{kClerkYear, 1, day});
        }
    } catch (const data::DbError& e) {
        std::fprintf(stderr, "tardel-stress: %s\n", e.message().toUtf8().constData());
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    const int processes = perSchool * int(locations.size());
    const bool ok = runWorkers(QStringLiteral("clerk-worker"), dir, processes,
                               {QString::number(seconds), QString::number(pauseMs), QString::number(seed)},
                               QStringLiteral("clerk"));
    QStringList problems;
    if (!ok)
        problems << QStringLiteral("a clerk's process did not finish normally");
    const qint64 ran = timer.elapsed();
    LogSummary all;
    for (int k = 0; k < locations.size(); ++k) {
        LogSummary own;
        for (int p = k; p < processes; p += int(locations.size())) {
            readLog(QDir(dir).filePath(QStringLiteral("clerk-%1.log").arg(p)), own);
            readLog(QDir(dir).filePath(QStringLiteral("clerk-%1.log").arg(p)), all);
        }
        for (const QString& problem : checkClerkRows(locations[k], own))
            problems << schemas[k] + QStringLiteral(": ") + problem;
    }
    for (const QString& f : all.failures)
        problems << f;
    std::printf(
        "clerks: %d schools x %d clerks for at most %d s (%lld ms); %d actions, %d failed; action median %.1f ms, "
        "95th percentile %.1f ms; %s\n",
        int(locations.size()), perSchool, seconds, static_cast<long long>(ran), int(all.done.size()),
        all.failed, percentile(all.actionMs, 0.5), percentile(all.actionMs, 0.95),
        problems.isEmpty() ? "all checks hold" : "PROBLEMS:");
    for (const QString& p : problems.mid(0, 50))
        std::printf("  %s\n", qPrintable(p));
    return problems.isEmpty() ? 0 : 1;
}

// Checks a folder as it stands, changing nothing: the file opens, passes the
// integrity check and numbers every student's rows 1..n.
int verify(const QString& dir) {
    const QStringList schools = schoolsAt(dir);
    for (const QString& school : schools) {
        if (!data::isServerAddress(school) && !QFile::exists(school)) {
            std::printf("verify: FAILED\n  no %s in %s\n", qPrintable(QFileInfo(school).fileName()),
                        qPrintable(QDir::toNativeSeparators(dir)));
            return 1;
        }
    }
    int rows = 0;
    QStringList problems;
    for (const QString& school : schools) {
        int own = 0;
        problems += checkNumbering(school, nullptr, &own);
        rows += own;
    }
    std::printf("verify: %d rows; %s\n", rows, problems.isEmpty() ? "all checks hold" : "FAILED");
    for (const QString& p : problems)
        std::printf("  %s\n", qPrintable(p));
    return problems.isEmpty() ? 0 : 1;
}

} // namespace

int run(QCoreApplication& app);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Whatever goes wrong, the run ends with a verdict, not an abort.
    try {
        return run(app);
    } catch (const data::DbError& e) {
        std::printf("FAILED: %s\n", qPrintable(e.message().simplified()));
    } catch (const std::exception& e) {
        std::printf("FAILED: %s\n", e.what());
    }
    return 1;
}

int run(QCoreApplication& app) {
    const QStringList args = app.arguments();
    auto option = [&args](const QString& name, const QString& fallback) {
        const int i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    if (args.size() >= 8 && args[1] == u"gate-worker")
        return gateWorker(args[2], args[3].toInt(), args[4].toInt(), args[5].toInt(), args[6].toUInt(),
                          args[7]);
    if (args.size() >= 8 && args[1] == u"clerk-worker")
        return clerkWorker(args[2], args[3].toInt(), args[4].toInt(), args[5].toInt(), args[6].toUInt(),
                           args[7]);
    if (args.size() >= 7 && (args[1] == u"worker" || args[1] == u"crash-worker"))
        return worker(args[2], args[3].toInt(), args[4].toInt(), args[5].toUInt(), args[6],
                      args[1] == u"crash-worker");
    const QString dir = option(QStringLiteral("--dir"), QString());
    if (dir.isEmpty()) {
        std::fprintf(stderr, "usage: tardel-stress concurrent|crash|verify|gate|clerks --dir DIR [...]\n");
        return 2;
    }
    if (args.size() > 1 && args[1] == u"verify")
        return verify(dir);
    const quint32 seed = option(QStringLiteral("--seed"), QStringLiteral("1")).toUInt();
    g_server = option(QStringLiteral("--server"), QString());
    if (args.size() > 1 && args[1] == u"concurrent")
        return concurrent(dir, option("--processes", "4").toInt(), option("--actions", "500").toInt(), seed,
                          std::max(1, option("--schools", "1").toInt()));
    if (args.size() > 1 && args[1] == u"clerks")
        return clerks(dir, option("--schools", QString()).split(u',', Qt::SkipEmptyParts),
                      std::max(1, option("--per-school", "8").toInt()),
                      std::max(1, option("--seconds", "60").toInt()),
                      std::max(0, option("--pause-ms", "2000").toInt()), seed);
    if (args.size() > 1 && args[1] == u"crash")
        return crash(dir, option("--kills", "50").toInt(), seed);
    if (args.size() > 1 && args[1] == u"gate")
        return gates(dir, option("--gates", "2").toInt(), option("--scans", "500").toInt(),
                     option("--per-minute", "100").toInt(), seed);
    std::fprintf(stderr, "usage: tardel-stress concurrent|crash|verify|gate|clerks --dir DIR [...]\n");
    return 2;
}
