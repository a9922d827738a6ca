// The rich-label markup: a text may begin with a block "[.]key=value;key=value[/.]" that
// says how the rest is drawn. Keys: bold (true/false), fsize (font height in pixels,
// written negative as in "-14"), color ("rgb(r,g,b)"), font (a face name). Pure functions
// on UTF-8 text, shared by the skin engine (which draws the style) and the plain windows
// (which show the text without the block).
//
// Malformed markup is never half-applied and never hides text: a block that is not closed
// is no block (the whole text is shown as written); inside a closed block, a pair without
// "=", an unknown key or a value that does not parse is skipped, the other pairs apply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kov {

constexpr std::string_view kMarkupOpen = "[.]";
constexpr std::string_view kMarkupClose = "[/.]";
// Font heights outside 1..kMaxMarkupPixelSize are refused.
constexpr int kMaxMarkupPixelSize = 200;

struct MarkupStyle {
    bool hasBold = false;
    bool bold = false;
    int pixelSize = 0;  // 0: not given
    bool hasColor = false;
    std::uint8_t red = 0, green = 0, blue = 0;
    std::string font;  // empty: not given

    bool operator==(const MarkupStyle&) const = default;
};

struct ParsedMarkup {
    bool hasBlock = false;  // a closed block began the text
    MarkupStyle style;
    std::string text;                  // the text after the block (all of it without one)
    std::vector<std::string> skipped;  // pairs of the block that were not applied
};

ParsedMarkup ParseMarkup(std::string_view text);
// The text without its markup block.
std::string StripMarkup(std::string_view text);

}  // namespace kov
