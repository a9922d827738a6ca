/*
 * Lends a window's surface under a handle for one paint. PaintScope registers the context,
 * CanvasFromDc wraps a QPainter on the surface in a QtCanvas the first time it is asked, and
 * finish ends that canvas before the surface is read. Handles come from a running counter and are
 * removed when the scope ends, so a stale handle finds nothing.
 */
#include "winapi/paint.h"

#include <QPainter>

#include <map>
#include <memory>

#include "winapi/paint_qt.h"
#include "winapi/qt_bridge.h"

namespace kov {
namespace {

struct Context {
    WindowHandle hwnd = 0;
    QImage* image = nullptr;
    QRect rect;
    // Begun on first use, so that a paint nobody draws in never opens a painter.
    std::unique_ptr<QtCanvas> canvas;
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

Canvas* CanvasFromDc(DcHandle dc) {
    Context* c = Find(dc);
    if (!c)
        return nullptr;
    // The canvas is kept for later requests in the same paint.
    if (!c->canvas)
        c->canvas = std::make_unique<QtCanvas>(std::make_unique<QPainter>(c->image));
    return c->canvas.get();
}

Rect PaintRectFromDc(DcHandle dc) {
    Context* c = Find(dc);
    return c ? FromQt(c->rect) : Rect();
}

DcHandle BeginPaint(WindowHandle hwnd, Rect* paintRect) {
    // The first of the window's contexts in handle order; a window with no paint in progress gets
    // 0.
    for (auto& [dc, c] : Contexts()) {
        if (c.hwnd == hwnd) {
            if (paintRect)
                *paintRect = FromQt(c.rect);
            return dc;
        }
    }
    return 0;
}

PaintScope::PaintScope(WindowHandle hwnd, QImage* surface, const QRect& rect) {
    // Each scope takes the next number, so the handle of an ended paint does not name a later
    // paint.
    m_dc = g_nextDc++;
    Context& c = Contexts()[m_dc];
    c.hwnd = hwnd;
    c.rect = rect;
    c.image = surface;
}

PaintScope::PaintScope(WindowHandle hwnd, QImage* surface, const Rect& rect)
    : PaintScope(hwnd, surface, ToQt(rect)) {}

PaintScope::~PaintScope() {
    Contexts().erase(m_dc);
}

const QImage& PaintScope::finish() {
    Context& c = Contexts()[m_dc];
    // Dropping the canvas ends its painter, so all drawing is in the image; asking for the canvas
    // after this opens a new one.
    c.canvas.reset();
    return *c.image;
}

}  // namespace kov
