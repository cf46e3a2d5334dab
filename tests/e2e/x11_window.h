#pragma once

#include <QString>

namespace tardel::test {

// Asks a top-level window of the X display to close, as a click on its
// title bar's close button does: the WM_DELETE_WINDOW message.
bool askWindowToClose(const QString& display, unsigned long window);

} // namespace tardel::test
