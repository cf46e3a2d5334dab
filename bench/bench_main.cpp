// Benchmarks of the clerk's hot paths on a large school. The data folder
// (a default school file, raRUVI.mdb) comes from TARDEL_BENCH_DATA; it is
// written by tardel-sample-data and changed by the write benchmarks. It may
// also be a server address holding the same school.
#include "data/database.h"
#include "data/date_index.h"
#include "data/lateness_writes.h"
#include "data/school_files.h"
#include "data/server_address.h"
#include "data/sql_texts.h"
#include "dates/duration.h"
#include "dates/hijri_calendar.h"
#include "documents/charts/lateness_charts.h"
#include "documents/late_list_sheet.h"
#include "documents/summary_sheet.h"
#include "gate/gate_window.h"
#include "lateness/chart_figures.h"
#include "lateness/school_session.h"
#include "lateness/summary.h"
#include "main_screen/main_window.h"
#include "output/write_sheet.h"
#include "report/student_report.h"
#include "schema.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace tardel;

namespace {

QString dataDir() {
    return QString::fromLocal8Bit(qgetenv("TARDEL_BENCH_DATA"));
}
// The single school: raRUVI.mdb, or the server's public schema when
// TARDEL_BENCH_DATA is a server address (the school copied by tardel-copy),
// or the schema the address names after "#" (one school of many in one
// database, the first of its school list).
QString schoolFile() {
    const QString location = dataDir();
    if (data::isServerAddress(location) && location.contains(u'#'))
        return location;
    return data::defaultSchoolDbPath(location);
}

class SilentPlatform final : public platform::Platform {
public:
    void showError(QWidget*, const QString&, const QString& text) override {
        qFatal("unexpected error box: %s", qPrintable(text));
    }
    void quit() override {}
    QString askSavePath(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString askOpenPath(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    void printWithPreview(QWidget*, const std::function<void(QPagedPaintDevice&)>&) override {}
    QString documentsFolder() const override { return {}; }
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
};

SilentPlatform g_platform;
QTemporaryDir* g_offsetDir = nullptr;

platform::Environment environment() {
    platform::Environment env;
    env.dataDir = dataDir();
    env.offsetDir = g_offsetDir->path();
    env.platform = &g_platform;
    return env;
}

// The main window on the whole school.
std::unique_ptr<main_screen::MainWindow> wholeSchoolWindow() {
    auto w = std::make_unique<main_screen::MainWindow>(environment());
    w->load();
    w->findChild<QCheckBox*>(QStringLiteral("Check2"))->setChecked(true);
    return w;
}

void BM_RosterSplitWholeSchool(benchmark::State& state) {
    auto w = wholeSchoolWindow();
    for (auto _ : state)
        w->splitRoster();
}

// The first split after the file changed (a recording, a clearing, another
// program's write): the in-memory index of the dates is read again.
void BM_RosterSplitAfterChange(benchmark::State& state) {
    auto w = wholeSchoolWindow();
    auto other = data::Database::open(schoolFile());
    for (auto _ : state) {
        state.PauseTiming();
        other->execute(
            {QStringLiteral("update st_takhir set Edit_NO = 1 - coalesce(Edit_NO, 0) where rowid = 1"), {}});
        state.ResumeTiming();
        w->splitRoster();
    }
}

void BM_DateKeystrokeWholeSchool(benchmark::State& state) {
    auto w = wholeSchoolWindow();
    QLineEdit* day = w->findChild<QLineEdit*>(QStringLiteral("Text1(0)"));
    const QString today = day->text();
    bool flip = false;
    for (auto _ : state) {
        day->setText(flip ? today : QStringLiteral("1"));
        flip = !flip;
    }
}

// One keystroke in the present list's search box on the whole school: the
// list of 2,000 names is filtered again.
void BM_SearchKeystrokeWholeSchool(benchmark::State& state) {
    auto w = wholeSchoolWindow();
    QLineEdit* search = w->findChild<QLineEdit*>(QStringLiteral("presentSearch"));
    bool flip = false;
    for (auto _ : state) {
        search->setText(flip ? QStringLiteral("احمد") : QStringLiteral("احم"));
        flip = !flip;
    }
}

// The per-student form of the lateness test, one statement per student, on
// the first 100 students: the yardstick for the whole-roster statement.
void BM_LiteralRosterSplitPerStudent(benchmark::State& state) {
    auto w = wholeSchoolWindow();
    const QStringList numbers = w->roster().numbers.mid(0, 100);
    const dates::HijriDate h = dates::HijriCalendar::fromDate(QDate::currentDate());
    for (auto _ : state) {
        auto db = data::Database::open(schoolFile());
        int late = 0;
        for (const QString& n : numbers) {
            data::Recordset rs = db->openDynaset(data::studentRowsOnDateQuery(n, h));
            late += rs.recordCount() > 0;
        }
        benchmark::DoNotOptimize(late);
    }
}

QStringList someStudents(int count, int offset) {
    auto db = data::Database::open(schoolFile());
    const auto rows =
        db->queryRows({QStringLiteral("select numberh from st_student limit ? offset ?"), {count, offset}});
    QStringList numbers;
    for (const auto& r : rows)
        numbers << r.value(0).toString();
    return numbers;
}

data::LatenessEntry entryOn(const dates::HijriDate& d) {
    data::LatenessEntry e;
    e.date = d;
    e.excuse = 1;
    e.lateType = 1;
    e.term = 1;
    e.weekNo = 3;
    e.reason = QStringLiteral("قياس");
    e.duration = dates::durationFieldText(15);
    return e;
}

// A date no generated row uses, so the benchmarks' rows stay apart.
const dates::HijriDate kBenchDate{1499, 1, 1};

// The window has split the roster before a clerk records: the date index
// has been read.
void readDateIndex(const QStringList& numbers, const data::LatenessEntry& entry) {
    auto db = data::Database::open(schoolFile());
    data::lateStudentsOn(*db, numbers, *entry.date);
}

// Recording and clearing as the window's buttons do them.
void BM_Record40(benchmark::State& state) {
    const QStringList numbers = someStudents(40, 200);
    const auto entry = entryOn(kBenchDate);
    readDateIndex(numbers, entry);
    for (auto _ : state) {
        if (!data::recordLatenessAt(schoolFile(), numbers, entry).isEmpty())
            state.SkipWithError("students already recorded on the benchmark's date");
        state.PauseTiming();
        data::clearLatenessAt(schoolFile(), numbers, *entry.date);
        state.ResumeTiming();
    }
}

void BM_Clear10(benchmark::State& state) {
    const QStringList numbers = someStudents(10, 300);
    const auto entry = entryOn(kBenchDate);
    readDateIndex(numbers, entry);
    for (auto _ : state) {
        state.PauseTiming();
        data::recordLatenessAt(schoolFile(), numbers, entry);
        state.ResumeTiming();
        const int deleted = data::clearLatenessAt(schoolFile(), numbers, *entry.date);
        if (deleted != numbers.size())
            state.SkipWithError("clearing missed rows");
    }
}

// One scan at the gate, from Enter to the row stored and today's list shown
// again: the student looked up, the week looked up, the row stored with the
// main window's write, the term's count and level, the list read. Each
// scan is undone (not timed) so the next one stores again.
void BM_GateScan(benchmark::State& state) {
    const QStringList numbers = someStudents(20, 500);
    platform::Environment env = environment();
    env.today = [] {
        return *dates::HijriCalendar::toDate(kBenchDate.year, kBenchDate.month, kBenchDate.day);
    };
    gate::GateWindow window(env, schoolFile(), QString(), nullptr, [] { return QTime(7, 30); });
    if (!window.load()) {
        state.SkipWithError("the gate could not read the school");
        return;
    }
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("gateNumber"));
    int k = 0;
    for (auto _ : state) {
        const QString number = numbers[k++ % numbers.size()];
        field->setText(number);
        window.scanTyped();
        state.PauseTiming();
        const QString before =
            data::Database::open(schoolFile())
                    ->queryRows(data::studentRowsOnDateQuery(number, dates::HijriDate{1499, 1, 1}))
                    .empty()
                ? QString()
                : number;
        window.undoLast();
        if (before.isEmpty())
            state.SkipWithError("the scan stored no row");
        state.ResumeTiming();
    }
}

// The roster split right after this program recorded: the index takes the
// recording without reading the table again.
void BM_RosterSplitAfterOwnRecording(benchmark::State& state) {
    auto w = wholeSchoolWindow();
    const QStringList numbers = someStudents(40, 200);
    const auto entry = entryOn(kBenchDate);
    for (auto _ : state) {
        state.PauseTiming();
        if (!data::recordLatenessAt(schoolFile(), numbers, entry).isEmpty())
            state.SkipWithError("students already recorded on the benchmark's date");
        state.ResumeTiming();
        w->splitRoster();
        state.PauseTiming();
        data::clearLatenessAt(schoolFile(), numbers, *entry.date);
        state.ResumeTiming();
    }
}

// A student with exactly n rows, added once to the benchmark file.
QString studentWithRows(int n) {
    const QString number = QStringLiteral("BENCH%1").arg(n);
    {
        auto db = data::Database::open(schoolFile());
        const auto rows = db->queryRows(data::studentRowsQuery(number));
        if (static_cast<int>(rows.size()) == n)
            return number;
        db->execute({QStringLiteral("delete from st_takhir where numberh=?"), {number}});
    }
    // Through the data layer, so that a server school gets them too.
    auto db = data::Database::open(schoolFile());
    data::Transaction transaction(*db);
    data::Recordset table = db->openTable(QStringLiteral("st_takhir"));
    for (int i = 0; i < n; ++i) {
        table.addNew();
        table.setField(QStringLiteral("numberh"), number);
        table.setField(QStringLiteral("mosalsal"), double(i + 1));
        table.setField(QStringLiteral("date1_d"), 1 + i % 28);
        table.setField(QStringLiteral("date1_m"), 1 + (i / 28) % 12);
        table.setField(QStringLiteral("date1_y"), 1440 + i / 336);
        table.setField(QStringLiteral("is_accept"), i % 3);
        table.setField(QStringLiteral("late_reson"), 1 + i % 2);
        table.setField(QStringLiteral("term"), double(1 + i % 2));
        table.setField(QStringLiteral("week_no"), 1 + i % 20);
        table.setField(QStringLiteral("alsabab"), QStringLiteral("سبب"));
        table.setField(QStringLiteral("almodah"), schema::storedDuration(0, 5 + i % 50));
        table.update();
    }
    transaction.commit();
    return number;
}

void BM_Report(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const QString number = studentWithRows(n);
    report::StudentReportDialog form({QStringLiteral("طالب القياس")}, {number}, schoolFile(), environment());
    form.load();
    for (auto _ : state) {
        form.showStudentRecords();
        QCoreApplication::processEvents();
    }
    if (form.gridRows() != n)
        state.SkipWithError("wrong number of rows");
}

// The clerk's whole visit: open the window (which shows the first
// student's records), close it.
void BM_ReportOpenShowClose(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const QString number = studentWithRows(n);
    for (auto _ : state) {
        report::StudentReportDialog form({QStringLiteral("طالب القياس")}, {number}, schoolFile(),
                                         environment());
        form.load();
        // What the event loop does between the click and the closing.
        QCoreApplication::processEvents();
        if (form.gridRows() != n)
            state.SkipWithError("wrong number of rows");
    }
}

// The whole school's late list of 1,000 students on one day (recorded once
// on a date of its own), built from the file and written out.
documents::LateListRequest thousandLateRequest() {
    static const bool recorded = [] {
        auto db = data::Database::open(schoolFile());
        QStringList numbers;
        for (const auto& row :
             db->queryRows({QStringLiteral("select numberh from st_student limit 1000"), {}}))
            numbers << row.value(0).toString();
        data::LatenessEntry entry;
        entry.date = dates::HijriDate{1401, 1, 1};
        entry.excuse = 1;
        entry.lateType = 2;
        entry.term = 1;
        entry.reason = QStringLiteral("سبب طويل يلتف على أكثر من سطر في خانة السبب من القائمة المطبوعة");
        entry.duration = dates::durationFieldText(25);
        data::clearLatenessIndexes();
        data::recordLatenessAt(schoolFile(), numbers, entry);
        return true;
    }();
    Q_UNUSED(recorded);
    documents::LateListRequest r;
    r.schoolName = QStringLiteral("مدرسة القياس");
    r.scope = data::RosterScope::WholeSchool;
    r.day = QStringLiteral("1");
    r.month = QStringLiteral("1");
    r.year = QStringLiteral("1401");
    return r;
}

void lateListTo(benchmark::State& state, output::Format format) {
    const documents::LateListRequest request = thousandLateRequest();
    auto db = data::Database::open(schoolFile());
    const QString path = g_offsetDir->filePath(format == output::Format::Pdf ? QStringLiteral("late.pdf")
                                                                             : QStringLiteral("late.xlsx"));
    for (auto _ : state) {
        const output::Sheet sheet = documents::lateListSheet(lateness::SchoolSession(db), request);
        if (sheet.rows.size() != 1000)
            state.SkipWithError("not 1,000 rows");
        output::writeSheet(sheet, path, format, output::stampFor(QDate(2026, 12, 16)));
    }
}

// The list alone, read from the file: what the writers start from.
void BM_LateList1000Sheet(benchmark::State& state) {
    const documents::LateListRequest request = thousandLateRequest();
    auto db = data::Database::open(schoolFile());
    for (auto _ : state)
        benchmark::DoNotOptimize(documents::lateListSheet(lateness::SchoolSession(db), request));
}

void BM_LateList1000ToPdf(benchmark::State& state) {
    lateListTo(state, output::Format::Pdf);
}
void BM_LateList1000ToXlsx(benchmark::State& state) {
    lateListTo(state, output::Format::Xlsx);
}

} // namespace

// The whole school's summary for one term: the roster with its names, then
// every student's rows and totals.
void BM_SummaryWholeSchoolTerm(benchmark::State& state) {
    auto db = data::Database::open(schoolFile());
    lateness::Period period;
    period.kind = lateness::Period::Kind::FirstTerm;
    for (auto _ : state) {
        const auto school = lateness::readStudents(*db, {});
        const auto rows = lateness::summarize(*db, school.students, period, {});
        if (rows.size() != 2000)
            state.SkipWithError("not 2,000 students");
    }
}

// The whole school's summary over both terms (every row of the table),
// without and with the charts' figures: the difference is what the charts
// add to the summary's own reading.
void summaryBothTerms(benchmark::State& state, bool withCharts) {
    auto db = data::Database::open(schoolFile());
    const lateness::Period period = lateness::Period::ofTerm(0);
    for (auto _ : state) {
        const auto school = lateness::readStudents(*db, {});
        lateness::ChartTally tally;
        const auto rows = lateness::summarize(*db, school.students, period, {}, lateness::WithRows::No,
                                              withCharts ? &tally : nullptr);
        if (withCharts) {
            const lateness::ChartFigures figures = tally.figures(rows);
            benchmark::DoNotOptimize(figures.rows);
            state.SetLabel(std::to_string(figures.rows) + " rows");
        }
        if (rows.size() != 2000)
            state.SkipWithError("not 2,000 students");
    }
}
void BM_SummaryWholeSchoolBothTerms(benchmark::State& state) {
    summaryBothTerms(state, false);
}
void BM_SummaryChartsWholeSchoolBothTerms(benchmark::State& state) {
    summaryBothTerms(state, true);
}

// The charts' four pages of the whole school as a PDF, from figures read
// before.
void BM_ChartsToPdf(benchmark::State& state) {
    auto db = data::Database::open(schoolFile());
    const auto school = lateness::readStudents(*db, {});
    const lateness::Period period = lateness::Period::ofTerm(0);
    lateness::ChartTally tally;
    const auto rows = lateness::summarize(*db, school.students, period, {}, lateness::WithRows::No, &tally);
    const lateness::ChartFigures figures = tally.figures(rows);
    const documents::ChartsHeading heading{QStringLiteral("مدرسة القياس"), school.selectionText, period};
    const QString path = g_offsetDir->filePath(QStringLiteral("charts.pdf"));
    const QDate today(2026, 12, 16);
    for (auto _ : state) {
        if (documents::writeChartsPdf(figures, {}, heading, path, output::stampFor(today)) != 4)
            state.SkipWithError("not four pages");
    }
}

// Letters for 100 students, as one PDF: their rows read in one pass, then
// one page each.
void BM_Notices100ToPdf(benchmark::State& state) {
    auto db = data::Database::open(schoolFile());
    const auto school = lateness::readStudents(*db, {});
    const std::vector<lateness::Student> chosen(
        school.students.begin(), school.students.begin() + std::min<size_t>(100, school.students.size()));
    lateness::Period period;
    period.kind = lateness::Period::Kind::BothTerms;
    const documents::SummaryTitle title{QStringLiteral("مدرسة القياس"), school.selectionText, period};
    const QString path = g_offsetDir->filePath(QStringLiteral("notices.pdf"));
    const QDate today(2026, 12, 16);
    for (auto _ : state) {
        // About 100 late days each here: a letter runs on to a second page.
        const int pages =
            output::writePdf(documents::noticeRun(lateness::SchoolSession(db), title, chosen, {}, today),
                             path, output::stampFor(today));
        state.SetLabel(std::to_string(pages) + " pages");
        if (pages < static_cast<int>(chosen.size()))
            state.SkipWithError("fewer pages than letters");
    }
}

// Letters for every student of the school, as one PDF (with 800,000 rows,
// about 16,000 pages): read a batch at a time, as the summary window makes
// them.
void BM_NoticesAllToPdf(benchmark::State& state) {
    auto db = data::Database::open(schoolFile());
    const auto school = lateness::readStudents(*db, {});
    lateness::Period period;
    period.kind = lateness::Period::Kind::BothTerms;
    const documents::SummaryTitle title{QStringLiteral("مدرسة القياس"), school.selectionText, period};
    const QString path = g_offsetDir->filePath(QStringLiteral("notices-all.pdf"));
    const QDate today(2026, 12, 16);
    for (auto _ : state) {
        const int pages = output::writePdf(
            documents::noticeRun(lateness::SchoolSession(db), title, school.students, {}, today), path,
            output::stampFor(today));
        state.SetLabel(std::to_string(pages) + " pages");
        if (pages < static_cast<int>(school.students.size()))
            state.SkipWithError("fewer pages than letters");
    }
}

namespace {

// Every benchmark, each measured for at least two seconds; with --smoke each
// runs exactly once (ctest runs them so on a small school, so that a
// benchmark that crashes, aborts or reports an error fails the suite).
void registerBenchmarks(bool smoke) {
    using Fn = void (*)(benchmark::State&);
    auto add = [smoke](const char* name, Fn fn, std::initializer_list<int> args = {}, int iterations = 0) {
        benchmark::internal::Benchmark* b =
            benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond);
        for (int a : args)
            b->Arg(a);
        if (smoke)
            b->Iterations(1);
        else if (iterations > 0)
            b->Iterations(iterations);
        else
            b->MinTime(2.0);
    };
    add("BM_SummaryWholeSchoolTerm", BM_SummaryWholeSchoolTerm);
    add("BM_Notices100ToPdf", BM_Notices100ToPdf);
    add("BM_NoticesAllToPdf", BM_NoticesAllToPdf, {}, 1);
    add("BM_SummaryWholeSchoolBothTerms", BM_SummaryWholeSchoolBothTerms);
    add("BM_SummaryChartsWholeSchoolBothTerms", BM_SummaryChartsWholeSchoolBothTerms);
    add("BM_ChartsToPdf", BM_ChartsToPdf);
    add("BM_LateList1000Sheet", BM_LateList1000Sheet);
    add("BM_LateList1000ToPdf", BM_LateList1000ToPdf);
    add("BM_LateList1000ToXlsx", BM_LateList1000ToXlsx);
    add("BM_ReportOpenShowClose", BM_ReportOpenShowClose, {129, 1000, 10000});
    add("BM_RosterSplitWholeSchool", BM_RosterSplitWholeSchool);
    add("BM_RosterSplitAfterChange", BM_RosterSplitAfterChange);
    add("BM_RosterSplitAfterOwnRecording", BM_RosterSplitAfterOwnRecording);
    add("BM_DateKeystrokeWholeSchool", BM_DateKeystrokeWholeSchool);
    add("BM_SearchKeystrokeWholeSchool", BM_SearchKeystrokeWholeSchool);
    add("BM_LiteralRosterSplitPerStudent", BM_LiteralRosterSplitPerStudent, {}, 3);
    add("BM_Record40", BM_Record40);
    add("BM_Clear10", BM_Clear10);
    add("BM_GateScan", BM_GateScan);
    add("BM_Report", BM_Report, {129, 1000, 10000});
}

// The console's report, remembering whether any benchmark reported an error.
class ErrorsCountingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred)
                ++errors;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    int errors = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("TARDEL_BENCH_DATA")) {
        std::fprintf(stderr, "set TARDEL_BENCH_DATA to a data folder made by tardel-sample-data\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir offsetDir;
    g_offsetDir = &offsetDir;
    const bool smoke = QCoreApplication::arguments().contains(QStringLiteral("--smoke"));
    argc = static_cast<int>(
        std::remove_if(argv, argv + argc, [](const char* a) { return std::strcmp(a, "--smoke") == 0; }) -
        argv);
    registerBenchmarks(smoke);
    benchmark::Initialize(&argc, argv);
    if (!smoke) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    ErrorsCountingReporter reporter;
    const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (ran == 0 || reporter.errors > 0) {
        std::fprintf(stderr, "%zu benchmarks ran, %d reported an error\n", ran, reporter.errors);
        return 1;
    }
    return 0;
}
