// A canvas that draws on a Bitmap by itself: fills, pictures blended by their alpha and
// scaled bilinearly, clipping, grabbing. Text is laid out and rasterised by a TextEngine of
// the platform (it gives coverage; the canvas blends the colour with it), so a platform
// without a painting toolkit only has to supply text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "winapi/canvas.h"

namespace kov {

class TextEngine {
public:
    virtual ~TextEngine() = default;
    // The rectangle the text takes when laid into box by flags (kText*).
    virtual Rect Measure(const Rect& box, const std::string& text, const Font& font, int flags) = 0;
    // The text laid into box (at the box's own origin) as coverage, 0 (none) to 255 (all),
    // box.width() values a row, box.height() rows.
    virtual void Render(const Rect& box, const std::string& text, const Font& font, int flags,
                        std::vector<std::uint8_t>* coverage) = 0;
    // The text shortened at its end with "…" until it fits width.
    virtual std::string Elide(const std::string& text, const Font& font, int width) = 0;
};

// The platform's text engine (for the screen's resolution); null where there is none.
TextEngine* PlatformTextEngine();

class SoftCanvas final : public Canvas {
public:
    // Draws on target, which must outlive the canvas and keep its size. Without a text
    // engine, text is neither drawn nor measured (empty rectangles).
    SoftCanvas(Bitmap* target, TextEngine* text);

    Size SurfaceSize() const override;
    void Save() override;
    void Restore() override;
    void ClipTo(const Rect& r) override;
    void SetBlendMode(BlendMode mode) override;
    void FillRect(const Rect& r, Color color) override;
    void DrawBitmap(const Rect& target, const Bitmap& bitmap, const Rect& source) override;
    using Canvas::DrawBitmap;
    void DrawText(const Rect& box, const std::string& text, const Font& font, Color color,
                  int flags) override;
    Rect MeasureText(const Rect& box, const std::string& text, const Font& font,
                     int flags) override;
    std::string ElideText(const std::string& text, const Font& font, int width) override;
    Bitmap Grab(const Rect& r) override;

private:
    struct State {
        Rect clip;
        BlendMode mode = BlendMode::Over;
    };
    void Put(int x, int y, std::uint32_t premultiplied);

    Bitmap* m_target;
    TextEngine* m_text;
    State m_state;
    std::vector<State> m_saved;
};

// Source-over of one premultiplied pixel on another.
std::uint32_t BlendOver(std::uint32_t dst, std::uint32_t src);

}  // namespace kov
