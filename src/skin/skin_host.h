// What the skin engine library may ask of the program's window layer. The library does not
// link against the program: the loader hands it this table (SkinEngine::BindHost), so the
// engine and the program share one handle table, one module registry and one set of paint
// contexts.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <functional>
#include <string>
#include <vector>

#include "winapi/module.h"
#include "winapi/paint.h"
#include "winapi/win_types.h"

class QPainter;
class QWidget;

namespace kov {

class SkinHost {
public:
    virtual ~SkinHost() = default;

    // Windows.
    virtual QWidget* WidgetFromHandle(WindowHandle hwnd) = 0;
    virtual WindowHandle HandleFromWidget(const QWidget* widget) = 0;
    virtual std::string WindowClassName(WindowHandle hwnd) = 0;
    virtual int ControlId(WindowHandle hwnd) = 0;
    virtual WindowHandle Parent(WindowHandle hwnd) = 0;
    virtual std::vector<WindowHandle> Children(WindowHandle hwnd) = 0;
    // Puts a widget the engine made into the handle table as a child window (no window
    // object); the engine's widget calls ForgetWidget when it is deleted.
    virtual WindowHandle AddChildWindow(QWidget* widget, WindowHandle parent, int id,
                                        const std::string& className) = 0;
    virtual void ForgetWidget(const QWidget* widget) = 0;
    virtual LRESULT SendMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // Asks for a repaint; with erase the window's background is painted anew first.
    virtual bool Invalidate(WindowHandle hwnd, bool erase) = 0;
    // Moves hwnd's top-level window with the pointer (the caption bar's drag).
    virtual bool BeginWindowMove(WindowHandle hwnd, const QPoint& globalPos) = 0;
    // Nested loops of the engine's modal windows count as the program's modal loops.
    virtual void EnterModalLoop() = 0;
    virtual void LeaveModalLoop() = 0;

    // Modules and their embedded resources.
    virtual std::string ModuleFileName(ModuleHandle module) = 0;
    // The Qt resource path of a module's resource, empty when the module embeds none.
    virtual std::string ModuleResourcePath(ModuleHandle module, const std::string& type,
                                           int id) = 0;

    // Paint contexts.
    virtual QPainter* PainterFromDc(DcHandle dc) = 0;
    // Lends `surface` out as a paint context for the length of `use`.
    virtual void WithPaintContext(WindowHandle hwnd, QImage* surface, const QRect& rect,
                                  const std::function<void(DcHandle dc)>& use) = 0;
};

// The program's implementation, on the window layer of this process.
SkinHost* ProgramSkinHost();

}  // namespace kov
