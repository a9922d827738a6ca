/*
 * Sets the widget's window icon with one pixmap per non-null drawing; false when the handle has no
 * widget.
 */
#include "shell/window_icon.h"

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include "winapi/qt_bridge.h"

namespace kov {

bool SetWindowIcon(WindowHandle hwnd, const std::vector<Bitmap>& drawings) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget)
        return false;
    QIcon icon;
    for (const Bitmap& drawing : drawings) {
        if (!drawing.isNull())
            icon.addPixmap(QPixmap::fromImage(ImageFromBitmap(drawing)));
    }
    // An empty vector sets an empty icon.
    widget->setWindowIcon(icon);
    return true;
}

}  // namespace kov
