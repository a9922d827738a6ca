/*
 * Loads program pictures through CreateImageObject, so the same call serves engine images and
 * plain ones. Also draws a drive body split between its filled and empty pictures.
 */
#include "widgets/widget_images.h"

#include "widgets/base_ui.h"
#include "widgets/plain_image.h"

namespace kov {

std::unique_ptr<SkinImage> LoadProgramImage(int pngId) {
    std::unique_ptr<SkinImage> image = CreateImageObject();
    // A failed load still returns the object; IsImageLoaded then reports it as not loaded. Null
    // comes only when no object could be made.
    if (image)
        image->Load(ProgramImageSource(pngId), 0);
    return image;
}

bool IsImageLoaded(const std::unique_ptr<SkinImage>& image) {
    return image && image->IsLoaded();
}

void DrawBodySplit(Canvas& painter, const SkinImage& filled, const SkinImage& empty, int split) {
    // Source columns keep their place: split 30 draws filled columns 0 to 29 at x 49, and empty
    // columns from 30 at x 79.
    filled.DrawColumns(&painter, kBodyX, kBodyY, 0, split);
    empty.DrawColumns(&painter, kBodyX + split, kBodyY, split, empty.Width());
}

}  // namespace kov
