// Drawing pictures: whole, in part, stretched, as a nine-slice, and one frame of a strip.
// Parts are cut out before they are scaled, so a smooth scale never blends pixels of a
// neighbouring slice or frame into the edge of another.
#pragma once

#include <memory>

#include "skin/skin_engine.h"
#include "winapi/bitmap.h"
#include "winapi/canvas.h"
#include "winapi/geometry.h"

namespace kov::vantle {

class ImageLoader;

// Corners at their own size, edges stretched along their length, the middle both ways.
// Margins larger than the image are cut to it; a target smaller than two margins shares
// its size between them in their proportion.
void DrawNineSlice(Canvas* canvas, const Bitmap& image, const Rect& target, Margins margins);
// The image into `target`, `source` (empty: all of it) scaled to fit.
void DrawScaled(Canvas* canvas, const Bitmap& image, const Rect& target,
                const Rect& source = Rect());
// Frame `index` of a strip of `frames` equal frames side by side (the index limited to the
// strip); a null image for an empty strip.
Bitmap StripFrame(const Bitmap& strip, int frames, int index);
// The image as drawn by a draw mode (kDraw*) into a rectangle of `size` (skin_image_*.cpp:
// it draws on a bitmap the platform's way).
Bitmap RenderDrawMode(const Bitmap& image, const Size& size, int drawMode, const Margins& margins);

// The frame of a button strip for a state: 0 normal, 1 hover, 2 pressed, 3 disabled.
int ButtonStateFrame(bool enabled, bool pressed, bool hovered);
// Draws one frame of a button strip into `target`: at its own size when it fits exactly,
// centred at its own size for a one-frame icon, else as a nine-slice with `margins`.
void DrawButtonFace(Canvas* canvas, const Bitmap& strip, int frames, int frame, const Rect& target,
                    const Margins& margins);

// While it lives, pictures drawn on the canvas are scaled smoothly. A Qt painter on a
// high-density screen scales even a picture drawn at its own size, and the slices of a
// scaled picture are smoothed then too, the way the engine always drew them; a canvas that
// always scales smoothly needs nothing.
class SmoothScaling {
public:
    explicit SmoothScaling(Canvas* canvas);
    ~SmoothScaling();
    SmoothScaling(const SmoothScaling&) = delete;
    SmoothScaling& operator=(const SmoothScaling&) = delete;

private:
    void* m_state = nullptr;
};

class SkinImageImpl final : public SkinImage {
public:
    explicit SkinImageImpl(ImageLoader* loader) : m_loader(loader) {}

    bool Load(const std::string& source, int flags) override;
    bool IsLoaded() const override { return !m_image.isNull(); }
    int Width() const override { return m_image.width(); }
    int Height() const override { return m_image.height(); }
    void Draw(Canvas* canvas, int x, int y) const override;
    void DrawColumns(Canvas* canvas, int x, int y, int first, int end) const override;
    void DrawPart(Canvas* canvas, const Point& at, const Rect& source) const override;
    void DrawStretched(Canvas* canvas, const Rect& target, const Rect& source) const override;
    void DrawNineSlice(Canvas* canvas, const Rect& target, const Margins& margins) const override;

private:
    ImageLoader* m_loader;
    Bitmap m_image;
};

}  // namespace kov::vantle
