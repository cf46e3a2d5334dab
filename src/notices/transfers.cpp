/*
 * Looks up the sender module's entry by name and calls it to get the function table; problem is
 * written only when the lookup fails.
 */
#include "transfers.h"

#include "modules/program_modules.h"

namespace tardel::notices {

const Transfers* transfers(QString* problem) {
    const modules::ModuleEntry found =
        modules::moduleEntry(QStringLiteral("tardel-senders"), TARDEL_TRANSFERS_ENTRY);
    if (!found.entry) {
        *problem = QStringLiteral("لم يُرسل شيء: %1").arg(found.problem);
        return nullptr;
    }
    return reinterpret_cast<decltype(&tardel_transfers_1)>(found.entry)();
}

} // namespace tardel::notices
