// The write actions of the daily screen on the file itself: with another
// program holding the school file's lock (the action waits and tries again
// instead of failing at the first busy timeout, and says in Arabic when the
// file stays busy too long), and on tables declared without column types.
#include "data/database.h"
#include "data/late_students.h"
#include "data/lateness_writes.h"
#include "school.h"

#include <QtTest>
#include <sqlite3.h>
#include <atomic>
#include <thread>

using namespace tardel;
using namespace tardel::test;

namespace {

// Another program: takes the write lock, holds it for a while, lets go.
class LockHolder {
public:
    LockHolder(const QString& path, int holdMs) {
        m_thread = std::thread([this, path, holdMs] {
            sqlite3* db = nullptr;
            sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            m_holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        while (!m_holding)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LockHolder() { m_thread.join(); }

private:
    std::atomic<bool> m_holding{false};
    std::thread m_thread;
};

data::LatenessEntry entryOn(int day) {
    data::LatenessEntry e;
    e.day = QString::number(day);
    e.month = QStringLiteral("3");
    e.year = QStringLiteral("1446");
    e.excuse = 1;
    e.lateType = 1;
    e.term = 1;
    e.duration = QStringLiteral("0:10:001900-01-01");
    return e;
}

} // namespace

class TestWriteActions : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        data::Database::setLockWaits({});
        data::clearLatenessIndexes();
    }

    void aLockHeldLongerThanTheBusyTimeoutIsWaitedOut() {
        Fixture f;
        standardSchool(f);
        const QString path = f.path("raRUVI.mdb");
        data::Database::setLockWaits({100, 10000});
        {
            LockHolder other(path, 800); // eight busy timeouts
            data::recordLatenessAt(path, {"S1", "S2"}, entryOn(10));
            QCOMPARE(data::clearLatenessAt(path, {"S2"}, "10", "3", "1446"), 1);
        }
        QCOMPARE(f.dump("raRUVI.mdb", "select numberh, mosalsal from st_takhir"), QStringLiteral("S1|1"));
    }

    void aFileBusyPastTheRetriesIsSaidInArabicAndNothingIsWritten() {
        Fixture f;
        standardSchool(f);
        const QString path = f.path("raRUVI.mdb");
        data::Database::setLockWaits({50, 300});
        const QByteArray before = f.bytes("raRUVI.mdb");
        QString message;
        bool busy = false;
        {
            LockHolder other(path, 1500);
            try {
                data::recordLatenessAt(path, {"S1"}, entryOn(10));
            } catch (const data::DbError& e) {
                message = e.message();
                busy = e.busy();
            }
        }
        QVERIFY(busy);
        QVERIFY2(message.startsWith(QStringLiteral("برنامج آخر يشغل الملف")), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("database is locked")));
        QCOMPARE(f.bytes("raRUVI.mdb"), before);
    }

    // Without declared types the engine keeps what it is given: the date
    // parts must go in as numbers, or no date comparison finds the rows.
    void untypedColumnsGetNumbers() {
        Fixture f;
        {
            auto w = standardSchool(f);
            w->exec("DROP TABLE st_takhir");
            w->exec("CREATE TABLE st_takhir (numberh, mosalsal, date1_d, date1_m, date1_y, is_accept, late_reson, "
                    "Edit_NO, term, alsabab, week_no, almodah)");
        }
        const QString path = f.path("raRUVI.mdb");
        data::LatenessEntry e = entryOn(7);
        e.day = QStringLiteral("07");
        data::recordLatenessAt(path, {"S1", "S2"}, e);
        QCOMPARE(f.dump("raRUVI.mdb", "select typeof(date1_d) || typeof(date1_m) || typeof(date1_y) from st_takhir"),
                 QStringLiteral("integerintegerinteger\nintegerintegerinteger"));
        auto db = data::Database::open(path);
        QCOMPARE(data::lateStudentsOn(*db, {"S1", "S2", "S3"}, "7", "3", "1446"), QSet<QString>({"S1", "S2"}));
        QCOMPARE(data::clearLatenessAt(path, {"S1", "S2"}, "7", "3", "1446"), 2);
        QCOMPARE(f.dump("raRUVI.mdb", "select count(*) from st_takhir"), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestWriteActions)
#include "tst_write_actions.moc"
