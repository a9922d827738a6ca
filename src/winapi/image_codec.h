// Reading pictures: PNG (and whatever else the platform's decoder knows) from bytes or from
// a file, into the window layer's bitmaps. A picture that cannot be read comes back null.
#pragma once

#include <string>

#include "winapi/bitmap.h"

namespace kov {

Bitmap DecodeImage(const std::string& bytes);
Bitmap LoadImageFile(const std::string& path);

}  // namespace kov
