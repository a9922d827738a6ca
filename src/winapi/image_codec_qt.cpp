/*
 * Decodes pictures with QImage, which detects the format from the data, and converts each success
 * with BitmapFromImage; any failure returns a default Bitmap.
 */
#include <QImage>

#include "winapi/image_codec.h"
#include "winapi/qt_bridge.h"

namespace kov {

Bitmap DecodeImage(const std::string& bytes) {
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size())))
        return {};
    return BitmapFromImage(image);
}

Bitmap LoadImageFile(const std::string& path) {
    QImage image;
    // An empty path is refused before QImage is asked to load it.
    if (path.empty() || !image.load(QString::fromStdString(path)))
        return {};
    return BitmapFromImage(image);
}

}  // namespace kov
