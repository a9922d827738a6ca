// Centring on the Qt window layer: the screen's available geometry is the work area.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "winapi/center_window.h"
#include "winapi/qt_bridge.h"
#include "winapi/window.h"

namespace kov {

// Returns false when hwnd has no widget, when a child has no parent widget, or when no screen is
// found; otherwise it moves the widget and returns true.
bool CenterWindow(WindowHandle hwnd, WindowHandle center) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget)
        return false;

    // A child is centred in its parent's size with truncating halves. For example, a parent 300
    // wide and a child 101 wide give x = 99, and a child wider than its parent gets a negative
    // offset.
    if (!widget->isWindow()) {
        QWidget* parent = widget->parentWidget();
        if (!parent)
            return false;
        const QSize area = parent->size();
        widget->move((area.width() - widget->width()) / 2, (area.height() - widget->height()) / 2);
        return true;
    }

    // Without center, the widget's parent stands in for the owner. Its top-level window is used,
    // and a hidden or minimised one is dropped so that the work area is used instead.
    QWidget* centerWidget = center ? WidgetFromHandle(center) : widget->parentWidget();
    if (centerWidget)
        centerWidget = centerWidget->window();
    if (centerWidget && (!centerWidget->isVisible() || centerWidget->isMinimized()))
        centerWidget = nullptr;

    QScreen* screen = nullptr;
    if (centerWidget)
        screen = centerWidget->screen();
    if (!screen)
        screen = widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;

    std::optional<Rect> owner;
    if (centerWidget)
        owner = FromQt(centerWidget->frameGeometry());
    widget->move(ToQt(CenteredTopLeft(FromQt(widget->frameGeometry()), owner,
                                      FromQt(screen->availableGeometry()))));
    return true;
}

}  // namespace kov
