/*
 * Turns a text and its format into a styled text (text, font, colour) and measures or draws it on
 * a canvas. StyleText parses the markup unless the format is plain, layering the block's bold,
 * size, colour and face over the defaults, and MakeFont builds the font. TextFlags maps layout and
 * alignment to text flags, and RichTextImpl restyles its stored text against the shared defaults
 * on every Measure and Draw.
 */
#include "skin/engine/rich_text.h"

#include "skin/markup.h"

namespace kov::vantle {

StyledText StyleText(const std::string& text, int format, const TextDefaults& defaults) {
    StyledText styled;
    // Copied so a face from the markup can go in front without changing the shared defaults.
    std::vector<std::string> families = defaults.families;
    int pixelSize = defaults.pixelSize;
    // Bold is off unless the markup turns it on; the defaults carry no weight.
    bool bold = false;
    styled.color = defaults.color;
    if (format == kRichTextPlain) {
        styled.text = text;
    } else {
        const ParsedMarkup parsed = ParseMarkup(text);
        styled.text = parsed.text;
        const MarkupStyle& s = parsed.style;
        // Each markup setting replaces a default only when the block gives it: a size of 0 or less
        // keeps the default size.
        if (s.hasBold)
            bold = s.bold;
        if (s.pixelSize > 0)
            pixelSize = s.pixelSize;
        if (s.hasColor)
            styled.color = Color(s.red, s.green, s.blue);
        if (!s.font.empty())
            families.insert(families.begin(), s.font);
    }
    styled.font = MakeFont(families, pixelSize, bold);
    return styled;
}

Font MakeFont(const std::vector<std::string>& families, int pixelSize, bool bold) {
    Font font;
    font.families = families;
    // A defaults size of 0 with no markup size gives 12.
    font.pixelSize = pixelSize > 0 ? pixelSize : 12;
    font.bold = bold;
    font.underline = false;
    return font;
}

int TextFlags(int layout, int align) {
    int flags = layout == kRichTextSingleLine ? kTextSingleLine : kTextWordWrap;
    // Bit 1 of align centres horizontally and bit 2 vertically: 3 gives both, 0 gives left and
    // top, 2 gives left and vertically centred.
    flags |= (align & 1) ? kTextAlignHCenter : kTextAlignLeft;
    flags |= (align & 2) ? kTextAlignVCenter : kTextAlignTop;
    return flags;
}

Rect MeasureStyled(Canvas* canvas, const StyledText& styled, const Rect& box, int flags) {
    // Empty text takes no room: a zero size at the box's top-left, without asking the canvas.
    if (styled.text.empty())
        return Rect(box.topLeft(), Size(0, 0));
    return canvas ? canvas->MeasureText(box, styled.text, styled.font, flags)
                  : MeasureScreenText(box, styled.text, styled.font, flags);
}

void DrawStyled(Canvas* canvas, const StyledText& styled, const Rect& box, int flags) {
    if (!canvas || styled.text.empty())
        return;
    canvas->DrawText(box, styled.text, styled.font, styled.color, flags);
}

Rect RichTextImpl::Measure(Canvas* canvas, int layout, int align, int format) const {
    // m_defaults is read on every call, so the defaults must outlive the object and a change to
    // them shows at the next Measure or Draw.
    const StyledText styled = StyleText(m_text, format, *m_defaults);
    return MeasureStyled(canvas, styled, m_box, TextFlags(layout, align));
}

void RichTextImpl::Draw(Canvas* canvas, int layout, int align, int format) const {
    const StyledText styled = StyleText(m_text, format, *m_defaults);
    DrawStyled(canvas, styled, m_box, TextFlags(layout, align));
}

}  // namespace kov::vantle
