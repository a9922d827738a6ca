// Rich text without the skin engine: the same RichText object the engine gives, drawn and
// measured with the platform's own fonts and metrics. The markup block ("[.]...[/.]") is
// applied (bold, pixel size, colour, face) and never shown. The windows use it wherever the
// engine would draw a marked-up text but is not loaded, so that labels stay readable.
#pragma once

#include <memory>
#include <string>

#include "skin/markup.h"
#include "skin/skin_engine.h"

namespace kov {

// The font a markup style asks for, starting from base.
Font MarkupFont(const MarkupStyle& style, const Font& base);

class PlainRichText final : public RichText {
public:
    // base: the font of a text without size or face in its markup.
    explicit PlainRichText(const Font& base = DefaultFont());

    void SetBox(const Rect& box) override;
    void SetText(const std::string& text) override;
    Rect Measure(Canvas* painter, int layout, int align, int format) const override;
    // Draws in the markup's colour, or in the text colour when the markup names none.
    void Draw(Canvas* painter, int layout, int align, int format) const override;
    // The colour of a text whose markup names none: black unless set (a plain control
    // gives its palette's text colour).
    void SetTextColor(Color color);

    const Rect& Box() const { return m_box; }

private:
    struct Prepared {
        Font font;
        std::string text;
        bool hasColor = false;
        Color color;
    };
    Prepared Prepare(int format) const;

    Font m_base;
    Rect m_box;
    std::string m_text;
    Color m_textColor{0, 0, 0};
};

// A rich-text object: the engine's (GetVantle2) when it is loaded, else a PlainRichText.
std::unique_ptr<RichText> CreateRichTextObject(const Font& plainBase = DefaultFont());

// The size a marked-up text takes in the box (0, 0, 400, 30) with the values 2, 0, 101,
// measured for the screen: by the engine when loaded, else with the platform's metrics.
Size MeasureRichText(const std::string& text, const Font& plainBase = DefaultFont());

}  // namespace kov
