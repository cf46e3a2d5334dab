#include "write_access.h"

#include "data/audit.h"
#include "data/db_error.h"

namespace tardel::lateness {

bool mayWriteLatenessAt(const QString& location) {
    try {
        return data::mayWriteLatenessAt(location);
    } catch (const data::DbError&) {
        // The school could not be opened to be asked: the window that asked
        // is about to say so itself, in its own words.
        return true;
    }
}

std::variant<QString, QString> checkedClerkName(const QString& name) {
    return data::checkedClerkName(name);
}

void setClerkName(const QString& name) {
    data::setClerkName(name);
}

QString osUserName() {
    return data::osUserName();
}

QString clerkName() {
    return data::clerkName();
}

} // namespace tardel::lateness
