// The cost of the record of who changed what (data/audit.h): recording 40
// students on the server with the record and without it, and reading one
// student's history of 129 writes from a school file and from the server.
// The file part always runs; the server part beside a server of its own
// (scripts/with-postgres tardel-bench-audit), which names it in
// TARDEL_TEST_PG_URL.
#include "data/audit.h"
#include "data/database.h"
#include "data/lateness_writes.h"
#include "data/school_files.h"
#include "data/server_address.h"
#include "schema.h"
#include "school_setup/new_school.h"
#include "server_copy.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>

using namespace tardel;

namespace {

constexpr int kStudents = 2000;
constexpr int kHistory = 129;
const QString kStudentWithHistory = QStringLiteral("5000");

QString numberOf(int i) {
    return QString::number(5000 + i);
}

data::LatenessEntry entryOn(int day, int month) {
    data::LatenessEntry entry;
    entry.date = dates::HijriDate{1499, month, day};
    entry.excuse = 0;
    entry.lateType = 1;
    entry.term = 1;
    entry.weekNo = 1;
    entry.duration = QStringLiteral("1900-01-01 00:10:00");
    return entry;
}

// The first student's 129 rows, each its own recording, on days of their
// own.
void recordHistory(const QString& location) {
    for (int i = 0; i < kHistory; ++i)
        data::recordLatenessAt(location, {kStudentWithHistory}, entryOn(1 + i % 28, 1 + i / 28));
}

QStringList fortyStudents() {
    QStringList numbers;
    for (int i = 0; i < 40; ++i)
        numbers << numberOf(100 + 7 * i);
    return numbers;
}

struct Place {
    QString location;
    QString databaseUrl; // a server's database, for psql; empty for a file
};

struct Places {
    Place file;                // a school made by the program, with its record
    Place serverOff, serverOn; // the same school on the server, without and with it
};
Places g_places;

// Hundreds of recordings and clearings of the same 40 students on the same
// date leave the server's table and its date index full of dead rows, and
// each repetition came out slower than the one before (8.6 ms to 20 ms).
// A school's day sees a few of them and autovacuum the rest; the benchmark
// vacuums now and then, outside the timing, so both copies stay alike.
void vacuumNowAndThen(const Place& place, int iteration) {
    if (place.databaseUrl.isEmpty() || iteration % 25 != 0)
        return;
    QProcess psql;
    psql.start(QStringLiteral("psql"), {QStringLiteral("-qX"), place.databaseUrl, QStringLiteral("-c"),
                                        QStringLiteral("vacuum public.st_takhir")});
    if (!psql.waitForFinished(60000) || psql.exitCode() != 0)
        qFatal("psql could not vacuum the benchmark's table: %s", psql.readAllStandardError().constData());
}

void BM_HistoryOf129(benchmark::State& state, const Place* place) {
    for (auto _ : state) {
        const auto changes = data::studentLatenessHistoryAt(place->location, kStudentWithHistory);
        if (changes.size() != size_t(kHistory))
            state.SkipWithError("the history does not hold the 129 writes");
    }
}

void BM_Record40(benchmark::State& state, const Place* place) {
    const QStringList numbers = fortyStudents();
    const auto entry = entryOn(1, 12);
    int iteration = 0;
    for (auto _ : state) {
        if (!data::recordLatenessAt(place->location, numbers, entry).isEmpty())
            state.SkipWithError("students already recorded on the benchmark's date");
        state.PauseTiming();
        data::clearLatenessAt(place->location, numbers, *entry.date);
        vacuumNowAndThen(*place, ++iteration);
        state.ResumeTiming();
    }
}

QString makeFileSchool(const QString& root) {
    school_setup::NewSchool school;
    school.name = QStringLiteral("مدرسة القياس");
    school.code = QStringLiteral("900");
    QString csv = QStringLiteral("رقم الطالب,اسم الطالب,الصف,الفصل\n");
    for (int i = 0; i < kStudents; ++i)
        csv += QStringLiteral("%1,طالب رقم %2 بن علي,الأول المتوسط,أ\n").arg(numberOf(i)).arg(i);
    auto rows = school_setup::csvRows(csv.toUtf8());
    school.roster = school_setup::readRoster(*rows);
    const QString folder = root + QStringLiteral("/file");
    school_setup::makeSchool(folder, school);
    const QString path = data::schoolDbPath(folder, school.code);
    // Other students' writes around it: 40 students on 50 days.
    for (int d = 0; d < 50; ++d)
        data::recordLatenessAt(path, fortyStudents(), entryOn(1 + d % 28, 6 + d / 28));
    recordHistory(path);
    return path;
}

// The same 2,000 students and 20,000 older rows in a stand-in folder,
// copied into a database of the server.
Place serverSchool(const QString& root, const QString& database, bool audit) {
    const QString folder = root + u'/' + database;
    QDir().mkpath(folder);
    {
        schema::Writer shared(folder + u'/' + data::kSharedDbName);
        shared.createSharedTables();
        schema::Writer school(folder + u'/' + data::kDefaultSchoolDbName);
        school.createSchoolTables(false);
        std::vector<schema::Student> students;
        for (int i = 0; i < kStudents; ++i)
            students.push_back({numberOf(i), QStringLiteral("طالب"), QStringLiteral("علي"), QVariant(),
                                QStringLiteral("الحربي"), 1, 1});
        school.addStudents(students);
        std::vector<schema::Lateness> rows;
        for (int i = 0; i < 20000; ++i)
            rows.push_back({numberOf(1 + i % (kStudents - 1)), i / (kStudents - 1) + 1, 1 + i % 28, 1 + i % 5,
                            1498, 0, 1, 1, QString(), 1, schema::storedDuration(0, 10)});
        school.addLateness(rows);
    }
    const QString base = qEnvironmentVariable("TARDEL_TEST_PG_URL");
    data::Database::open(data::inSchema(base, QStringLiteral("public")))
        ->execute({QStringLiteral("create database ") + database, {}});
    QUrl url(base);
    url.setPath(u'/' + database);
    copy::copyDataFolder(folder, data::parseServerAddress(url.toString()), [](const QString&) {},
                         {.addToSchoolList = false, .withAudit = audit});
    const QString location = data::inSchema(url.toString(), QStringLiteral("public"));
    auto db = data::Database::open(location);
    db->execute({QStringLiteral("create index on st_takhir (date1_y, date1_m, date1_d)"), {}});
    db->execute({QStringLiteral("create index on st_takhir (numberh)"), {}});
    // The record holds more than this student's writes: every older row
    // changed once. Both copies take the change, so that their tables hold
    // the same live and dead rows and differ only in the record.
    db->execute({QStringLiteral("update st_takhir set alsabab = 'x'"), {}});
    db->execute({QStringLiteral("analyze"), {}});
    db.reset();
    if (audit)
        recordHistory(location);
    return {location, url.toString()};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    data::setClerkName(QStringLiteral("قياس"));
    g_places.file = {makeFileSchool(root.path()), {}};
    benchmark::RegisterBenchmark("BM_HistoryOf129/file", BM_HistoryOf129, &g_places.file)
        ->Unit(benchmark::kMillisecond);
    if (!qEnvironmentVariableIsEmpty("TARDEL_TEST_PG_URL")) {
        g_places.serverOff = serverSchool(root.path(), QStringLiteral("bench_off"), false);
        g_places.serverOn = serverSchool(root.path(), QStringLiteral("bench_on"), true);
        benchmark::RegisterBenchmark("BM_HistoryOf129/server", BM_HistoryOf129, &g_places.serverOn)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_Record40/server/audit_off", BM_Record40, &g_places.serverOff)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_Record40/server/audit_on", BM_Record40, &g_places.serverOn)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_Record40/file/audit_on", BM_Record40, &g_places.file)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    data::Database::closeIdleConnections();
    return 0;
}
