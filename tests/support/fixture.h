#pragma once

#include "schema.h"

#include <QTemporaryDir>
#include <memory>

namespace tardel::data {
class Database;
}

namespace tardel::test {

// A data folder in a temporary directory, filled from a few lines of C++:
//   Fixture f;
//   f.shared({});                       // ZIZ3.mdb, no schools
//   auto s = f.school();                // raRUVI.mdb with the school tables
//   s->addStudents({...});
//
// The suites run on either engine. With TARDEL_TEST_ENGINE=postgresql (ctest
// runs them so beside the server of scripts/with-postgres) the folder is
// copied into a database of its own on that server the first time a test
// asks for location(), and from then on open, dump and snapshot read the
// server. Files changed after that are not seen by the program.
bool onServer();

class Fixture {
public:
    Fixture();
    QString dir() const { return m_dir.path(); }
    QString path(const QString& name) const;
    // What the program is given: the data folder, or the server's address.
    QString location();
    // One database of it: the file, or its schema on the server.
    QString location(const QString& fileName);
    // That database opened through the data layer (another program's
    // connection, from the program's point of view).
    std::shared_ptr<data::Database> open(const QString& fileName);
    // Every table's rows as text: equal before and after means unchanged.
    QByteArray snapshot(const QString& fileName);

    // ZIZ3.mdb holding MAR1 with these schools.
    void shared(const std::vector<schema::School>& schools);
    // A school file (raRUVI.mdb by default) with every school table.
    std::unique_ptr<schema::Writer> school(const QString& fileName = QStringLiteral("raRUVI.mdb"),
                                           bool withExtraColumns = true);
    // Runs one query on a file and returns the first column of every row as text
    // joined by "|" per row and "\n" between rows: what the file holds. On the
    // server, "rowid" stands for the row's position in the table (rows
    // added one after another and never updated number 1, 2, 3 ... as in a
    // file).
    QString dump(const QString& fileName, const QString& sql);
    QByteArray bytes(const QString& fileName) const;

private:
    QTemporaryDir m_dir;
    QString m_server; // the server database's address, once copied
};

// A student row with the usual parts.
schema::Student student(const QString& studentNumber, const QVariant& name1, const QVariant& name2,
                        const QVariant& name3, const QVariant& name4, int grade = 1, int section = 1);

// A program's standard output, or nothing when it failed.
QByteArray run(const QString& program, const QStringList& args);

// How a run of the real program (or another) ended: its exit status (-1
// after a crash or when it ran past two minutes and was killed) and what it
// wrote. It runs offscreen, with a settings folder of its own under the
// temporary folder, named by configName.
struct ProgramRun {
    int status = -1;
    QString out, err;
};
ProgramRun runProgram(const QString& program, const QStringList& args, const QString& configName);

// A PDF's text (all pages, or one) in logical Arabic: presentation forms
// folded back, direction marks dropped, and blanks and colons squeezed out
// (the extractor moves them, and digits, around inside right-to-left lines).
QString pdfText(const QString& path, int page = 0);

} // namespace tardel::test
