// Reading genuine files: every table of a sample file through the reader,
// the way tardel-copy reads a school's files (rows a second of wall time). No genuine file as large as a
// big school can be made here (mdbtools' library cannot add pages), so the
// largest sample stands in for one.
#include "jet/jet_reader.h"

#include <QDir>
#include <benchmark/benchmark.h>

namespace {

void readWholeFile(benchmark::State& state, const char* name) {
    const QString path = QDir(QStringLiteral(JET_SAMPLES_DIR)).filePath(QString::fromLatin1(name));
    qint64 rows = 0;
    for (auto _ : state) {
        tardel::jet::JetReader reader(path);
        for (const QString& table : reader.tables())
            reader.readRows(table, [&rows](const QVariantList& row) {
                benchmark::DoNotOptimize(row.size());
                ++rows;
            });
    }
    state.SetItemsProcessed(rows);
}

} // namespace

BENCHMARK_CAPTURE(readWholeFile, jet3_nwind, "nwind.mdb")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(readWholeFile, ace_sample, "ASampleDatabase.accdb")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
