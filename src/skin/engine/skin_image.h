// Drawing pictures: whole, in part, stretched, as a nine-slice, and one frame of a strip.
// Parts are cut out before they are scaled, so a smooth scale never blends pixels of a
// neighbouring slice or frame into the edge of another.
#pragma once

#include <QImage>
#include <QMargins>
#include <QRect>

#include <memory>

#include "skin/skin_engine.h"

class QPainter;

namespace kov::vantle {

class ImageLoader;

// Corners at their own size, edges stretched along their length, the middle both ways.
// Margins larger than the image are cut to it; a target smaller than two margins shares
// its size between them in their proportion.
void DrawNineSlice(QPainter* painter, const QImage& image, const QRect& target, QMargins margins);
// The image into `target`, `source` (empty: all of it) scaled to fit.
void DrawScaled(QPainter* painter, const QImage& image, const QRect& target,
                const QRect& source = QRect());
// Frame `index` of a strip of `frames` equal frames side by side (the index limited to the
// strip); a null image for an empty strip.
QImage StripFrame(const QImage& strip, int frames, int index);
// The image as drawn by a draw mode (kDraw*) into a rectangle of `size`.
QImage RenderDrawMode(const QImage& image, const QSize& size, int drawMode,
                      const QMargins& margins);

class SkinImageImpl final : public SkinImage {
public:
    explicit SkinImageImpl(ImageLoader* loader) : m_loader(loader) {}

    bool Load(const std::string& source, int flags) override;
    bool IsLoaded() const override { return !m_image.isNull(); }
    int Width() const override { return m_image.width(); }
    int Height() const override { return m_image.height(); }
    void Draw(QPainter* painter, int x, int y) const override;
    void DrawColumns(QPainter* painter, int x, int y, int first, int end) const override;
    void DrawPart(QPainter* painter, const QPoint& at, const QRect& source) const override;
    void DrawStretched(QPainter* painter, const QRect& target, const QRect& source) const override;
    void DrawNineSlice(QPainter* painter, const QRect& target,
                       const QMargins& margins) const override;

private:
    ImageLoader* m_loader;
    QImage m_image;
};

}  // namespace kov::vantle
