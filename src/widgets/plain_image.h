// Images without the skin engine: the SkinImage interface drawn with Canvas straight from
// the program's PNG resources (or a PNG file), so that the custom-drawn windows show the
// same pictures whether or not the engine is loaded.
#pragma once

#include <memory>

#include "skin/skin_engine.h"

namespace kov {

class PlainImage final : public SkinImage {
public:
    bool Load(const std::string& source, int flags = 0) override;
    bool IsLoaded() const override { return !m_image.isNull(); }
    int Width() const override { return m_image.width(); }
    int Height() const override { return m_image.height(); }
    void Draw(Canvas* painter, int x, int y) const override;
    void DrawColumns(Canvas* painter, int x, int y, int first, int end) const override;
    void DrawPart(Canvas* painter, const Point& at, const Rect& source) const override;
    void DrawStretched(Canvas* painter, const Rect& target,
                       const Rect& source = Rect()) const override;
    void DrawNineSlice(Canvas* painter, const Rect& target, const Margins& margins) const override;

private:
    Bitmap m_image;
};

// A new, empty image object: the engine's when it is loaded, else a PlainImage.
std::unique_ptr<SkinImage> CreateImageObject();

}  // namespace kov
