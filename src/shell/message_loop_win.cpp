// The message loop on Win32: GetMessageW and DispatchMessageW, with the filters offered the
// messages posted to the program's windows and their key and button input, and the idle
// handlers called when the queue runs empty after activity (PeekMessageW finds nothing).
#include "winapi/windows_h.h"

#include "shell/message_loop.h"
#include "winapi/win32_layer.h"
#include "winapi/window.h"

namespace kov {
namespace {

bool g_running = false;

// Pointer movement, painting and timers of the system come in streams while nothing
// happens; they do not arm the idle handlers again.
bool IsActivity(UINT message) {
    switch (message) {
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
        case WM_PAINT:
        case 0x0118:  // WM_SYSTIMER, the caret's blink
            return false;
        default:
            return true;
    }
}

bool IsOffered(const ::MSG& msg) {
    if (!win32::Data(win32::W(msg.hwnd)))
        return false;
    switch (msg.message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            return true;
        default:
            return msg.message >= WM_USER && msg.message < 0xC000;
    }
}

}  // namespace

class CMessageLoop::Platform {};

CMessageLoop::CMessageLoop() = default;
CMessageLoop::~CMessageLoop() = default;

int CMessageLoop::Run() {
    if (g_running)
        return -1;
    g_running = true;
    bool idleArmed = true;
    int exitCode = 0;
    ::MSG msg;
    for (;;) {
        if (QuitRequested(&exitCode))
            break;
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (idleArmed) {
                idleArmed = false;
                OnIdle();
                continue;
            }
        }
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            exitCode = static_cast<int>(msg.wParam);
            break;
        }
        if (got < 0)
            break;
        if (IsActivity(msg.message))
            idleArmed = true;
        if (IsOffered(msg)) {
            MSG offered;
            offered.hwnd = win32::W(msg.hwnd);
            offered.message = msg.message;
            offered.wParam = msg.wParam;
            offered.lParam = msg.lParam;
            if (PreTranslateMessage(&offered))
                continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    ClearQuitRequest();
    g_running = false;
    return exitCode;
}

void EndAllMessageLoops(int exitCode) {
    // Nested loops end at the quit request too, and hand it down to the main loop.
    PostQuitMessage(exitCode);
}

}  // namespace kov
