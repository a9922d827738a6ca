#include "widgets/custom_draw_wnd.h"

#include <QWidget>

#include "widgets/cached_dc.h"
#include "winapi/paint.h"

namespace kov {

void CopyCachedBackground(WindowHandle hwnd, QPainter& painter, const QSize& size) {
    if (!g_pCachedDC || !g_pCachedDC->HasSurface())
        return;
    QWidget* self = WidgetFromHandle(hwnd);
    QWidget* main = WidgetFromHandle(GetParent(GetParent(hwnd)));
    if (!self || !main || !main->isAncestorOf(self))
        return;
    const QPoint at = self->mapTo(main, QPoint(0, 0));
    painter.drawImage(QPoint(0, 0), g_pCachedDC->Surface(), QRect(at, size));
}

bool CXCustomDrawWnd::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam,
                                           LPARAM lParam, LRESULT& result) {
    switch (msg) {
        case WM_ERASEBKGND:
            result = 1;
            return true;
        case WM_PAINT: {
            QPainter* screen = PainterFromDc(static_cast<DcHandle>(wParam));
            if (screen) {
                QImage offscreen;
                PaintOffscreen(&offscreen);
                screen->save();
                screen->setCompositionMode(QPainter::CompositionMode_Source);
                screen->drawImage(QPoint(0, 0), offscreen);
                screen->restore();
            }
            result = 0;
            return true;
        }
        default:
            return CWindowBase::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
    }
}

void CXCustomDrawWnd::PaintOffscreen(QImage* target) {
    const QSize size = GetClientRect(m_hWnd).size();
    *target = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    target->fill(Qt::transparent);
    QPainter painter(target);
    CopyCachedBackground(m_hWnd, painter, size);
    DrawContent(painter, size);
}

QImage CXCustomDrawWnd::Render() {
    QImage image;
    if (m_hWnd)
        PaintOffscreen(&image);
    return image;
}

void CXCustomDrawWnd::RedrawNow() {
    RedrawWindow(m_hWnd);
}

}  // namespace kov
