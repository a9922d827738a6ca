// The end of a session on Windows comes as WM_QUERYENDSESSION and WM_ENDSESSION to every
// top-level window, Ctrl-C and the console's close as console events (when the program has
// a console): the process is ended soon after either. A hidden window of its own takes them on
// the window thread, hands them to the program's handler as SIGTERM, SIGINT or SIGHUP, and
// then keeps the windows' messages going until the program has ended its loop (a check puts
// its blocks back first).
#include "winapi/windows_h.h"

#include <csignal>

#include "shell/end_signals.h"
#include "winapi/win32_layer.h"
#include "winapi/window_state.h"

#ifndef SIGHUP
#define SIGHUP 1
#endif

namespace kov {
namespace {

constexpr UINT kConsoleEvent = WM_APP + 77;
constexpr wchar_t kClass[] = L"KovEndSignals";
EndSignals::Handler* g_handler = nullptr;
HWND g_window = nullptr;

void Deliver(int signal) {
    if (g_handler && *g_handler)
        (*g_handler)(signal);
    // Until the loop is asked to end (the check restored), the session waits here.
    win32::RunNestedLoop([] { return false; });
}

LRESULT CALLBACK EndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_QUERYENDSESSION:
            return TRUE;
        case WM_ENDSESSION:
            if (wParam)
                Deliver(SIGTERM);
            return 0;
        case kConsoleEvent:
            Deliver(static_cast<int>(wParam));
            return 0;
        default:
            return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const int signal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT
                       : event == CTRL_CLOSE_EVENT                        ? SIGHUP
                                                                          : SIGTERM;
    if (!g_window)
        return FALSE;
    // Runs on a thread of the system's: the window thread does the work. The process ends
    // when this returns, so wait (the system grants a few seconds) for the loop to end.
    ::PostMessageW(g_window, kConsoleEvent, static_cast<WPARAM>(signal), 0);
    ::Sleep(5000);
    return TRUE;
}

}  // namespace

class EndSignals::Notifier {};

EndSignals::EndSignals() = default;

EndSignals::~EndSignals() {
    Uninstall();
}

bool EndSignals::Install(Handler handler) {
    if (m_installed || g_window)
        return false;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = EndProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    ::RegisterClassExW(&wc);
    // A top-level window (never shown): message-only windows get no session broadcast.
    g_window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                 nullptr, wc.hInstance, nullptr);
    if (!g_window)
        return false;
    m_handler = std::move(handler);
    g_handler = &m_handler;
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    m_installed = true;
    return true;
}

void EndSignals::Uninstall() {
    if (!m_installed)
        return;
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    ::DestroyWindow(g_window);
    g_window = nullptr;
    g_handler = nullptr;
    m_handler = nullptr;
    m_installed = false;
}

void EndSignals::OnReadable() {}

}  // namespace kov
