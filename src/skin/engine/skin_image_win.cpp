// Drawing pictures on the software canvas, which always scales smoothly: draw modes are
// rendered by it straight on the bitmap.
#include "skin/engine/skin_image.h"
#include "winapi/soft_canvas.h"

namespace kov::vantle {

SmoothScaling::SmoothScaling(Canvas*) {}

SmoothScaling::~SmoothScaling() = default;

Bitmap RenderDrawMode(const Bitmap& image, const Size& size, int drawMode, const Margins& margins) {
    Bitmap out(size.width(), size.height());
    if (image.isNull() || size.isEmpty())
        return out;
    SoftCanvas canvas(&out, nullptr);
    const Rect all(Point(0, 0), size);
    switch (drawMode) {
        case kDrawNineSlice:
            DrawNineSlice(&canvas, image, all, margins);
            break;
        case kDrawNatural:
            canvas.DrawBitmap(Point(0, 0), image);
            break;
        case kDrawTile:
            for (int y = 0; y < size.height(); y += image.height())
                for (int x = 0; x < size.width(); x += image.width())
                    canvas.DrawBitmap(Point(x, y), image);
            break;
        case kDrawStretch:
        default:
            DrawScaled(&canvas, image, all);
            break;
    }
    return out;
}

}  // namespace kov::vantle
