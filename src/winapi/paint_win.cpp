/*
 * Lends a window's Bitmap surface under a handle for one paint. PaintContextScope registers the
 * window, surface and paint rectangle for its lifetime, and CanvasFromDc builds a SoftCanvas over
 * the bitmap with the platform text engine on first use. BlitSurface then copies the finished
 * bitmap to a device context. Handles come from a running counter, and lookups on a removed handle
 * answer null or an empty rectangle.
 */
#include "winapi/paint_win.h"

#include <map>
#include <memory>

#include "winapi/soft_canvas.h"

namespace kov {
namespace win32 {
namespace {

struct Context {
    WindowHandle hwnd = 0;
    Bitmap* surface = nullptr;
    Rect rect;
    std::unique_ptr<SoftCanvas> canvas;
};

std::map<DcHandle, Context>& Contexts() {
    static std::map<DcHandle, Context> contexts;
    return contexts;
}

DcHandle g_nextDc = 0xDC0000;

Context* Find(DcHandle dc) {
    auto it = Contexts().find(dc);
    return it == Contexts().end() ? nullptr : &it->second;
}

}  // namespace

PaintContextScope::PaintContextScope(WindowHandle hwnd, Bitmap* surface, const Rect& rect) {
    m_dc = g_nextDc++;
    Context& c = Contexts()[m_dc];
    c.hwnd = hwnd;
    c.surface = surface;
    c.rect = rect;
}

PaintContextScope::~PaintContextScope() {
    // The canvas goes with the context, and the handle finds nothing from then on.
    Contexts().erase(m_dc);
}

void BlitSurface(HDC hdc, const Bitmap& surface) {
    // An empty bitmap has nothing to copy.
    if (surface.isNull())
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = surface.width();
    // A negative height makes the bitmap top-down, so the first row of pixels is the top line of
    // the window.
    info.bmiHeader.biHeight = -surface.height();  // rows from the top
    info.bmiHeader.biPlanes = 1;
    // With 32 bits per pixel and BI_RGB, the fourth byte of each pixel is ignored, so the copy is
    // opaque.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    ::SetDIBitsToDevice(
        hdc, 0, 0, static_cast<DWORD>(surface.width()), static_cast<DWORD>(surface.height()), 0, 0,
        0, static_cast<UINT>(surface.height()), surface.Pixels(), &info, DIB_RGB_COLORS);
}

}  // namespace win32

Canvas* CanvasFromDc(DcHandle dc) {
    win32::Context* c = win32::Find(dc);
    if (!c)
        return nullptr;
    // Built on the first request and kept, so a paint that nobody draws in never builds a canvas.
    if (!c->canvas)
        c->canvas = std::make_unique<SoftCanvas>(c->surface, PlatformTextEngine());
    return c->canvas.get();
}

Rect PaintRectFromDc(DcHandle dc) {
    win32::Context* c = win32::Find(dc);
    return c ? c->rect : Rect();
}

DcHandle BeginPaint(WindowHandle hwnd, Rect* paintRect) {
    // The first of the window's contexts in handle order, or 0 when the window is not painting.
    for (auto& [dc, c] : win32::Contexts()) {
        if (c.hwnd == hwnd) {
            if (paintRect)
                *paintRect = c.rect;
            return dc;
        }
    }
    return 0;
}

}  // namespace kov
