/*
 * Hands out the charts' table of functions: the one given to useCharts if there is one, else the
 * one the module's entry returns.
 */
#include "charts_entry.h"

#include "modules/program_modules.h"

#include <atomic>

namespace tardel::charts {

namespace {
std::atomic<const ChartsEntry*> g_linked{nullptr};
} // namespace

void useCharts(const ChartsEntry* entry) {
    g_linked = entry;
}

const ChartsEntry* charts(QString* problem) {
    if (const ChartsEntry* linked = g_linked.load())
        return linked;
    const modules::ModuleEntry found =
        modules::moduleEntry(QStringLiteral("tardel-charts"), TARDEL_CHARTS_ENTRY);
    // problem is written only when this fails; on success it is left as it was.
    if (!found.entry) {
        *problem = QStringLiteral("لا تُرسم الرسوم: %1").arg(found.problem);
        return nullptr;
    }
    return reinterpret_cast<decltype(&tardel_charts_1)>(found.entry)();
}

} // namespace tardel::charts
