// Where the custom-drawn windows live in the tests: a main window of 422 x 412 pixels with
// a page 25 pixels below its top, both shown, as the program places them. No skin engine:
// the windows draw the program's pictures themselves.
#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "resources/dialog_templates.h"
#include "resources/resource_ids.h"
#include "resources/resource_images.h"
#include "skin/skin_loader.h"
#include "support/qt_test_app.h"
#include "widgets/custom_draw_wnd.h"
#include "winapi/dialog.h"
#include "winapi/qt_bridge.h"
#include "winapi/window.h"

namespace kov::test {

class WidgetHost {
public:
    explicit WidgetHost(int pageTemplate) : m_page(pageTemplate) {
        UseSkinEngine(nullptr);
        RegisterProgramTemplates();
        if (m_main.Create(0)) {
            MoveWindow(m_main.m_hWnd, 0, 0, 422, 412);
            if (m_page.Create(m_main.m_hWnd))
                MoveWindow(m_page.m_hWnd, 0, 25, 422, 387);
            ShowWindow(m_main.m_hWnd, SW_SHOWNORMAL);
            ShowWindow(m_page.m_hWnd, SW_SHOW);
        }
    }
    ~WidgetHost() {
        if (IsWindow(m_main.m_hWnd))
            DestroyWindow(m_main.m_hWnd);
        PumpPending();
    }
    WindowHandle main() const { return m_main.m_hWnd; }
    WindowHandle page() const { return m_page.m_hWnd; }

private:
    CDialogBase m_main{IDD_MAIN};
    CDialogBase m_page;
};

inline QImage Png(int id) {
    return ImageFromBitmap(LoadResourcePng(ProgramModule(), id));
}

// The window drawn as its next paint would draw it.
inline QImage Render(CXCustomDrawWnd& window) {
    return ImageFromBitmap(window.Render());
}

// What the window shows on screen after a real paint.
inline QImage Grab(WindowHandle hwnd) {
    return WidgetFromHandle(hwnd)->grab().toImage().convertToFormat(
        QImage::Format_ARGB32_Premultiplied);
}

// A pixel drawn over another as the windows draw them (source over); both, and the answer,
// as QImage::pixel gives them for the premultiplied surfaces.
inline QRgb Over(QRgb top, QRgb under) {
    QImage one(1, 1, QImage::Format_ARGB32_Premultiplied);
    one.fill(Qt::transparent);
    QPainter p(&one);
    p.fillRect(0, 0, 1, 1, QColor::fromRgba(qUnpremultiply(under)));
    p.fillRect(0, 0, 1, 1, QColor::fromRgba(qUnpremultiply(top)));
    p.end();
    return one.pixel(0, 0);
}

}  // namespace kov::test
