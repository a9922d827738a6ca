// The Win32 window layer's own bookkeeping, shared by its files (never included above the
// window layer). A window handle is the HWND itself. Every window the layer makes belongs to
// one of its window classes and has an entry here: the window object whose table answers its
// messages (none for a plain control), its place (class as the program names it, id,
// parent), the off-screen surface its paints draw on, and what a control shows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "winapi/bitmap.h"
#include "winapi/canvas.h"
#include "winapi/controls.h"
#include "winapi/paint.h"
#include "winapi/window.h"

namespace kov::win32 {

inline HWND H(WindowHandle hwnd) {
    return reinterpret_cast<HWND>(hwnd);
}
inline WindowHandle W(HWND hwnd) {
    return reinterpret_cast<WindowHandle>(hwnd);
}

// How a control draws itself when nothing else draws it: a hook the widgets or the skin set.
struct ControlLook {
    ControlKind kind = ControlKind::Label;
    bool hover = false;
    bool pressed = false;
    bool enabled = true;
};
using ControlPainter =
    std::function<void(WindowHandle control, Canvas& canvas, const ControlLook& look)>;
// Pointer input of a window that handles it itself (the skin engine's windows): the message
// (WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSELEAVE) and the point in the window.
using MouseHook = std::function<void(WindowHandle hwnd, UINT msg, const Point& local)>;

struct WindowData {
    CWindowBase* object = nullptr;
    WindowInfo info;
    Bitmap surface;
    bool erase = true;  // the next paint erases first
    Font font;
    std::string text;
    bool isControl = false;
    ControlKind kind = ControlKind::Label;
    Bitmap picture;  // a picture control's image
    bool hover = false;
    bool pressed = false;
    bool dialogKeys = false;  // Esc and Enter become IDCANCEL and IDOK (modal dialogs)
    // Draws a control, or a window that is no control and has no object, in place of the
    // layer (hover and pressed are tracked for a control and for a window with a mouse hook).
    ControlPainter painter;
    BackgroundPainter background;  // paints the erase in place of the layer's default
    MouseHook mouse;               // takes the window's pointer input before the layer
};

// UI thread. The layer's entry of a window, or null for a window that is not the layer's.
WindowData* Data(WindowHandle hwnd);
HINSTANCE Instance();

// The native window class behind a class the program names ("#32770" and plain windows are
// the layer's own "KovWindow"), registered on first use.
std::wstring NativeClassName(const std::string& className);
bool EnsureNativeClass(const std::wstring& name);

// Makes a native window of the layer: hidden, of the given styles, with an entry made of
// `data`. parent is the parent of a child (WS_CHILD in style) or the owner of a pop-up.
WindowHandle CreateLayerWindow(WindowData data, DWORD style, DWORD exStyle, const Rect& rect,
                               WindowHandle parent);

// Runs messages until done() answers true or a quit request comes (which is left for the
// outer loop). Modal loops of dialogs and message boxes run on it.
void RunNestedLoop(const std::function<bool()>& done);
// The part of dispatching shared by every loop: the dialog keys of modal dialogs.
bool TranslateDialogKeys(const ::MSG& msg);

// The default drawing of a control (label, button, picture, link).
void PaintControlDefault(WindowHandle control, Canvas& canvas, const ControlLook& look);

}  // namespace kov::win32
