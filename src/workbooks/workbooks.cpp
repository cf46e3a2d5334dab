/*
 * Looks up the module's entry by name and calls it for its function table, or passes the lookup's
 * problem on.
 */
#include "workbooks.h"

#include "modules/program_modules.h"

namespace tardel::workbooks {

const Workbooks* workbooks(QString* problem) {
    const modules::ModuleEntry found =
        modules::moduleEntry(QStringLiteral("tardel-workbooks"), TARDEL_WORKBOOKS_ENTRY);
    if (!found.entry) {
        *problem = found.problem;
        return nullptr;
    }
    // The cast holds only while the entry keeps the header's signature.
    return reinterpret_cast<decltype(&tardel_workbooks_1)>(found.entry)();
}

} // namespace tardel::workbooks
