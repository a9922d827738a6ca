#include "winapi/center_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "winapi/window.h"

namespace kov {

QPoint CenteredTopLeft(const QRect& window, const std::optional<QRect>& owner,
                       const QRect& workArea) {
    // Right and bottom edges are exclusive (one past the last pixel), so that a window as
    // wide as the work area fits it exactly and the clamps below never move it by one.
    const int areaLeft = workArea.x();
    const int areaTop = workArea.y();
    const int areaRight = workArea.x() + workArea.width();
    const int areaBottom = workArea.y() + workArea.height();
    const QRect& center = owner ? *owner : workArea;
    const int w = window.width();
    const int h = window.height();

    int x = (center.x() + center.x() + center.width()) / 2 - w / 2;
    int y = (center.y() + center.y() + center.height()) / 2 - h / 2;
    if (x + w > areaRight)
        x = areaRight - w;
    if (x < areaLeft)
        x = areaLeft;
    if (y + h > areaBottom)
        y = areaBottom - h;
    if (y < areaTop)
        y = areaTop;
    return QPoint(x, y);
}

bool CenterWindow(WindowHandle hwnd, WindowHandle center) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget)
        return false;

    if (!widget->isWindow()) {
        QWidget* parent = widget->parentWidget();
        if (!parent)
            return false;
        const QSize area = parent->size();
        widget->move((area.width() - widget->width()) / 2, (area.height() - widget->height()) / 2);
        return true;
    }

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

    std::optional<QRect> owner;
    if (centerWidget)
        owner = centerWidget->frameGeometry();
    widget->move(CenteredTopLeft(widget->frameGeometry(), owner, screen->availableGeometry()));
    return true;
}

}  // namespace kov
