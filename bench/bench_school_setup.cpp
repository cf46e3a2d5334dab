// Making a new school from a 2,000-student roster: reading the CSV into the
// roster as stored, and the whole making of the two files in a fresh folder.
// Then the start of a term for that school: the roster file compared with
// it and the changes written.
#include "data/school_files.h"
#include "school_setup/new_school.h"
#include "school_setup/roster_update.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

using namespace tardel::school_setup;

namespace {

// The roster of students; with a term's changes, every 20th student has
// left, every 10th moved to the next section, every 40th has another family
// name, and a twentieth as many new students joined.
QByteArray rosterCsv(int students, bool termChanges = false) {
    const QStringList first = {QStringLiteral("محمد"), QStringLiteral("خالد"), QStringLiteral("عبد الله"),
                               QStringLiteral("فهد"), QStringLiteral("سعد")};
    const QStringList grades = {QStringLiteral("الأول المتوسط"),  QStringLiteral("ثاني متوسط"),
                                QStringLiteral("3 متوسط"),        QStringLiteral("الأول الثانوي"),
                                QStringLiteral("الثاني الثانوي"), QStringLiteral("الثالث الثانوي")};
    const QStringList sections = {QStringLiteral("أ"), QStringLiteral("ب"),  QStringLiteral("ج"),
                                  QStringLiteral("د"), QStringLiteral("هـ"), QStringLiteral("و")};
    QString text = QStringLiteral("\uFEFFرقم الطالب,اسم الطالب,الصف,الفصل,جوال ولي الأمر\n");
    const int joining = termChanges ? students / 20 : 0;
    for (int i = 0; i < students + joining; ++i) {
        if (termChanges && i < students && i % 20 == 0)
            continue;
        const int section = (i / 6) % 6 + (termChanges && i % 10 == 1 ? 1 : 0);
        const QString family =
            termChanges && i % 40 == 3 ? QStringLiteral(" آل سعيد,") : QStringLiteral(" آل سعود,");
        text += QString::number(1100000000 + i) + u',' + first[i % 5] + u' ' + first[(i / 5) % 5] + u' ' +
                first[(i / 25) % 5] + family + grades[i % 6] + u',' + sections[section % 6] +
                QStringLiteral(",05%1\n").arg(i, 8, 10, QLatin1Char('0'));
    }
    return text.toUtf8();
}

// The same roster as a workbook, one cell a field, as an office's
// spreadsheet program saves it (shared strings, numbers as text cells).
void writeRosterXlsx(const QString& path, int students) {
    lxw_workbook* book = workbook_new(path.toLocal8Bit().constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    const QList<QByteArray> lines = rosterCsv(students).mid(3).split('\n'); // without the byte-order mark
    for (int r = 0; r < lines.size(); ++r) {
        const QList<QByteArray> cells = lines[r].split(',');
        for (int c = 0; c < cells.size(); ++c)
            if (!cells[c].isEmpty())
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), cells[c].constData(), nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        qFatal("cannot write the benchmark's workbook");
}

TermStart term(int year, int month) {
    return std::get<TermStart>(parseTermStart(QStringLiteral("%1/%2/1").arg(year).arg(month), {}));
}

// The benchmark's school, from the rows of a roster file.
NewSchool schoolFrom(RowSource& rows) {
    NewSchool school;
    school.name = QStringLiteral("متوسطة");
    school.code = QStringLiteral("900");
    school.roster = readRoster(rows);
    school.weeks = schoolWeeks(term(1447, 3), term(1447, 7));
    return school;
}

void BM_ReadRoster2000(benchmark::State& state) {
    const QByteArray csv = rosterCsv(2000);
    for (auto _ : state) {
        auto rows = csvRows(csv);
        const Roster roster = readRoster(*rows);
        benchmark::DoNotOptimize(roster.students.size());
    }
}
BENCHMARK(BM_ReadRoster2000)->Unit(benchmark::kMillisecond);

void BM_MakeSchool2000(benchmark::State& state) {
    const QByteArray csv = rosterCsv(2000);
    for (auto _ : state) {
        QTemporaryDir dir;
        makeSchool(dir.filePath(QStringLiteral("d")), schoolFrom(*csvRows(csv)));
    }
}
BENCHMARK(BM_MakeSchool2000)->Unit(benchmark::kMillisecond);

// The same from the workbook: unpacking and reading the sheet included.
void BM_MakeSchool2000Xlsx(benchmark::State& state) {
    QTemporaryDir source;
    const QString workbook = source.filePath(QStringLiteral("roster.xlsx"));
    writeRosterXlsx(workbook, 2000);
    for (auto _ : state) {
        QTemporaryDir dir;
        const NewSchool school = schoolFrom(*xlsxRows(workbook));
        if (school.roster.students.size() != 2000)
            state.SkipWithError("the workbook's roster was not read whole");
        makeSchool(dir.filePath(QStringLiteral("d")), school);
    }
}
BENCHMARK(BM_MakeSchool2000Xlsx)->Unit(benchmark::kMillisecond);

// Reading the term's roster, comparing it with the school of 2,000
// students and writing the changes in one transaction; the making of the
// school each round is not timed.
void BM_RosterUpdate2000(benchmark::State& state) {
    const QByteArray made = rosterCsv(2000);
    const QByteArray termCsv = rosterCsv(2000, true);
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString dataDir = dir.filePath(QStringLiteral("d"));
        const NewSchool school = schoolFrom(*csvRows(made));
        makeSchool(dataDir, school);
        const QString path = tardel::data::schoolDbPath(dataDir, school.code);
        state.ResumeTiming();

        auto termRows = csvRows(termCsv);
        const Roster file = readRoster(*termRows);
        const RosterUpdate update = compareWithSchool(path, file);
        applyToSchool(path, file, update, true);
        benchmark::DoNotOptimize(update.changes.size());
    }
}
BENCHMARK(BM_RosterUpdate2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
