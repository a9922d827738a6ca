#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "skin/engine/image_loader.h"
#include "winapi/qt_bridge.h"

namespace kov::vantle {

Bitmap DecodePicture(const std::string& bytes, int maxSide) {
    QBuffer buffer;
    buffer.setData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // A picture that claims to be huge is refused before its pixels are allocated.
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide)
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return BitmapFromImage(image);
}

}  // namespace kov::vantle
