// The stress tool's own safety and its checker: it never empties a folder
// that is not its own, and its verdict sees damage, exactly, without
// aborting.
#include "fixture.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The defaults describe a failed run, so a caller that gets an untouched Result sees a crash and
// the code -1.
struct Result {
    int code = -1;
    bool crashed = true;
    QString out;
};

// Runs the tool to its end and gathers its exit state. If it can't be started or takes longer than
// two minutes, the early return hands back the defaults, which fail the callers' checks. Both
// output streams are joined, standard output first, so a test may look for a word without knowing
// which stream carried it.
Result stress(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(STRESS_EXE), args);
    Result r;
    if (!p.waitForFinished(120000))
        return r;
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return r;
}

// Runs one statement on the file through a named connection of its own. The inner block ends the
// life of the query and the handle before removeDatabase, as Qt requires: a connection must not be
// removed while objects still use it.
void execOn(const QString& path, const QString& sql) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql), qPrintable(sql));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("damage"));
}

} // namespace

class TestStressTool : public QObject {
    Q_OBJECT

private slots:
    void aFolderThatIsNotItsOwnIsLeftAlone() {
        QTemporaryDir dir;
        QFile keep(dir.filePath(QStringLiteral("keep.txt")));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("the clerk's file");
        keep.close();
        const Result r = stress({"concurrent", "--dir", dir.path(), "--processes", "1", "--actions", "2"});
        QVERIFY(!r.crashed);
        QVERIFY(r.code != 0);
        QVERIFY2(r.out.contains(QStringLiteral("refusing")), qPrintable(r.out));
        QVERIFY(QFile::exists(keep.fileName()));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("raRUVI.mdb"))));

        // Its own folder, from an earlier run, it empties and uses again.
        const QString own = dir.filePath(QStringLiteral("own"));
        QCOMPARE(stress({"concurrent", "--dir", own, "--processes", "1", "--actions", "2"}).code, 0);
        QCOMPARE(stress({"concurrent", "--dir", own, "--processes", "1", "--actions", "2"}).code, 0);
    }

    void verifySeesDamageAndGivesAVerdict_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("code");
        QTest::newRow("none") << QString() << 0;
        // Truncated to a whole number 1.4 becomes 1, so a checker that read the numbers as
        // integers could take this row for a good one.
        QTest::newRow("row number 1.4")
            << "update st_takhir set mosalsal = 1.4 where rowid = (select min(rowid) from st_takhir)" << 1;
        QTest::newRow("row number doubled") << "insert into st_takhir select * from st_takhir limit 1" << 1;
        QTest::newRow("row number missing")
            << "update st_takhir set mosalsal = null where rowid = (select min(rowid) from st_takhir)" << 1;
        QTest::newRow("table missing") << "drop table st_takhir" << 1;
        QTest::newRow("not a database") << "noise" << 1;
    }
    void verifySeesDamageAndGivesAVerdict() {
        QFETCH(QString, damage);
        QFETCH(int, code);
        QTemporaryDir parent;
        const QString dir = parent.filePath(QStringLiteral("run"));
        QCOMPARE(stress({"concurrent", "--dir", dir, "--processes", "2", "--actions", "20"}).code, 0);
        const QString file = QDir(dir).filePath(QStringLiteral("raRUVI.mdb"));
        // This marker is no SQL: the file's content is replaced with 8192 equal bytes. The local f
        // closes at the end of the block, so the bytes are written out before the file is read
        // below.
        if (damage == u"noise") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, '\x5a'));
        } else if (!damage.isEmpty()) {
            execOn(file, damage);
        }
        // The reference copy is taken after the damage and before verify runs, so a difference
        // found later can only come from the verify run.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        const Result r = stress({"verify", "--dir", dir});
        QVERIFY2(!r.crashed, qPrintable(r.out));
        QCOMPARE(r.code, code);
        QVERIFY2(r.out.contains(code == 0 ? QStringLiteral("all checks hold") : QStringLiteral("FAILED")),
                 qPrintable(r.out));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before); // verify changes nothing
    }
};

QTEST_GUILESS_MAIN(TestStressTool)
#include "tst_stress_tool.moc"
