#include "winapi/windows_h.h"

#include "winapi/drag.h"
#include "winapi/win32_layer.h"

namespace kov {

bool BeginWindowMove(WindowHandle hwnd, const Point&) {
    if (!win32::Data(hwnd))
        return false;
    // The system's own move loop of the top-level window, as a press on a caption starts it.
    HWND top = ::GetAncestor(win32::H(hwnd), GA_ROOT);
    ::ReleaseCapture();
    ::SendMessageW(top, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
    return true;
}

bool IsManualMoveActive() {
    return false;
}

}  // namespace kov
