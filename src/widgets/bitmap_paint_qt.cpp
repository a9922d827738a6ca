// The Qt window layer's canvas over a bitmap: a QPainter on a QImage that shares the bitmap's
// pixels, so that the windows' off-screen drawing is what Qt draws, pixel for pixel, and the
// skin engine's pictures find the painter behind the canvas.
#include <QImage>
#include <QPainter>

#include "widgets/bitmap_paint.h"
#include "winapi/qt_bridge.h"

namespace kov {

void PaintOnBitmap(Bitmap* bitmap, const std::function<void(Canvas& canvas)>& paint) {
    if (!bitmap || bitmap->isNull() || !paint)
        return;
    QImage image = WrapBitmap(*bitmap);
    QPainter painter(&image);
    QtCanvas canvas(&painter);
    paint(canvas);
}

}  // namespace kov
