/*
 * Draws on a bitmap through a software canvas with the platform text engine, skipping null or
 * empty bitmaps.
 */
#include "widgets/bitmap_paint.h"
#include "winapi/soft_canvas.h"

namespace kov {

void PaintOnBitmap(Bitmap* bitmap, const std::function<void(Canvas& canvas)>& paint) {
    if (!bitmap || bitmap->isNull())
        return;
    SoftCanvas canvas(bitmap, PlatformTextEngine());
    paint(canvas);
}

}  // namespace kov
