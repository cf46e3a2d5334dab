#include "schools.h"

#include "school_session.h"

namespace tardel::lateness {

std::optional<SchoolFile> findSchool(const QString& dataDir, const QString& code, WithoutCode withoutCode) {
    if (code.isEmpty() && withoutCode == WithoutCode::DefaultFile)
        return SchoolFile{defaultSchoolLocation(dataDir), QString()};
    // A code that cannot be part of a file name is refused before MAR1 is read.
    const QString named = code.isEmpty() ? QString() : schoolLocation(dataDir, code);
    const std::vector<Choice> schools = readSchoolList(dataDir, Nulls::Empty);
    if (code.isEmpty() && schools.empty())
        return SchoolFile{defaultSchoolLocation(dataDir), QString()};
    for (const Choice& school : schools) {
        if (code.isEmpty() || school.code == code)
            return SchoolFile{code.isEmpty() ? schoolLocation(dataDir, school.code) : named, school.name};
    }
    return std::nullopt;
}

} // namespace tardel::lateness
