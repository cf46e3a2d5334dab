/*
 * Exports the module's entry, which returns the linked charts' table.
 */
#include "charts_entry.h"
#include "charts_window.h"

extern "C" __attribute__((visibility("default"))) const tardel::charts::ChartsEntry* tardel_charts_1() {
    return &tardel::charts::linkedCharts();
}
