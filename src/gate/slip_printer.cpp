/*
 * Paints the slip straight onto the system's default printer, and answers false before painting
 * when there is none.
 */
#include "slip_printer.h"

#include <QPrinter>
#include <QPrinterInfo>

namespace tardel::gate {

bool printSlip(const SlipContent& slip) {
    if (QPrinterInfo::defaultPrinter().isNull())
        return false;
    QPrinter printer(QPrinterInfo::defaultPrinter());
    printer.setFullPage(true);
    documents::paintSlip(printer, slip);
    return true;
}

} // namespace tardel::gate
