#include "skin/engine/image_loader.h"
#include "winapi/image_codec.h"

namespace kov::vantle {

Bitmap DecodePicture(const std::string& bytes, int maxSide) {
    // The codec refuses sides beyond its own limit before it allocates; the skin's limit is
    // the smaller one.
    Bitmap picture = DecodeImage(bytes);
    if (picture.width() > maxSide || picture.height() > maxSide)
        return {};
    return picture;
}

}  // namespace kov::vantle
