/*
 * Exports one unmangled C symbol returning a static function table, filled in Workbooks' member
 * order.
 */
#include "workbooks.h"

extern "C" __attribute__((visibility("default"))) const tardel::workbooks::Workbooks* tardel_workbooks_1() {
    using namespace tardel::workbooks;
    static const Workbooks calls{&writeWorkbook, &openPackage, &readPackagePart, &closePackage};
    return &calls;
}
