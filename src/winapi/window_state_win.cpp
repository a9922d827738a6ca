/*
 * Gives the shared window state its Win32 form: a quit request kept as a flag together with the
 * thread that made it, a count of nested modal loops, a map from registered class names to their
 * base classes, and a poster that hands messages to PostMessageW. PostQuitMessage sets the flag
 * and posts WM_NULL so that a loop waiting in GetMessageW wakes. RunNestedLoop checks the flag
 * before each wait. When ModalLoopScope's destructor brings the depth back to 0, it wakes the loop
 * below again. The nested loop also turns an Escape or Return with no modifier held into an
 * IDCANCEL or IDOK click for the nearest window with dialogKeys.
 */
#include "winapi/windows_h.h"

#include <map>

#include "winapi/win32_layer.h"
#include "winapi/window_state.h"

namespace kov {
namespace {

struct QuitState {
    bool pending = false;
    int code = 0;
};
QuitState g_quit;
int g_modalDepth = 0;
// Stays 0 until the first PostQuitMessage, so PostQuitWake falls back to the current thread.
DWORD g_quitThread = 0;

// Wakes the loop of the thread that asked, so that a loop waiting in GetMessageW sees the
// request at once.
void PostQuitWake() {
    ::PostThreadMessageW(g_quitThread ? g_quitThread : ::GetCurrentThreadId(), WM_NULL, 0, 0);
}

class Win32Poster final : public MessagePoster {
public:
    bool IsWindow(WindowHandle hwnd) const override { return hwnd && ::IsWindow(win32::H(hwnd)); }
    bool PostMessage(WindowHandle hwnd, std::uint32_t msg, std::uintptr_t wParam,
                     std::intptr_t lParam) override {
        return hwnd && ::PostMessageW(win32::H(hwnd), msg, wParam, lParam);
    }
};

std::map<std::string, std::string>& Classes() {
    static std::map<std::string, std::string> classes;
    return classes;
}

}  // namespace

void PostQuitMessage(int exitCode) {
    g_quit.pending = true;
    g_quit.code = exitCode;
    g_quitThread = ::GetCurrentThreadId();
    PostQuitWake();
}

bool QuitRequested(int* exitCode) {
    if (exitCode && g_quit.pending)
        *exitCode = g_quit.code;
    return g_quit.pending;
}

void ClearQuitRequest() {
    // Clears only the flag and the code; g_quitThread keeps the thread that last asked.
    g_quit = QuitState{};
}

int ModalDepth() {
    return g_modalDepth;
}

ModalLoopScope::ModalLoopScope() {
    ++g_modalDepth;
}

ModalLoopScope::~ModalLoopScope() {
    // A quit request that arrived inside the nested loop is handed on to the loop below.
    if (--g_modalDepth == 0 && g_quit.pending)
        PostQuitWake();
}

bool RegisterWindowClass(const std::string& className, const std::string& baseClass) {
    if (className.empty())
        return false;
    if (!win32::EnsureNativeClass(win32::NativeClassName(className)))
        return false;
    // emplace fails for a name already known, so a repeated name keeps its first base class and
    // returns false.
    return Classes().emplace(className, baseClass).second;
}

bool IsWindowClassRegistered(const std::string& className) {
    return Classes().count(className) != 0;
}

MessagePoster* WindowMessagePoster() {
    static Win32Poster poster;
    return &poster;
}

namespace win32 {

bool TranslateDialogKeys(const ::MSG& msg) {
    if (msg.message != WM_KEYDOWN || (msg.wParam != VK_ESCAPE && msg.wParam != VK_RETURN))
        return false;
    // A negative GetKeyState means the key is down, so Ctrl+Escape or Shift+Return go on to normal
    // dispatch.
    if (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0 || ::GetKeyState(VK_SHIFT) < 0)
        return false;
    // The modal dialog the key was typed in, if any.
    for (HWND h = msg.hwnd; h; h = ::GetParent(h)) {
        WindowData* d = Data(W(h));
        if (d && d->dialogKeys) {
            const int id = msg.wParam == VK_ESCAPE ? IDCANCEL : IDOK;
            SendMessage(W(h), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
            return true;
        }
        // The walk stops at a top-level window or at a window the layer does not know, so a key
        // never reaches an owner.
        if (!d || !d->info.child)
            break;
    }
    return false;
}

void RunNestedLoop(const std::function<bool()>& done) {
    ::MSG msg;
    while (!done() && !QuitRequested()) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // WM_QUIT from somewhere else: handed on to the loop below.
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        // A result of -1 means GetMessageW failed, so the loop ends without making a quit request.
        if (got < 0)
            return;
        if (TranslateDialogKeys(msg))
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

}  // namespace win32
}  // namespace kov
