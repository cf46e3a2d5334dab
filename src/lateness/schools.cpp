#include "schools.h"

#include "data/database.h"
#include "data/school_files.h"

namespace tardel::lateness {

std::optional<SchoolFile> findSchool(const QString& dataDir, const QString& code, WithoutCode withoutCode) {
    if (code.isEmpty() && withoutCode == WithoutCode::DefaultFile)
        return SchoolFile{data::defaultSchoolDbPath(dataDir), {}};
    // A code that would make a path outside the data folder is refused
    // before MAR1 is read.
    if (!code.isEmpty())
        data::schoolDbPath(dataDir, code);
    auto shared = data::Database::open(data::sharedDbPath(dataDir));
    data::Recordset rs = shared->openTable(QStringLiteral("MAR1"));
    if (code.isEmpty() && rs.eof())
        return SchoolFile{data::defaultSchoolDbPath(dataDir), {}};
    for (; !rs.eof(); rs.moveNext()) {
        const QString rowCode = data::readText(rs, QStringLiteral("code")).value_or(QString());
        if (code.isEmpty() || rowCode == code)
            return SchoolFile{data::schoolDbPath(dataDir, rowCode),
                              data::readText(rs, QStringLiteral("mar1")).value_or(QString())};
    }
    return std::nullopt;
}

} // namespace tardel::lateness
