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

// A new school is made in a data folder only: the sentence that refuses a
// server address, or nothing for a folder.
std::optional<QString> notAFolderLocation(const QString& location);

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

} // namespace tardel::school_setup
