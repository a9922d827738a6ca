// Drawing on a picture of the program's own: the custom-drawn windows paint off-screen into
// a Bitmap and copy it to the window in one step. The canvas lent to `paint` draws on the
// bitmap's pixels and is valid only during the call; the bitmap keeps its size meanwhile.
#pragma once

#include <functional>

#include "winapi/bitmap.h"
#include "winapi/canvas.h"

namespace kov {

void PaintOnBitmap(Bitmap* bitmap, const std::function<void(Canvas& canvas)>& paint);

}  // namespace kov
