// Drawing pictures on the Qt canvas: smooth scaling on the painter, and draw modes rendered
// with a painter on the bitmap.
#include <QBrush>
#include <QImage>
#include <QPainter>

#include "skin/engine/skin_image.h"
#include "winapi/qt_bridge.h"

namespace kov::vantle {

// The painter's state is saved before the hint is turned on and restored in the destructor, so
// smooth scaling ends with the guard's scope. A canvas without a painter stores null, and the
// destructor then does nothing.
SmoothScaling::SmoothScaling(Canvas* canvas) {
    QPainter* painter = PainterOf(canvas);
    if (painter) {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
    m_state = painter;
}

SmoothScaling::~SmoothScaling() {
    if (auto* painter = static_cast<QPainter*>(m_state))
        painter->restore();
}

Bitmap RenderDrawMode(const Bitmap& image, const Size& size, int drawMode, const Margins& margins) {
    // The result is allocated at the requested size before the checks, so a null image or empty
    // size returns that bitmap untouched.
    Bitmap out(size.width(), size.height());
    if (image.isNull() || size.isEmpty())
        return out;
    QImage surface = WrapBitmap(out);
    QPainter painter(&surface);
    QtCanvas canvas(&painter);
    const Rect all(Point(0, 0), size);
    switch (drawMode) {
        case kDrawNineSlice:
            DrawNineSlice(&canvas, image, all, margins);
            break;
        case kDrawNatural:
            canvas.DrawBitmap(Point(0, 0), image);
            break;
        case kDrawTile:
            // The brush repeats the image from the surface's origin across the whole rectangle.
            painter.fillRect(ToQt(all), QBrush(WrapBitmap(image)));
            break;
        case kDrawStretch:
        default:
            DrawScaled(&canvas, image, all);
            break;
    }
    // Painting is finished before out is returned.
    painter.end();
    return out;
}

}  // namespace kov::vantle
