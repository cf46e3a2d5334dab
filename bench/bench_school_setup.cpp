// Making a new school from a 2,000-student roster: reading the CSV into the
// roster as stored, and the whole making of the two files in a fresh folder.
#include "school_setup/new_school.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace tardel::school_setup;

namespace {

QByteArray rosterCsv(int students) {
    const QStringList first = {QStringLiteral("محمد"), QStringLiteral("خالد"), QStringLiteral("عبد الله"),
                               QStringLiteral("فهد"), QStringLiteral("سعد")};
    const QStringList grades = {QStringLiteral("الأول المتوسط"),  QStringLiteral("ثاني متوسط"),
                                QStringLiteral("3 متوسط"),        QStringLiteral("الأول الثانوي"),
                                QStringLiteral("الثاني الثانوي"), QStringLiteral("الثالث الثانوي")};
    const QStringList sections = {QStringLiteral("أ"), QStringLiteral("ب"),  QStringLiteral("ج"),
                                  QStringLiteral("د"), QStringLiteral("هـ"), QStringLiteral("و")};
    QString text = QStringLiteral("\uFEFFرقم الطالب,اسم الطالب,الصف,الفصل,جوال ولي الأمر\n");
    for (int i = 0; i < students; ++i)
        text += QString::number(1100000000 + i) + u',' + first[i % 5] + u' ' + first[(i / 5) % 5] + u' ' +
                first[(i / 25) % 5] + QStringLiteral(" آل سعود,") + grades[i % 6] + u',' +
                sections[(i / 6) % 6] + QStringLiteral(",05%1\n").arg(i, 8, 10, QLatin1Char('0'));
    return text.toUtf8();
}

TermStart term(int year, int month) {
    return std::get<TermStart>(parseTermStart(QStringLiteral("%1/%2/1").arg(year).arg(month), {}));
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
        NewSchool school;
        school.name = QStringLiteral("متوسطة");
        school.code = QStringLiteral("900");
        auto rows = csvRows(csv);
        school.roster = readRoster(*rows);
        school.weeks = schoolWeeks(term(1447, 3), term(1447, 7));
        makeSchool(dir.filePath(QStringLiteral("d")), school);
    }
}
BENCHMARK(BM_MakeSchool2000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
