// libFuzzer target, differential: on small random lateness tables, the
// in-memory index of the lateness dates must name exactly the students the
// per-student statement finds, for every date asked.
#include "data/database.h"
#include "data/date_index.h"
#include "data/sql_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <sqlite3.h>

using namespace tardel;

namespace {

// Each input becomes a small SQLite file written through the C API, then reopened through the data
// layer and asked for late students. The first four bytes choose the dates, and each further group
// of seven bytes makes one row. For each date the students are collected twice, by one query per
// student and by lateStudentsOn, and any difference aborts. Every run reuses one path inside
// g_dir, so cached indexes and the previous file are dropped before a new table is built.
QTemporaryDir* g_dir = nullptr;

// Student numbers that tell text comparison from number comparison.
const char* const kNumbers[] = {"1", "01", " 1", "1 ", "A'1", "\xd9\xa1", "10", "x", "1.0", ""};

// A date part as the file may hold it.
void bindPart(sqlite3_stmt* stmt, int column, uint8_t tag, int value) {
    switch (tag % 6) {
    case 0:
    case 1:
        sqlite3_bind_int(stmt, column, value);
        break;
    case 2:
        sqlite3_bind_double(stmt, column, value + (tag % 2 ? 0.5 : 0.0));
        break;
    case 3: {
        const QByteArray text = QByteArray::number(value);
        // SQLite must take its own copy, because the byte array is destroyed at the end of this
        // case, before the statement is stepped. The SMALLINT column then turns the digits into an
        // integer when the row is stored.
        sqlite3_bind_text(stmt, column, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case 4:
        sqlite3_bind_null(stmt, column);
        break;
    default:
        sqlite3_bind_text(stmt, column, " 0x", -1, SQLITE_TRANSIENT);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Static, so the application object outlives this call and is there for every input.
    static QCoreApplication app(*argc, *argv);
    g_dir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    data::clearLatenessIndexes();
    const QString path = QDir(g_dir->path()).filePath(QStringLiteral("raRUVI.mdb"));
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        std::abort();
    sqlite3_exec(db,
                 "CREATE TABLE st_takhir (numberh TEXT, mosalsal DOUBLE, date1_d SMALLINT, date1_m SMALLINT, "
                 "date1_y SMALLINT, is_accept SMALLINT, late_reson SMALLINT, Edit_NO SMALLINT, term DOUBLE, "
                 "alsabab TEXT, week_no SMALLINT, almodah DATETIME)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO st_takhir (numberh, date1_d, date1_m, date1_y) VALUES (?,?,?,?)", -1,
                       &insert, nullptr);
    // Each row: the student, then a tag and a value per date part.
    size_t i = 4;
    // An incomplete last group is ignored, so inputs of 4 to 10 bytes ask their dates of an empty
    // table.
    for (; i + 7 <= size; i += 7) {
        const char* number = kNumbers[data[i] % std::size(kNumbers)];
        sqlite3_bind_text(insert, 1, number, -1, SQLITE_TRANSIENT);
        bindPart(insert, 2, data[i + 1], 1 + data[i + 2] % 3);
        bindPart(insert, 3, data[i + 3], 1 + data[i + 4] % 2);
        bindPart(insert, 4, data[i + 5], 1446 + data[i + 6] % 2);
        sqlite3_step(insert);
        // A stepped statement refuses new bindings until it is reset.
        sqlite3_reset(insert);
    }
    // The statement goes first: sqlite3_close refuses a connection that still has one open.
    sqlite3_finalize(insert);
    sqlite3_close(db);

    QStringList roster;
    for (const char* n : kNumbers)
        roster << QString::fromUtf8(n);
    const QStringList dayTexts = {"1", "2", "3", "01", " 2", "3x", "", "0"};
    try {
        auto school = data::Database::open(path);
        for (int k = 0; k < 4; ++k) {
            // One byte gives the whole date: 200 picks day text 200 % 8 = 0, "1", month 1 + 3 % 2
            // = 2 and year 1446 + 1 = 1447.
            const QString day = dayTexts[data[k] % dayTexts.size()];
            const QString month = QString::number(1 + data[k] / 64 % 2);
            const QString year = QString::number(1446 + data[k] / 128);
            QSet<QString> literal;
            for (const QString& n : roster) {
                if (school->openDynaset(data::studentRowsOnDateQuery(n, day, month, year)).recordCount() > 0)
                    literal.insert(n);
            }
            if (data::lateStudentsOn(*school, roster, day, month, year) != literal)
                std::abort();
        }
    } catch (const data::DbError&) {
        std::abort(); // a well-formed small file must always be readable
    }
    return 0;
}
