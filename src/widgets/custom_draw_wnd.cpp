/*
 * Paints custom-drawn windows off-screen. Each WM_PAINT builds a bitmap of the client size, copies
 * the cached main-window background into it, lets DrawContent draw over that, and copies the
 * result to the screen in one step. Render runs the same path but hands the picture back instead
 * of showing it.
 */
#include "widgets/custom_draw_wnd.h"

#include <algorithm>

#include "widgets/bitmap_paint.h"
#include "widgets/cached_dc.h"
#include "winapi/paint.h"

namespace kov {

void CopyCachedBackground(WindowHandle hwnd, Canvas& painter, const Size& size) {
    if (!g_pCachedDC || !g_pCachedDC->HasSurface())
        return;
    // The main window is taken to be the grandparent; the IsChild check makes sure hwnd really
    // lies under it before coordinates are mapped.
    const WindowHandle main = GetParent(GetParent(hwnd));
    if (!IsWindow(hwnd) || !IsWindow(main) || !IsChild(main, hwnd))
        return;
    // A window at (50, 60) in the main client area with size 100 x 40 draws the surface's 100 x 40
    // part from (50, 60) at its own origin.
    const Point at = MapWindowPoint(hwnd, main, Point(0, 0));
    painter.DrawBitmap(Point(0, 0), g_pCachedDC->Surface(), Rect(at, size));
}

bool CXCustomDrawWnd::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam,
                                           LPARAM lParam, LRESULT& result) {
    switch (msg) {
        case WM_ERASEBKGND:
            // Reporting the background as erased keeps it from being cleared before the paint,
            // which would flicker.
            result = 1;
            return true;
        case WM_PAINT: {
            // The paint context arrives in wParam. Without a canvas for it nothing is drawn, yet
            // the paint still counts as handled.
            Canvas* screen = CanvasFromDc(static_cast<DcHandle>(wParam));
            if (screen) {
                Bitmap offscreen;
                PaintOffscreen(&offscreen);
                screen->Save();
                // Copy mode makes the off-screen pixels, alpha included, replace the screen's
                // instead of blending with them.
                screen->SetBlendMode(BlendMode::Copy);
                screen->DrawBitmap(Point(0, 0), offscreen);
                screen->Restore();
            }
            result = 0;
            return true;
        }
        default:
            return CWindowBase::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
    }
}

void CXCustomDrawWnd::PaintOffscreen(Bitmap* target) {
    // A zero-sized client area still gets a 1 x 1 bitmap, while size stays 0 for the drawing
    // calls.
    const Size size = GetClientRect(m_hWnd).size();
    *target = Bitmap(std::max(size.width(), 1), std::max(size.height(), 1));
    PaintOnBitmap(target, [&](Canvas& painter) {
        CopyCachedBackground(m_hWnd, painter, size);
        DrawContent(painter, size);
    });
}

Bitmap CXCustomDrawWnd::Render() {
    Bitmap image;
    // Without a window, Render answers an empty bitmap.
    if (m_hWnd)
        PaintOffscreen(&image);
    return image;
}

void CXCustomDrawWnd::RedrawNow() {
    RedrawWindow(m_hWnd);
}

}  // namespace kov
