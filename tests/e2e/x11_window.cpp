/*
 * Sends a window the ICCCM client message that asks it to close, on a connection to the display
 * opened and closed within the one call.
 */
#include "x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tardel::test {

bool askWindowToClose(const QString& display, unsigned long window) {
    Display* dpy = XOpenDisplay(display.toLocal8Bit().constData());
    if (!dpy)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(dpy, window, False, NoEventMask, &event);
    XFlush(dpy);
    XCloseDisplay(dpy);
    // Non-zero only means Xlib could encode the event; whether the window then closes is not
    // checked.
    return sent != 0;
}

} // namespace tardel::test
