#pragma once

#include <QGuiApplication>

namespace tardel::platform {

// The busy cursor for as long as it lives: shown while an action may wait
// for another program's lock on a school file.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace tardel::platform
