// Images without the skin engine: the SkinImage interface drawn with QPainter straight from
// the program's PNG resources (or a PNG file), so that the custom-drawn windows show the
// same pictures whether or not the engine is loaded.
#pragma once

#include <QImage>

#include <memory>

#include "skin/skin_engine.h"

namespace kov {

class PlainImage final : public SkinImage {
public:
    bool Load(const std::string& source, int flags = 0) override;
    bool IsLoaded() const override { return !m_image.isNull(); }
    int Width() const override { return m_image.width(); }
    int Height() const override { return m_image.height(); }
    void Draw(QPainter* painter, int x, int y) const override;
    void DrawColumns(QPainter* painter, int x, int y, int first, int end) const override;
    void DrawPart(QPainter* painter, const QPoint& at, const QRect& source) const override;
    void DrawStretched(QPainter* painter, const QRect& target,
                       const QRect& source = QRect()) const override;
    void DrawNineSlice(QPainter* painter, const QRect& target,
                       const QMargins& margins) const override;

private:
    QImage m_image;
};

// A new, empty image object: the engine's when it is loaded, else a PlainImage.
std::unique_ptr<SkinImage> CreateImageObject();

}  // namespace kov
