// Rich text: a text whose markup block (skin/markup.h) sets its font and colour, measured
// and drawn on the window layer's canvas. A face the block names comes first and the skin's
// faces follow, so a Windows face name missing here falls back to an installed CJK face.
#pragma once

#include <string>
#include <vector>

#include "skin/skin_engine.h"
#include "winapi/bitmap.h"
#include "winapi/canvas.h"
#include "winapi/geometry.h"

namespace kov::vantle {

struct TextDefaults {
    std::vector<std::string> families{"Microsoft YaHei", "WenQuanYi Micro Hei"};
    int pixelSize = 12;
    Color color{0, 0, 0};
};

struct StyledText {
    std::string text;
    Font font;
    Color color;
};

// The text and its look; format kRichTextPlain keeps a markup block as text.
StyledText StyleText(const std::string& text, int format, const TextDefaults& defaults);
// The font of a family list, size (12 when not positive) and weight, not underlined.
Font MakeFont(const std::vector<std::string>& families, int pixelSize, bool bold);
// Text flags (kText*) for the RichText layout and alignment values.
int TextFlags(int layout, int align);
// The rectangle the text takes inside `box` (a null canvas measures for the screen).
Rect MeasureStyled(Canvas* canvas, const StyledText& styled, const Rect& box, int flags);
void DrawStyled(Canvas* canvas, const StyledText& styled, const Rect& box, int flags);

class RichTextImpl final : public RichText {
public:
    explicit RichTextImpl(const TextDefaults* defaults) : m_defaults(defaults) {}

    void SetBox(const Rect& box) override { m_box = box; }
    void SetText(const std::string& text) override { m_text = text; }
    Rect Measure(Canvas* canvas, int layout, int align, int format) const override;
    void Draw(Canvas* canvas, int layout, int align, int format) const override;

private:
    const TextDefaults* m_defaults;
    Rect m_box;
    std::string m_text;
};

class RichTextFactoryImpl final : public RichTextFactory {
public:
    explicit RichTextFactoryImpl(const TextDefaults* defaults) : m_defaults(defaults) {}
    std::unique_ptr<RichText> CreateRichText() override {
        return std::make_unique<RichTextImpl>(m_defaults);
    }

private:
    const TextDefaults* m_defaults;
};

}  // namespace kov::vantle
