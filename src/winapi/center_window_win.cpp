/*
 * Centres a window through Win32 calls. A child is centred in its parent's client area. A
 * top-level window goes through CenteredTopLeft with its owner's window rectangle and the work
 * area of the monitor nearest the owner, or nearest the window itself when there is no owner. Only
 * the position changes; size, z-order and activation are left as they are.
 */
#include "winapi/windows_h.h"

#include "winapi/center_window.h"
#include "winapi/win32_layer.h"

namespace kov {

bool CenterWindow(WindowHandle hwnd, WindowHandle center) {
    win32::WindowData* d = win32::Data(hwnd);
    if (!d)
        return false;
    HWND self = win32::H(hwnd);
    RECT r;
    ::GetWindowRect(self, &r);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    if (d->info.child) {
        RECT area;
        ::GetClientRect(::GetParent(self), &area);
        ::SetWindowPos(self, nullptr, (area.right - w) / 2, (area.bottom - h) / 2, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return true;
    }
    // A given center is replaced by its root ancestor; without one, the window's owner is taken.
    // An invisible or minimised owner is dropped, so the work area is used.
    HWND owner = center ? ::GetAncestor(win32::H(center), GA_ROOT) : ::GetWindow(self, GW_OWNER);
    if (owner && (!::IsWindowVisible(owner) || ::IsIconic(owner)))
        owner = nullptr;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // MONITOR_DEFAULTTONEAREST always yields a monitor, so this fails only when GetMonitorInfoW
    // fails.
    if (!::GetMonitorInfoW(::MonitorFromWindow(owner ? owner : self, MONITOR_DEFAULTTONEAREST),
                           &monitor))
        return false;
    const RECT& work = monitor.rcWork;
    std::optional<Rect> ownerRect;
    if (owner) {
        RECT o;
        ::GetWindowRect(owner, &o);
        ownerRect = Rect(o.left, o.top, o.right - o.left, o.bottom - o.top);
    }
    const Point at =
        CenteredTopLeft(Rect(r.left, r.top, w, h), ownerRect,
                        Rect(work.left, work.top, work.right - work.left, work.bottom - work.top));
    ::SetWindowPos(self, nullptr, at.x(), at.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

}  // namespace kov
