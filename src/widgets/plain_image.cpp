/*
 * Draws a loaded picture without the skin engine, in four ways: whole, as a band of columns, as a
 * part, or stretched. It can also draw it as a nine-slice. Stretched and nine-slice parts go
 * through DrawPartInto, which copies a part whose size is unchanged as it is and otherwise
 * enlarges or shrinks it by repeating pixels. CreateImageObject answers the skin engine's image
 * when an engine is loaded, and a PlainImage otherwise.
 */
#include "widgets/plain_image.h"

#include <cmath>
#include <cstdint>

#include "resources/resource_images.h"
#include "skin/skin_loader.h"
#include "widgets/base_ui.h"

namespace kov {
namespace {

// A part of a picture stretched to a size by repeating pixels, without smoothing, as the
// plain pictures have always been stretched: in 16.16 fixed point, target column i takes
// source column (ceil(step / 2) - 1 + i * step) >> 16, where step is the source width over
// the target width, and rows alike. A column or row that would fall past the picture is
// left out (transparent).
Bitmap StretchByRepeating(const Bitmap& image, const Rect& source, const Size& size) {
    Bitmap out(size.width(), size.height());
    // A zero-sized target or an empty source answers an empty bitmap of the target size.
    if (out.isNull() || source.isEmpty())
        return out;
    // For a 10-pixel source drawn 20 wide the step is 32768. The start is 16384 - 1 = 16383, so
    // target columns 0, 1, 2 and 3 take source columns 0, 0, 1 and 1.
    const auto step = [](int from, int to) {
        return static_cast<std::int64_t>(65536.0 / (static_cast<double>(to) / from));
    };
    const auto start = [](int origin, std::int64_t stepValue) {
        return static_cast<std::int64_t>(origin) * 65536 +
               static_cast<std::int64_t>(std::ceil(0.5 * static_cast<double>(stepValue))) - 1;
    };
    const std::int64_t ix = step(source.width(), size.width());
    const std::int64_t iy = step(source.height(), size.height());
    const std::int64_t x0 = start(source.x(), ix);
    const std::int64_t y0 = start(source.y(), iy);
    for (int row = 0; row < size.height(); ++row) {
        const std::int64_t sy = (y0 + row * iy) >> 16;
        if (sy < 0 || sy >= image.height())
            continue;
        for (int col = 0; col < size.width(); ++col) {
            const std::int64_t sx = (x0 + col * ix) >> 16;
            if (sx >= 0 && sx < image.width())
                out.SetPixel(col, row, image.Pixel(static_cast<int>(sx), static_cast<int>(sy)));
        }
    }
    return out;
}

// The part into the target: as it is when the sizes agree, else stretched by repeating.
void DrawPartInto(Canvas* canvas, const Bitmap& image, const Rect& target, const Rect& source) {
    if (source.size() == target.size())
        canvas->DrawBitmap(target.topLeft(), image, source);
    else
        canvas->DrawBitmap(target.topLeft(), StretchByRepeating(image, source, target.size()));
}

}  // namespace

// The second argument is ignored. The answer reports whether a picture was loaded.
bool PlainImage::Load(const std::string& source, int) {
    m_image = LoadImageSource(ResolveImageSource(source));
    return !m_image.isNull();
}

void PlainImage::Draw(Canvas* painter, int x, int y) const {
    if (painter && !m_image.isNull())
        painter->DrawBitmap(Point(x, y), m_image);
}

void PlainImage::DrawColumns(Canvas* painter, int x, int y, int first, int end) const {
    // The band spans the whole height of the picture; an end at or before first draws nothing.
    if (end > first)
        DrawPart(painter, Point(x, y), Rect(first, 0, end - first, m_image.height()));
}

void PlainImage::DrawPart(Canvas* painter, const Point& at, const Rect& source) const {
    if (!painter || m_image.isNull() || source.isEmpty())
        return;
    painter->DrawBitmap(at, m_image, source);
}

void PlainImage::DrawStretched(Canvas* painter, const Rect& target, const Rect& source) const {
    if (!painter || m_image.isNull() || target.isEmpty())
        return;
    // A null source means the whole picture.
    DrawPartInto(painter, m_image, target, source.isNull() ? m_image.rect() : source);
}

void PlainImage::DrawNineSlice(Canvas* painter, const Rect& target, const Margins& margins) const {
    if (!painter || m_image.isNull() || target.isEmpty())
        return;
    const Rect s = m_image.rect();
    // For a 30-pixel-wide picture with 4-pixel margins, the source columns start at 0, 4 and 26,
    // with widths 4, 22 and 4. Into a 100-wide target at left 0, the parts start at 0, 4 and 96,
    // with widths 4, 92 and 4.
    const int sx[] = {0, margins.left(), s.width() - margins.right()};
    const int sw[] = {margins.left(), s.width() - margins.left() - margins.right(),
                      margins.right()};
    const int sy[] = {0, margins.top(), s.height() - margins.bottom()};
    const int sh[] = {margins.top(), s.height() - margins.top() - margins.bottom(),
                      margins.bottom()};
    const int tx[] = {target.left(), target.left() + margins.left(),
                      target.right() + 1 - margins.right()};
    const int tw[] = {margins.left(), target.width() - margins.left() - margins.right(),
                      margins.right()};
    const int ty[] = {target.top(), target.top() + margins.top(),
                      target.bottom() + 1 - margins.bottom()};
    const int th[] = {margins.top(), target.height() - margins.top() - margins.bottom(),
                      margins.bottom()};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            if (sw[col] > 0 && sh[row] > 0 && tw[col] > 0 && th[row] > 0)
                DrawPartInto(painter, m_image, Rect(tx[col], ty[row], tw[col], th[row]),
                             Rect(sx[col], sy[row], sw[col], sh[row]));
}

// The engine decides the type of the image it makes. Without an engine, the plain picture is used.
std::unique_ptr<SkinImage> CreateImageObject() {
    if (SkinEngine* engine = GetSkinEngine())
        return engine->CreateImage();
    return std::make_unique<PlainImage>();
}

}  // namespace kov
