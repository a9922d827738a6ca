/*
 * Keeps a table of paint contexts keyed by handles from a running counter. A PaintScope adds its
 * context for its lifetime, and the lookups answer null or an empty rectangle for a handle no
 * longer in the table.
 */
#include "winapi/paint.h"

#include <QPainter>

#include <map>

namespace kov {
namespace {

struct Context {
    WindowHandle hwnd = 0;
    QImage* image = nullptr;
    QRect rect;
    std::unique_ptr<QPainter> painter;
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

QPainter* PainterFromDc(DcHandle dc) {
    Context* c = Find(dc);
    if (!c)
        return nullptr;
    // The painter is opened on the first request and reused for the rest of the paint.
    if (!c->painter)
        c->painter = std::make_unique<QPainter>(c->image);
    return c->painter.get();
}

QImage* ImageFromDc(DcHandle dc) {
    Context* c = Find(dc);
    if (!c)
        return nullptr;
    // Ending the painter makes its drawing reach the image before the caller uses the image
    // directly; a later PainterFromDc opens a new painter.
    c->painter.reset();
    return c->image;
}

QRect PaintRectFromDc(DcHandle dc) {
    Context* c = Find(dc);
    return c ? c->rect : QRect();
}

DcHandle BeginPaint(WindowHandle hwnd, QRect* paintRect) {
    // Returns the window's context that comes first in handle order, or 0 when the window is not
    // painting.
    for (auto& [dc, c] : Contexts()) {
        if (c.hwnd == hwnd) {
            if (paintRect)
                *paintRect = c.rect;
            return dc;
        }
    }
    return 0;
}

PaintScope::PaintScope(WindowHandle hwnd, QImage* surface, const QRect& rect) {
    m_dc = g_nextDc++;
    Context& c = Contexts()[m_dc];
    c.hwnd = hwnd;
    c.rect = rect;
    c.image = surface;
}

PaintScope::~PaintScope() {
    Contexts().erase(m_dc);
}

const QImage& PaintScope::finish() {
    Context& c = Contexts()[m_dc];
    // Ending the painter finishes its drawing into the image before the image is handed back.
    c.painter.reset();
    return *c.image;
}

}  // namespace kov
