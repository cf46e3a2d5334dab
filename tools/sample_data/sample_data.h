#pragma once

#include <QDate>
#include <QString>
#include <cstdint>

namespace tardel::sample {

struct Options {
    QString outDir;
    int schools = 0; // 0: no school list, the default school file
    int studentsPerSchool = 300;
    // History before today, per school, exactly; -1: what a real school of
    // that size has by today (about one student in forty late a day).
    int latenessRows = -1;
    int lateTodayPercent = 5; // students already recorded late today
    std::uint32_t seed = 1;
    QDate today = QDate::currentDate();
    bool indexStudentNumber = false; // an index on st_takhir(studentNumber)
};

// Writes a complete data folder: ZIZ3.mdb with MAR1, and raRUVI.mdb or one
// m<code>AREF.mdb per school. Existing files are replaced. Throws
// std::runtime_error on failure.
void generate(const Options& options);

} // namespace tardel::sample
