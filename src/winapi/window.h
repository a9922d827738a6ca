// Windows as the program's code sees them: handles, messages sent and posted, and the
// window object (CWindowBase) whose message table answers a window's messages. A message
// goes first to the object's own table, then to the tables of its bases, then to default
// processing (DefWindowProc).
#pragma once

#include <string>
#include <vector>

#include "winapi/bitmap.h"
#include "winapi/canvas.h"
#include "winapi/geometry.h"
#include "winapi/win_types.h"
#include "winapi/window_state.h"

namespace kov {

// The platform window behind a window object (each platform's window layer defines it).
class HostWidget;

class CWindowBase {
public:
    CWindowBase() = default;
    // Destroys a window the object still has.
    virtual ~CWindowBase();
    CWindowBase(const CWindowBase&) = delete;
    CWindowBase& operator=(const CWindowBase&) = delete;

    // The class's message table. Answers true when the message was handled and sets result;
    // a class handles its messages and hands the others to its base.
    virtual bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result);
    // Default processing of a message no table handled.
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // The last call for a window: it is gone from the handle table.
    virtual void OnFinalMessage(WindowHandle hwnd);

    // Creates a plain child window for a custom-drawn control; it receives WM_CREATE
    // (answering -1 refuses the creation). Returns the handle or 0.
    WindowHandle Create(WindowHandle parent, const Rect& rect, int id = 0, bool visible = true);

    WindowHandle m_hWnd = 0;

    // Called by the window layer when the window leaves the handle table.
    void DetachFromWindow(WindowHandle hwnd);

protected:
    // The window layer's own clean-up when the window goes (before OnFinalMessage).
    virtual void OnDetached(WindowHandle hwnd);
    // Wires a freshly made widget to this object and the handle table.
    WindowHandle Attach(HostWidget* widget, const WindowInfo& info);
};

// --- messages ---
bool IsWindow(WindowHandle hwnd);
// Queued for the window's thread; any thread; dropped (false) when the window is gone.
bool PostMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Handled before it returns. Only on the thread that runs the windows; from any other
// thread, or to a window that is gone, nothing happens and the answer is 0.
LRESULT SendMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The window layer's default processing, for windows without an object too.
LRESULT DefWindowProc(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// --- lifetime, visibility, placement ---
bool DestroyWindow(WindowHandle hwnd);
// Returns whether the window was visible before. A change of visibility is announced to
// the window with WM_SHOWWINDOW before it happens.
bool ShowWindow(WindowHandle hwnd, int showCmd);
bool IsWindowVisible(WindowHandle hwnd);
bool IsIconic(WindowHandle hwnd);
bool EnableWindow(WindowHandle hwnd, bool enable);
bool IsWindowEnabled(WindowHandle hwnd);
// Position in the parent's client area for a child, on the screen for a top-level window.
bool MoveWindow(WindowHandle hwnd, int x, int y, int width, int height, bool repaint = true);
Rect GetWindowRect(WindowHandle hwnd);  // screen coordinates
Rect GetClientRect(WindowHandle hwnd);  // (0, 0, width, height)
WindowHandle GetParent(WindowHandle hwnd);
WindowHandle GetDlgItem(WindowHandle dialog, int id);
int GetDlgCtrlID(WindowHandle hwnd);
bool SetWindowText(WindowHandle hwnd, const std::string& text);
std::string GetWindowText(WindowHandle hwnd);
std::string GetClassName(WindowHandle hwnd);
// Shows an image in a picture control (or any window that can show one).
bool SetPictureImage(WindowHandle hwnd, const Bitmap& image);

// --- activation ---
WindowHandle GetActiveWindow();
bool SetForegroundWindow(WindowHandle hwnd);
// The first top-level window of the class (and title, when one is given).
WindowHandle FindWindow(const std::string& className, const std::string* title = nullptr);

// --- painting and timers ---
bool InvalidateRect(WindowHandle hwnd, const Rect* rect, bool erase);
bool UpdateWindow(WindowHandle hwnd);
// Invalidate with erasing and repaint at once.
bool RedrawWindow(WindowHandle hwnd);
// Starts or restarts the window's timer id; WM_TIMER arrives with the id in wParam.
std::uintptr_t SetTimer(WindowHandle hwnd, std::uintptr_t id, UINT elapseMs);
bool KillTimer(WindowHandle hwnd, std::uintptr_t id);

// The child windows of a window, in creation order.
std::vector<WindowHandle> GetChildWindows(WindowHandle parent);
// Where a point of a window's client area is in another window's client area (or on the
// screen with 0).
Point MapWindowPoint(WindowHandle from, WindowHandle to, const Point& point);
// Whether `ancestor` is `hwnd`'s parent, or its parent's parent, and so on.
bool IsChild(WindowHandle ancestor, WindowHandle hwnd);
// The font a window draws its text with.
Font GetWindowFont(WindowHandle hwnd);

}  // namespace kov
