#pragma once

#include "roster.h"
#include "schema.h"
#include "school_weeks.h"
#include "setup_error.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

// A new school's files in a data folder that holds none yet: ZIZ3.mdb with
// the school in MAR1, and m<code>AREF.mdb with its grades, sections,
// students, weeks and an empty st_takhir, the tables the sample-data tool
// makes (tools/sample_data/schema.h). All or nothing: both files are built
// under temporary names inside the folder and only put in place, without
// ever replacing a file, when both are complete. It never opens or changes
// an existing school.
namespace tardel::school_setup {

struct NewSchool {
    QString name; // MAR1.mar1
    QString code; // MAR1.code, and the school file's name
    Roster roster;
    std::vector<schema::Week> weeks;
};

// The code in the form stored (Arabic-Indic digits as ASCII), or the
// message: a code is one to twenty Latin letters and digits.
std::variant<QString, QString> checkedSchoolCode(const QString& code);

// The name in the form stored (blanks run together), or the message: a
// name is not empty and holds no control or format characters.
std::variant<QString, QString> checkedSchoolName(const QString& name);

// What the clerk reads once the school is made there.
QString madeSchoolText(const NewSchool& school, const QString& dataDir, int students);

// Why a school cannot be made in the folder, or nothing: the path is not a
// folder, or it already holds a school's files (ZIZ3.mdb, raRUVI.mdb or a
// school file m…AREF.mdb), or its parent folder is missing.
std::optional<QString> folderProblem(const QString& dataDir);

// The steps of making the files, each announced to the observer before it
// runs; an exception the observer throws fails the making as any other
// failure would (the tests fail a step this way).
enum class MakeStep { SharedFile, SchoolFile, PlaceFiles };
using StepObserver = std::function<void(MakeStep)>;

// Makes the school's files. Throws SetupError; on any failure the folder is
// as it was before (a folder this call created is removed again).
void makeSchool(const QString& dataDir, const NewSchool& school, const StepObserver& beforeStep = {});

// Whether a location is the office's server rather than a data folder.
bool isServerLocation(const QString& location);

// Makes the school on the office's server: its tables in a schema of its
// own (m<code>aref) and its row in the shared school list (public.MAR1),
// beside any schools the server holds already. The files are made first in
// a temporary folder, exactly as in a data folder, then copied in one
// transaction and checked table by table; a server that has the school's
// schema or code already is refused. Throws SetupError; on any failure the
// server holds nothing of it.
void makeSchoolOnServer(const QString& address, const NewSchool& school);

} // namespace tardel::school_setup
