// The write actions of the daily screen on the file itself: with another
// program holding the school file's lock (the action waits and tries again
// instead of failing at the first busy timeout, and says in Arabic when the
// file stays busy too long), on tables declared without column types, and
// correcting or deleting one row the report window shows.
#include "data/database.h"
#include "data/date_index.h"
#include "data/lateness_writes.h"
#include "data/sql_texts.h"
#include "school.h"

#include <QtTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

using namespace tardel;
using namespace tardel::test;

namespace {

// Another program: takes the write lock, holds it for a while, lets go.
class LockHolder {
public:
    LockHolder(const QString& path, int holdMs) {
        m_thread = std::thread([this, path, holdMs] {
            if (onServer()) {
                auto db = data::Database::open(path);
                db->begin(); // locks st_takhir against other writers
                m_holding = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                db->commit();
                return;
            }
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

// The rows of a student as the report window reads them.
std::vector<data::SeenRow> seenRows(const QString& path, const QString& number) {
    auto db = data::Database::open(path);
    std::vector<data::SeenRow> rows;
    for (data::Recordset rs = db->openDynaset(data::studentRowsQuery(number)); !rs.eof(); rs.moveNext())
        rows.push_back({rs.currentRowId(), rs.currentValues()});
    return rows;
}

// The standard school on a file, S1 late on 1446/3/10; the lateness file's path.
QString fileWithOneRow(Fixture& f) {
    auto w = standardSchool(f);
    w->addLateness({latenessRow("S1", 1, 1446, 3, 10)});
    return f.location("raRUVI.mdb");
}

data::LatenessCorrection correction() {
    data::LatenessCorrection c;
    c.excuse = 1;
    c.lateType = 2;
    c.duration = QStringLiteral("1:05:001900-01-01");
    c.reason = QString(5000, QChar(u'س')) + QStringLiteral(" 'و\"");
    c.weekNo = 20;
    c.term = std::nullopt;
    return c;
}

} // namespace

class TestWriteActions : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        data::Database::setLockWaits({});
        data::clearLatenessIndexes();
    }

    // Two clerks check the same student on the same morning: the second
    // recording waits for the first one's lock, then finds the student's row
    // and adds none; the other students of that recording are stored.
    void aStudentRecordedMeanwhileByAnotherClerkGetsNoSecondRow() {
        Fixture f;
        standardSchool(f);
        const QString path = f.location("raRUVI.mdb");
        std::atomic<bool> holding{false};
        std::thread otherClerk([&] {
            auto db = data::Database::open(path);
            db->begin();
            data::recordLateness(*db, {"S1"}, entryOn(10));
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            db->commit();
        });
        while (!holding)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const QStringList skipped = data::recordLatenessAt(path, {"S1", "S2", "S3"}, entryOn(10));
        otherClerk.join();
        QCOMPARE(skipped, QStringList{"S1"});
        QCOMPARE(f.dump("raRUVI.mdb", "select numberh, mosalsal, date1_d from st_takhir order by numberh"),
                 QStringLiteral("S1|1|10\nS2|1|10\nS3|1|10"));
        // Another day is another row, numbered after the first.
        QCOMPARE(data::recordLatenessAt(path, {"S1"}, entryOn(11)), QStringList());
        QCOMPARE(f.dump("raRUVI.mdb",
                        "select mosalsal, date1_d from st_takhir where numberh = 'S1' order by mosalsal"),
                 QStringLiteral("1|10\n2|11"));
    }

    // With the date index current, a recording takes the students' row
    // counts and the day's students from it instead of reading the table;
    // the rows must come out numbered exactly as the table would number them,
    // through recordings, clearings, a row the index places on no date (no
    // day) and a number given twice in one recording.
    void writesServedByTheDateIndexNumberAsTheTableWould() {
        Fixture f;
        {
            auto w = standardSchool(f);
            w->addLateness({latenessRow("S1", 1, 1446, 3, 1), latenessRow("S1", 2, 1446, 3, 10)});
        }
        const QString path = f.location("raRUVI.mdb");
        f.open("raRUVI.mdb")
            ->execute({QStringLiteral("insert into st_takhir (numberh, mosalsal, date1_m, "
                                      "date1_y) values ('S2', 1, 3, 1446)"),
                       {}});
        auto db = data::Database::open(path);
        const QStringList everyone{"S1", "S2", "S3"};
        QCOMPARE(data::lateStudentsOn(*db, everyone, dates::HijriDate{1446, 3, 10}),
                 QSet<QString>{"S1"}); // index read
        QCOMPARE(data::recordLatenessAt(path, {"S1", "S2", "S3", "S3"}, entryOn(10)), QStringList{"S1"});
        QCOMPARE(data::recordLatenessAt(path, {"S2"}, entryOn(11)), QStringList());
        QCOMPARE(data::clearLatenessAt(path, {"S3"}, dates::HijriDate{1446, 3, 10}), 1);
        QCOMPARE(data::lateStudentsOn(*db, everyone, dates::HijriDate{1446, 3, 10}),
                 QSet<QString>({"S1", "S2", "S3"}));
        QCOMPARE(data::recordLatenessAt(path, {"S3", "S1"}, entryOn(12)), QStringList());
        QCOMPARE(data::recordLatenessAt(path, {"S3"}, entryOn(10)), QStringList{"S3"});
        QCOMPARE(
            f.dump("raRUVI.mdb", "select numberh, mosalsal, date1_d from st_takhir order by numberh, rowid"),
            QStringLiteral("S1|1|1\nS1|2|10\nS1|3|12\n"
                           "S2|1|NULL\nS2|2|10\nS2|3|11\n"
                           "S3|1|10\nS3|2|12"));
    }

    // A student's rows read through the index (by rowid) are the rows the
    // table gives, and the day's students stay those the per-student
    // statement finds, through recordings, clearings, deletions from the
    // report window (a student with two rows on one day stays late after one
    // goes) and a row another program adds, which the index does not know.
    void readsAndDeletionsThroughTheDateIndexMatchTheTable() {
        Fixture f;
        {
            auto w = standardSchool(f);
            w->addLateness({latenessRow("S1", 1, 1446, 3, 10), latenessRow("S1", 2, 1446, 3, 10),
                            latenessRow("S2", 1, 1446, 3, 9, 5, 0, 1, 2), latenessRow("S2", 2, 1446, 3, 10)});
        }
        const QString path = f.location("raRUVI.mdb");
        auto db = data::Database::open(path);
        const QStringList everyone{"S1", "S2", "S3", "S4"};
        const auto rowsOf = [&](const QString& number, int term, bool throughIndex) {
            QStringList rows;
            data::Recordset rs =
                throughIndex ? data::openStudentRows(*db, number, term)
                             : db->openDynaset(db->inRecordedOrder(data::studentRowsQuery(number, term)));
            for (; !rs.eof(); rs.moveNext()) {
                QStringList values;
                for (const QVariant& v : rs.currentValues())
                    values << v.toString();
                rows << QString::number(rs.currentRowId()) + u':' + values.join(u',');
            }
            return rows;
        };
        const auto agree = [&](const char* step) {
            QSet<QString> late;
            for (const QString& number : everyone) {
                for (int term : {0, 1, 2}) {
                    if (rowsOf(number, term, true) != rowsOf(number, term, false))
                        return QStringLiteral("%1: %2's rows, term %3")
                            .arg(QLatin1String(step), number)
                            .arg(term);
                }
                if (!db->queryRows(data::studentRowsOnDateQuery(number, dates::HijriDate{1446, 3, 10}))
                         .empty())
                    late.insert(number);
            }
            if (data::lateStudentsOn(*db, everyone, dates::HijriDate{1446, 3, 10}) != late)
                return QStringLiteral("%1: the day's students").arg(QLatin1String(step));
            return QString();
        };
        QCOMPARE(agree("read"), QString());
        data::recordLatenessAt(path, {"S3", "S4", "S3"}, entryOn(10));
        QCOMPARE(agree("recorded"), QString());
        QCOMPARE(data::clearLatenessAt(path, {"S3", "S2"}, dates::HijriDate{1446, 3, 10}), 2);
        QCOMPARE(agree("cleared"), QString());
        data::deleteLatenessRowAt(path, seenRows(path, "S1")[0]); // one of two on the day
        QCOMPARE(agree("one of two deleted"), QString());
        QVERIFY(data::lateStudentsOn(*db, {"S1"}, dates::HijriDate{1446, 3, 10}).contains("S1"));
        data::deleteLatenessRowAt(path, seenRows(path, "S1")[0]);
        QCOMPARE(agree("the last deleted"), QString());
        QVERIFY(data::lateStudentsOn(*db, {"S1"}, dates::HijriDate{1446, 3, 10}).isEmpty());
        f.open("raRUVI.mdb")
            ->execute(
                {QStringLiteral("insert into st_takhir (numberh, mosalsal, date1_d, date1_m, date1_y, term) "
                                "values ('S2', 9, 10, 3, 1446, 1)"),
                 {}});
        QCOMPARE(agree("another program's row"), QString());
        QCOMPARE(rowsOf("S2", 0, true).size(), 2);
    }

    // Another program's changes to the lateness rows, whatever they are,
    // leave the day's students those the per-student statement finds: rows
    // appended, deleted, changed in place (a date, a student number), and
    // these together between two looks, including the changes that leave
    // the row count and the highest rowid as they were.
    void anotherProgramsChangesNeverMisleadTheDaysStudents_data() {
        QTest::addColumn<QStringList>("changes");
        const QString append = QStringLiteral(
            "insert into st_takhir (numberh, mosalsal, date1_d, date1_m, date1_y) values ('%1', 9, %2, 3, 1446)");
        QTest::newRow("a row appended on the day") << QStringList{append.arg("S4").arg(10)};
        QTest::newRow("rows appended on other days")
            << QStringList{append.arg("S4").arg(12), append.arg("S3").arg(9)};
        QTest::newRow("a row deleted")
            << QStringList{"delete from st_takhir where numberh = 'S3' and date1_d = 10"};
        QTest::newRow("a date changed in place")
            << QStringList{"update st_takhir set date1_d = 11 where numberh = 'S2' and date1_d = 10"};
        QTest::newRow("a date changed in place onto the day")
            << QStringList{"update st_takhir set date1_d = 10 where numberh = 'S3' and date1_d = 11"};
        QTest::newRow("a student number changed in place")
            << QStringList{"update st_takhir set numberh = 'S4' where numberh = 'S3' and date1_d = 10"};
        QTest::newRow("appended, and a date changed in place")
            << QStringList{append.arg("S4").arg(12),
                           "update st_takhir set date1_d = 11 where numberh = 'S2' and date1_d = 10"};
        QTest::newRow("one deleted, one appended: the same count") << QStringList{
            "delete from st_takhir where numberh = 'S3' and date1_d = 10", append.arg("S4").arg(10)};
        QTest::newRow("the last row deleted and another appended in its rowid")
            << QStringList{"delete from st_takhir where rowid = (select max(rowid) from st_takhir)",
                           append.arg("S4").arg(10)};
        QTest::newRow("appended, then deleted, then changed")
            << QStringList{append.arg("S4").arg(10), "delete from st_takhir where numberh = 'S1'",
                           "update st_takhir set date1_y = 1447 where numberh = 'S2'"};
    }
    void anotherProgramsChangesNeverMisleadTheDaysStudents() {
        QFETCH(QStringList, changes);
        if (onServer() && QString::fromLatin1(QTest::currentDataTag()).contains(QStringLiteral("rowid")))
            QSKIP("a server's table has no rowid to reuse");
        Fixture f;
        {
            auto w = standardSchool(f);
            w->addLateness({latenessRow("S1", 1, 1446, 3, 10), latenessRow("S1", 2, 1446, 3, 10),
                            latenessRow("S2", 1, 1446, 3, 10), latenessRow("S2", 2, 1446, 3, 9),
                            latenessRow("S3", 1, 1446, 3, 10), latenessRow("S3", 2, 1446, 3, 11)});
        }
        const QString path = f.location("raRUVI.mdb");
        auto db = data::Database::open(path);
        const QStringList everyone{"S1", "S2", "S3", "S4"};
        const auto agree = [&](const QString& step) {
            for (const int day : {9, 10, 11, 12}) {
                QSet<QString> late;
                for (const QString& number : everyone) {
                    if (!db->queryRows(data::studentRowsOnDateQuery(number, dates::HijriDate{1446, 3, day}))
                             .empty())
                        late.insert(number);
                }
                if (data::lateStudentsOn(*db, everyone, dates::HijriDate{1446, 3, day}) != late)
                    return QStringLiteral("%1: the students of day %2").arg(step, day);
            }
            return QString();
        };
        QCOMPARE(agree("read"), QString());
        auto other = data::Database::open(path);
        // Each change alone, then all of them at once on a fresh look.
        for (const QString& change : changes) {
            other->execute({change, {}});
            // The first look after the change, and the ones after the index
            // was read again beside them.
            for (int look = 0; look < 20; ++look)
                QCOMPARE(agree(change), QString());
        }
        data::clearLatenessIndexes();
        QCOMPARE(agree("read again"), QString());
        other->begin();
        for (const QString& change : changes)
            other->execute({change, {}});
        other->commit();
        for (int look = 0; look < 20; ++look)
            QCOMPARE(agree("all at once"), QString());
    }

    // The index of the dates, following another program's changes, knows
    // what a fresh reading of the file knows: every student's rows and every
    // day's students. The table spans many pages, some of its rows on
    // overflow pages, so that the changes split, merge and rewrite leaves.
    void theIndexFollowingAnotherProgramIsAFreshReading_data() {
        QTest::addColumn<QStringList>("changes");
        const QString append =
            QStringLiteral("insert into st_takhir (numberh, mosalsal, date1_d, date1_m, date1_y, "
                           "alsabab) values ('%1', 9, %2, 3, 1446, '%3')");
        const QString someDeleted = QStringLiteral("delete from st_takhir where rowid % 97 = 5");
        const QString dateMoved =
            QStringLiteral("update st_takhir set date1_d = 12 where rowid in (43, 47, 1503)");
        QTest::newRow("rows appended") << QStringList{append.arg("S4").arg(10).arg(""),
                                                      append.arg("S5").arg(13).arg(QString(6000, u'x'))};
        QTest::newRow("rows deleted") << QStringList{someDeleted};
        QTest::newRow("the last rows deleted")
            << QStringList{"delete from st_takhir where rowid > (select max(rowid) - 3 from st_takhir)"};
        QTest::newRow("a date changed in place") << QStringList{dateMoved};
        QTest::newRow("a date changed in place on a row with overflow pages")
            << QStringList{"update st_takhir set date1_y = 1447 where rowid = 302"};
        QTest::newRow("the row's other columns changed in place")
            << QStringList{"update st_takhir set Edit_NO = 1 - coalesce(Edit_NO, 0) where rowid in (1, 700)"};
        QTest::newRow("appended and deleted: the same count and highest rowid")
            << QStringList{"delete from st_takhir where rowid = (select max(rowid) from st_takhir)",
                           append.arg("S4").arg(10).arg(""), someDeleted, append.arg("S2").arg(11).arg("")};
        QTest::newRow("appended, deleted and a date changed")
            << QStringList{append.arg("S4").arg(9).arg(""), someDeleted, dateMoved};
        QTest::newRow("a student's name changed beside a row appended") << QStringList{
            "update st_student set name1 = 'x' where numberh = 'S1'", append.arg("S1").arg(10).arg("")};
    }
    void theIndexFollowingAnotherProgramIsAFreshReading() {
        QFETCH(QStringList, changes);
        if (onServer())
            QSKIP("a server keeps no index of the dates");
        Fixture f;
        const QString path = fileWithOneRow(f);
        auto other = data::Database::open(path);
        other->begin();
        // 50 students, each late once on each of 60 days: any row that goes
        // or moves takes its student off a day. Every hundredth reason is
        // longer than a page.
        for (int row = 0; row < 3000; ++row) {
            const QString reason =
                row % 100 == 0 ? QString(5000, QChar(u'س')) : QStringLiteral("سبب %1").arg(row);
            const int day = row / 50;
            other->execute(
                {QStringLiteral("insert into st_takhir (numberh, mosalsal, date1_d, date1_m, date1_y, "
                                "alsabab) values (?, ?, ?, ?, 1446, ?)"),
                 {QStringLiteral("S%1").arg(row % 50 + 1), row, day % 30 + 1, day / 30 + 1, reason}});
        }
        other->commit();
        QStringList everyone;
        for (int student = 1; student <= 51; ++student)
            everyone << QStringLiteral("S%1").arg(student);
        std::vector<dates::HijriDate> days;
        for (int month = 1; month <= 3; ++month) {
            for (int day = 1; day <= 30; ++day)
                days.push_back({1446, month, day});
        }
        int copies = 0;
        // What the split finds in the file at its path, and what its index
        // knows once it is current again (after a change it could not
        // follow, once read again beside the split).
        const auto known = [&](const QString& file) {
            QStringList lines;
            auto db = data::Database::open(file);
            const auto split = [&] {
                QStringList found;
                for (const dates::HijriDate& day : days) {
                    QStringList late = data::lateStudentsOn(*db, everyone, day).values();
                    late.sort();
                    found << QStringLiteral("%1-%2: %3").arg(day.month).arg(day.day).arg(late.join(u','));
                }
                return found;
            };
            lines << split();
            bool current = false;
            for (int attempt = 0; attempt < 500 && !current; ++attempt) {
                if (attempt > 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    if (split() != lines)
                        return QStringLiteral("the split changed");
                }
                data::writeThroughDateIndex(file, [&](data::Database&, const data::KnownRows* rows) {
                    current = rows != nullptr;
                    if (!rows)
                        return data::DateChange{};
                    for (const QString& number : everyone) {
                        QStringList ids;
                        for (qint64 id : rows->rowIdsOf({number}))
                            ids << QString::number(id);
                        lines << number + u':' + ids.join(u',');
                    }
                    for (const dates::HijriDate& day : days) {
                        const auto of = rows->of(everyone, day);
                        QStringList onDate = of->onDate.values();
                        onDate.sort();
                        lines << QStringLiteral("known on %1-%2: %3")
                                     .arg(day.month)
                                     .arg(day.day)
                                     .arg(onDate.join(u','));
                    }
                    return data::DateChange{};
                });
            }
            return lines.join(u'\n');
        };
        // A copy of the file as it is now, read afresh by an index of its own.
        const auto freshReading = [&] {
            const QString copy = f.location(QStringLiteral("fresh%1.mdb").arg(++copies));
            if (!QFile::copy(path, copy))
                return QStringLiteral("no copy");
            return known(copy);
        };
        QCOMPARE(known(path), freshReading());
        // Each change alone, then all of them in one commit.
        for (const QString& change : changes) {
            other->execute({change, {}});
            QCOMPARE(known(path), freshReading());
        }
        other->begin();
        for (const QString& change : changes)
            other->execute({change, {}});
        other->commit();
        QCOMPARE(known(path), freshReading());
    }

    // The file's stamp, by which the roster is kept, stays through another
    // program's change to the lateness rows alone, and moves with any other.
    void theStampMovesWithAnythingButLatenessRows_data() {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<bool>("stays");
        const QString append = QStringLiteral(
            "insert into st_takhir (numberh, mosalsal, date1_d, date1_m, date1_y) values ('S2', 9, 11, 3, 1446)");
        const QString renamed = QStringLiteral("update st_student set name1 = 'x' where numberh = 'S1'");
        QTest::newRow("a lateness row appended") << QStringList{append} << true;
        QTest::newRow("a lateness date changed in place")
            << QStringList{"update st_takhir set date1_d = 12 where numberh = 'S1'"} << true;
        QTest::newRow("a student renamed") << QStringList{renamed} << false;
        QTest::newRow("a student renamed beside a lateness row appended")
            << QStringList{append, renamed} << false;
        QTest::newRow("a grade renamed") << QStringList{"update st_sofoof set safname = 'x'"} << false;
        QTest::newRow("a table made") << QStringList{"create table t (a)"} << false;
    }
    void theStampMovesWithAnythingButLatenessRows() {
        QFETCH(QStringList, changes);
        QFETCH(bool, stays);
        if (onServer())
            QSKIP("a server's school has no stamp");
        Fixture f;
        const QString path = fileWithOneRow(f);
        auto db = data::Database::open(path);
        QCOMPARE(data::lateStudentsOn(*db, {"S1"}, dates::HijriDate{1446, 3, 10}), QSet<QString>{"S1"});
        const auto before = data::fileStamp(path);
        QVERIFY(before);
        auto other = data::Database::open(path);
        other->begin();
        for (const QString& change : changes)
            other->execute({change, {}});
        other->commit();
        QCOMPARE(data::fileStamp(path) == before, stays);
        // And the next look, with nothing changed since, agrees with it.
        QCOMPARE(data::fileStamp(path) == before, stays);
    }

    // In the write-ahead log's mode another program's commit goes to the
    // log, and the file's pages stay as they were: the index is read again.
    void aRowAppendedToAFileInTheLogsModeIsSeen() {
        if (onServer())
            QSKIP("a server has no journal mode");
        Fixture f;
        const QString path = fileWithOneRow(f);
        auto other = data::Database::open(path);
        other->queryRows({QStringLiteral("pragma journal_mode = wal"), {}});
        auto db = data::Database::open(path);
        QCOMPARE(data::lateStudentsOn(*db, {"S1", "S2"}, dates::HijriDate{1446, 3, 10}), QSet<QString>{"S1"});
        const auto before = data::fileStamp(path);
        other->execute({QStringLiteral("insert into st_takhir (numberh, mosalsal, date1_d, date1_m, date1_y) "
                                       "values ('S2', 9, 10, 3, 1446)"),
                        {}});
        QCOMPARE(data::lateStudentsOn(*db, {"S1", "S2"}, dates::HijriDate{1446, 3, 10}),
                 (QSet<QString>{"S1", "S2"}));
        QVERIFY(data::fileStamp(path) != before);
    }

    void aLockHeldLongerThanTheBusyTimeoutIsWaitedOut() {
        Fixture f;
        standardSchool(f);
        const QString path = f.location("raRUVI.mdb");
        data::Database::setLockWaits({100, 10000});
        {
            LockHolder other(path, 800); // eight busy timeouts
            data::recordLatenessAt(path, {"S1", "S2"}, entryOn(10));
            QCOMPARE(data::clearLatenessAt(path, {"S2"}, dates::HijriDate{1446, 3, 10}), 1);
        }
        QCOMPARE(f.dump("raRUVI.mdb", "select numberh, mosalsal from st_takhir"), QStringLiteral("S1|1"));
    }

    void aFileBusyPastTheRetriesIsSaidInArabicAndNothingIsWritten() {
        Fixture f;
        standardSchool(f);
        const QString path = f.location("raRUVI.mdb");
        data::Database::setLockWaits({50, 300});
        const QByteArray before = f.snapshot("raRUVI.mdb");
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
        QVERIFY2(message.startsWith(onServer() ? QStringLiteral("كاتب آخر يحفظ")
                                               : QStringLiteral("برنامج آخر يشغل الملف")),
                 qPrintable(message));
        QVERIFY(message.contains(onServer() ? QStringLiteral("lock timeout")
                                            : QStringLiteral("database is locked")));
        QCOMPARE(f.snapshot("raRUVI.mdb"), before);
    }

    // Two identical rows: the chosen one changes, or goes, and nothing else.
    void aCorrectionReachesExactlyTheChosenRow() {
        Fixture f;
        {
            auto w = standardSchool(f);
            w->addLateness({latenessRow("S1", 1, 1446, 3, 1), latenessRow("S1", 2, 1446, 3, 10),
                            latenessRow("S1", 2, 1446, 3, 10), latenessRow("S2", 1, 1446, 3, 10)});
        }
        const QString path = f.location("raRUVI.mdb");
        auto rows = seenRows(path, "S1");
        QCOMPARE(rows.size(), size_t(3));
        data::correctLatenessRowAt(path, rows[2], correction());
        QCOMPARE(f.dump("raRUVI.mdb", "select mosalsal, is_accept, late_reson, almodah, week_no, "
                                      "coalesce(term, -1), length(alsabab), date1_d from st_takhir "
                                      "where numberh = 'S1' order by rowid"),
                 QStringLiteral("1|1|1|1900-01-01 00:10:00|2|1|3|1\n"
                                "2|1|1|1900-01-01 00:10:00|2|1|3|10\n"
                                "2|1|2|1900-01-01 01:05:00|20|-1|5004|10"));
        QCOMPARE(
            f.dump("raRUVI.mdb", "select count(*) from st_takhir where numberh = 'S2' and alsabab = 'سبب'"),
            QStringLiteral("1"));

        // Deleting the first of the two on the 10th keeps the other, and
        // the student's rows are numbered 1..n again.
        rows = seenRows(path, "S1");
        data::deleteLatenessRowAt(path, rows[1]);
        QCOMPARE(
            f.dump("raRUVI.mdb",
                   "select date1_d, week_no, mosalsal from st_takhir where numberh = 'S1' order by rowid"),
            QStringLiteral("1|2|1\n10|20|2"));
        // The daily screen sees the student still late on the 10th, and no
        // longer on the 1st once that row goes too.
        auto db = data::Database::open(path);
        QCOMPARE(data::lateStudentsOn(*db, {"S1"}, dates::HijriDate{1446, 3, 10}), QSet<QString>{"S1"});
        data::deleteLatenessRowAt(path, seenRows(path, "S1")[0]);
        QCOMPARE(data::lateStudentsOn(*db, {"S1"}, dates::HijriDate{1446, 3, 1}), QSet<QString>());
        QCOMPARE(
            f.dump("raRUVI.mdb", "select date1_d, week_no, mosalsal from st_takhir where numberh = 'S1'"),
            QStringLiteral("10|20|1"));
    }

    // A recording can hand back the rows it stored (the gate's undo and a
    // correction address them), read in its own transaction: one row per
    // student recorded, none for one skipped, each exactly as a correction
    // checks it before it writes.
    void aRecordingHandsBackTheRowsItStored() {
        Fixture f;
        standardSchool(f);
        const QString path = f.location("raRUVI.mdb");
        QCOMPARE(data::recordLatenessAt(path, {"S1"}, entryOn(10)), QStringList());
        std::vector<data::SeenRow> stored;
        QCOMPARE(data::recordLatenessAt(path, {"S1", "S2", "S3"}, entryOn(10), &stored), QStringList{"S1"});
        QCOMPARE(stored.size(), size_t(2));
        for (const data::SeenRow& row : stored)
            data::correctLatenessRowAt(path, row, correction());
        QCOMPARE(f.dump("raRUVI.mdb",
                        "select numberh, late_reson, coalesce(week_no, 0) from st_takhir order by numberh"),
                 QStringLiteral("S1|1|0\nS2|2|20\nS3|2|20"));
    }

    void aRowChangedUnderneathIsNotOverwritten() {
        Fixture f;
        {
            auto w = standardSchool(f);
            w->addLateness({latenessRow("S1", 1, 1446, 3, 1), latenessRow("S1", 2, 1446, 3, 2)});
        }
        const QString path = f.location("raRUVI.mdb");
        const auto rows = seenRows(path, "S1");
        // Another clerk's program changes the first row, then removes the second.
        {
            auto other = data::Database::open(path);
            other->execute(
                {QStringLiteral("update st_takhir set alsabab = 'غيره' where ") + other->rowKeyIs(),
                 {other->rowKeyValue(rows[0].rowid)}});
            other->execute({QStringLiteral("delete from st_takhir where ") + other->rowKeyIs(),
                            {other->rowKeyValue(rows[1].rowid)}});
        }
        const QByteArray before = f.snapshot("raRUVI.mdb");
        for (int i : {0, 1}) {
            try {
                if (i == 0)
                    data::correctLatenessRowAt(path, rows[0], correction());
                else
                    data::deleteLatenessRowAt(path, rows[1]);
                QFAIL("a changed row was written");
            } catch (const data::DbError& e) {
                QCOMPARE(e.message(), data::kRowChangedMessage);
            }
        }
        QCOMPARE(f.snapshot("raRUVI.mdb"), before);
    }

    void aFailureMidDeletionLeavesTheFileAsItWas() {
        if (onServer())
            QSKIP("the failure comes from a trigger in the SQLite file");
        Fixture f;
        {
            auto w = standardSchool(f);
            w->addLateness({latenessRow("S1", 1, 1446, 3, 1), latenessRow("S1", 2, 1446, 3, 2),
                            latenessRow("S1", 3, 1446, 3, 3)});
            w->exec("CREATE TRIGGER no_renumber BEFORE UPDATE ON st_takhir WHEN NEW.mosalsal = 2 "
                    "BEGIN SELECT RAISE(ABORT, 'forced renumbering failure'); END");
        }
        const QString path = f.location("raRUVI.mdb");
        const QByteArray before = f.snapshot("raRUVI.mdb");
        try {
            data::deleteLatenessRowAt(path, seenRows(path, "S1")[1]); // row 3 would become 2
            QFAIL("the forced failure did not stop the deletion");
        } catch (const data::DbError& e) {
            QVERIFY(e.message().contains("forced renumbering failure"));
        }
        QCOMPARE(f.snapshot("raRUVI.mdb"), before);
    }

    // Without declared types the engine keeps what it is given: the date
    // parts must go in as numbers, or no date comparison finds the rows.
    void untypedColumnsGetNumbers() {
        if (onServer())
            QSKIP("columns without declared types exist in SQLite files only");
        Fixture f;
        {
            auto w = standardSchool(f);
            w->exec("DROP TABLE st_takhir");
            w->exec("CREATE TABLE st_takhir (numberh, mosalsal, date1_d, date1_m, date1_y, is_accept, "
                    "late_reson, "
                    "Edit_NO, term, alsabab, week_no, almodah)");
        }
        const QString path = f.location("raRUVI.mdb");
        data::LatenessEntry e = entryOn(7);
        data::recordLatenessAt(path, {"S1", "S2"}, e);
        QCOMPARE(f.dump("raRUVI.mdb",
                        "select typeof(date1_d) || typeof(date1_m) || typeof(date1_y) from st_takhir"),
                 QStringLiteral("integerintegerinteger\nintegerintegerinteger"));
        auto db = data::Database::open(path);
        QCOMPARE(data::lateStudentsOn(*db, {"S1", "S2", "S3"}, dates::HijriDate{1446, 3, 7}),
                 QSet<QString>({"S1", "S2"}));
        QCOMPARE(data::clearLatenessAt(path, {"S1", "S2"}, dates::HijriDate{1446, 3, 7}), 2);
        QCOMPARE(f.dump("raRUVI.mdb", "select count(*) from st_takhir"), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestWriteActions)
#include "tst_write_actions.moc"
