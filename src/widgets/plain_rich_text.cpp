/*
 * Implements the engine-free rich text. SetBox, SetText and SetTextColor only store state. Prepare
 * reads that state: for markup it removes the markup block with ParseMarkup and turns its style
 * into a font and an optional colour. Measure and Draw both start from Prepare and map layout and
 * align to canvas text flags. CreateRichTextObject returns the engine factory's object whenever
 * the engine is loaded, and MeasureRichText measures through whichever object it gets.
 */
#include "widgets/plain_rich_text.h"

#include "skin/skin_loader.h"

namespace kov {
namespace {

// Any layout other than kRichTextWrap is a single line. Bit 0 of align centres horizontally and
// bit 1 centres vertically. For example, layout kRichTextWrap with align 3 gives kTextWordWrap |
// kTextAlignHCenter | kTextAlignVCenter, and align 0 gives left and top.
int TextFlags(int layout, int align) {
    int flags = layout == kRichTextWrap ? kTextWordWrap : kTextSingleLine;
    flags |= (align & 1) ? kTextAlignHCenter : kTextAlignLeft;
    flags |= (align & 2) ? kTextAlignVCenter : kTextAlignTop;
    return flags;
}

}  // namespace

Font MarkupFont(const MarkupStyle& style, const Font& base) {
    Font font = base;
    // An empty face name leaves the base families as they are.
    if (!style.font.empty()) {
        // An uninstalled face falls back to the base face, then to the platform's face for
        // the script (the CJK face for Chinese).
        font.families = {style.font};
        // Only the first base family is kept behind the markup's face.
        if (!base.families.empty())
            font.families.push_back(base.families.front());
    }
    // A size of zero or less keeps the base size.
    if (style.pixelSize > 0)
        font.pixelSize = style.pixelSize;
    // Bold changes only when the markup states it, so without hasBold the base's bold stays.
    if (style.hasBold)
        font.bold = style.bold;
    return font;
}

PlainRichText::PlainRichText(const Font& base) : m_base(base) {}

void PlainRichText::SetBox(const Rect& box) {
    m_box = box;
}

void PlainRichText::SetText(const std::string& text) {
    m_text = text;
}

void PlainRichText::SetTextColor(Color color) {
    m_textColor = color;
}

PlainRichText::Prepared PlainRichText::Prepare(int format) const {
    Prepared p;
    p.font = m_base;
    // Any other format shows the text exactly as stored, markup block included, in the base font
    // and with no colour of its own.
    if (format != kRichTextMarkup) {
        p.text = m_text;
        return p;
    }
    ParsedMarkup parsed = ParseMarkup(m_text);
    p.text = std::move(parsed.text);
    p.font = MarkupFont(parsed.style, m_base);
    if (parsed.style.hasColor) {
        p.hasColor = true;
        p.color = Color(parsed.style.red, parsed.style.green, parsed.style.blue);
    }
    return p;
}

Rect PlainRichText::Measure(Canvas* painter, int layout, int align, int format) const {
    const Prepared p = Prepare(format);
    // A text that is empty once the markup is removed takes no space at the box's top left, and
    // the painter is never asked.
    if (p.text.empty())
        return Rect(m_box.topLeft(), Size(0, 0));
    const int flags = TextFlags(layout, align);
    // With no painter the text is measured for the screen, which lets MeasureRichText measure
    // outside a paint.
    const auto measure = [&](const Rect& box) {
        return painter ? painter->MeasureText(box, p.text, p.font, flags)
                       : MeasureScreenText(box, p.text, p.font, flags);
    };
    // One line is measured in a 2^20-pixel square so that m_box never cuts it. Only the size is
    // kept and placed at m_box's top left, so an alignment offset inside the big box does not move
    // the result.
    if (layout != kRichTextWrap) {
        const Rect line = measure(Rect(m_box.topLeft(), Size(1 << 20, 1 << 20)));
        return Rect(m_box.topLeft(), line.size());
    }
    // Wrapped text takes its line width from m_box, and the rectangle can come back taller than
    // the box.
    return measure(m_box);
}

void PlainRichText::Draw(Canvas* painter, int layout, int align, int format) const {
    // Without a painter nothing is drawn.
    if (!painter)
        return;
    const Prepared p = Prepare(format);
    if (p.text.empty())
        return;
    painter->DrawText(m_box, p.text, p.font, p.hasColor ? p.color : m_textColor,
                      TextFlags(layout, align));
}

std::unique_ptr<RichText> CreateRichTextObject(const Font& plainBase) {
    // With the engine loaded, plainBase is unused and a missing factory gives null.
    if (GetSkinEngine()) {
        RichTextFactory* factory = GetRichTextFactory();
        return factory ? factory->CreateRichText() : nullptr;
    }
    return std::make_unique<PlainRichText>(plainBase);
}

Size MeasureRichText(const std::string& text, const Font& plainBase) {
    std::unique_ptr<RichText> rich = CreateRichTextObject(plainBase);
    // No object to measure with gives a zero size.
    if (!rich)
        return Size(0, 0);
    // The 400-pixel width is the wrap width; the box sits at the origin, so the size is all that
    // matters.
    rich->SetBox(Rect(0, 0, 400, 30));
    rich->SetText(text);
    const Rect r = rich->Measure(nullptr, kRichTextWrap, kRichTextTopLeft, kRichTextMarkup);
    return Size(r.width(), r.height());
}

}  // namespace kov
