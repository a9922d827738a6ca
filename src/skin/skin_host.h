// What the skin engine library may ask of the program's window layer. The library does not
// link against the program: the loader hands it this table (SkinEngine::BindHost), so the
// engine and the program share one handle table, one module registry and one set of paint
// contexts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "winapi/bitmap.h"
#include "winapi/canvas.h"
#include "winapi/geometry.h"
#include "winapi/module.h"
#include "winapi/paint.h"
#include "winapi/win_types.h"

namespace kov {

// The platform's own object of a window: a QWidget* in the Qt window layer, an HWND in the
// Win32 one. The engine built for a platform knows which.
using NativeWindow = void*;

// What a window the engine draws shows now: the pointer over it, the left button held down
// on it, and whether it takes input.
struct SkinWindowState {
    bool hover = false;
    bool pressed = false;
    bool enabled = true;
};
// Draws a window in place of the window layer, on the paint's canvas at the window's size.
using SkinWindowPainter = std::function<void(Canvas& canvas, const SkinWindowState& state)>;

// Pointer input of a window the engine made, at a point in the window (none for Leave).
enum class SkinMouse { Move, Press, Release, Leave };
using SkinMouseHandler = std::function<void(SkinMouse event, const Point& local)>;

class SkinHost {
public:
    virtual ~SkinHost() = default;

    // Windows.
    virtual NativeWindow NativeFromHandle(WindowHandle hwnd) = 0;
    virtual WindowHandle HandleFromNative(NativeWindow window) = 0;
    virtual std::string WindowClassName(WindowHandle hwnd) = 0;
    virtual int ControlId(WindowHandle hwnd) = 0;
    virtual WindowHandle Parent(WindowHandle hwnd) = 0;
    virtual std::vector<WindowHandle> Children(WindowHandle hwnd) = 0;
    // Puts a window the engine made into the handle table as a child window (no window
    // object); the engine calls ForgetWindow when it destroys it.
    virtual WindowHandle AddChildWindow(NativeWindow window, WindowHandle parent, int id,
                                        const std::string& className) = 0;
    virtual void ForgetWindow(NativeWindow window) = 0;
    virtual LRESULT SendMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // Asks for a repaint; with erase the window's background is painted anew first.
    virtual bool Invalidate(WindowHandle hwnd, bool erase) = 0;
    // Moves hwnd's top-level window with the pointer (the caption bar's drag).
    virtual bool BeginWindowMove(WindowHandle hwnd, const Point& globalPos) = 0;
    // Nested loops of the engine's modal windows count as the program's modal loops.
    virtual void EnterModalLoop() = 0;
    virtual void LeaveModalLoop() = 0;

    // Draws a window's background in place of the window layer's plain one (each erase);
    // an empty painter gives it back to the layer. False for a window that is not the layer's.
    virtual bool SetBackgroundPainter(WindowHandle hwnd, std::function<void(Canvas&)> painter) = 0;
    // Draws a control of the window layer (a label, link, push button or picture) in place of
    // its own look; an empty painter gives it its own look back. False for no control.
    virtual bool SetControlPainter(WindowHandle control, SkinWindowPainter painter) = 0;
    // Makes a child window of the window layer that the engine draws and whose pointer input
    // it takes: a window of the program in every other way (GetDlgItem finds it by id, it
    // goes with its parent or by DestroyWindow), shown. 0 when it cannot be made.
    virtual WindowHandle CreateChildWindow(WindowHandle parent, int id,
                                           const std::string& className, const Rect& rect,
                                           SkinWindowPainter painter, SkinMouseHandler mouse) = 0;

    // Modules and their embedded resources.
    virtual std::string ModuleFileName(ModuleHandle module) = 0;
    // The bytes of a module's embedded resource; false when the module embeds none.
    virtual bool ModuleResource(ModuleHandle module, const std::string& type, int id,
                                std::string* bytes) = 0;

    // Paint contexts.
    virtual Canvas* CanvasFromDc(DcHandle dc) = 0;
    // Lends `surface` out as a paint context for the length of `use`.
    virtual void WithPaintContext(WindowHandle hwnd, Bitmap* surface, const Rect& rect,
                                  const std::function<void(DcHandle dc)>& use) = 0;
};

// The program's implementation, on the window layer of this process.
SkinHost* ProgramSkinHost();

}  // namespace kov
