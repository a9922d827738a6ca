/*
 * Parses the optional markup block at the start of a label text into a MarkupStyle and the text
 * that follows it. ParseMarkup splits the block at ';' and splits each item at its first '='. It
 * hands the trimmed key and value to ApplyPair, which checks the value through ParseInt or
 * ParseColor and writes style fields only when the value is valid. Items that fail go to the
 * skipped list while the rest still apply, and a later pair with the same key overwrites an
 * earlier one. StripMarkup is ParseMarkup without the style.
 */
#include "skin/markup.h"

#include <cctype>
#include <charconv>

namespace kov {
namespace {

// The casts to unsigned char keep bytes above 127 in UTF-8 text from reaching isspace as negative
// values, which it does not accept.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Compares byte by byte without case; strings of different lengths never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A whole decimal integer, an optional sign included; nothing else around it.
bool ParseInt(std::string_view s, long long* out) {
    s = Trim(s);
    // from_chars takes a leading '-' but not '+', so the '+' is dropped here. " +14 " gives 14,
    // "14px" fails because from_chars stops before "px", and a number too large for long long
    // fails by its error code.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && end == s.data() + s.size();
}

// "rgb(r,g,b)" with each part 0..255.
bool ParseColor(std::string_view s, MarkupStyle* style) {
    s = Trim(s);
    if (s.size() < 5 || !EqualsNoCase(s.substr(0, 3), "rgb"))
        return false;
    // Trimming again lets a space stand between "rgb" and "(".
    s = Trim(s.substr(3));
    if (s.size() < 2 || s.front() != '(' || s.back() != ')')
        return false;
    s = s.substr(1, s.size() - 2);
    long long parts[3];
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = s.find(',');
        const bool last = i == 2;
        // Only the third part may have no comma after it. "rgb(1,2)" fails at the second part and
        // "rgb(1,2,3,4)" fails at the third.
        if (last != (comma == std::string_view::npos))
            return false;
        if (!ParseInt(last ? s : s.substr(0, comma), &parts[i]) || parts[i] < 0 || parts[i] > 255)
            return false;
        if (!last)
            s.remove_prefix(comma + 1);
    }
    // The style is written only after all three parts are read, so a bad colour leaves any earlier
    // colour in place.
    style->hasColor = true;
    style->red = static_cast<std::uint8_t>(parts[0]);
    style->green = static_cast<std::uint8_t>(parts[1]);
    style->blue = static_cast<std::uint8_t>(parts[2]);
    return true;
}

bool ApplyPair(std::string_view key, std::string_view value, MarkupStyle* style) {
    if (EqualsNoCase(key, "bold")) {
        if (EqualsNoCase(value, "true") || value == "1") {
            style->hasBold = true;
            style->bold = true;
            return true;
        }
        if (EqualsNoCase(value, "false") || value == "0") {
            style->hasBold = true;
            style->bold = false;
            return true;
        }
        return false;
    }
    if (EqualsNoCase(key, "fsize")) {
        // Written like a font's height: negative for the character height in pixels; a
        // positive value is taken as the same height.
        long long n = 0;
        // Zero and heights past the limit are refused; "-14" and "14" both give 14, while "-201"
        // is refused.
        if (!ParseInt(value, &n) || n == 0 || n < -kMaxMarkupPixelSize || n > kMaxMarkupPixelSize)
            return false;
        style->pixelSize = static_cast<int>(n < 0 ? -n : n);
        return true;
    }
    if (EqualsNoCase(key, "color"))
        return ParseColor(value, style);
    if (EqualsNoCase(key, "font")) {
        if (value.empty())
            return false;
        // Any non-empty value is taken as the face name without further checks.
        style->font = std::string(value);
        return true;
    }
    return false;
}

}  // namespace

ParsedMarkup ParseMarkup(std::string_view text) {
    ParsedMarkup parsed;
    // The close marker cannot begin inside an opening "[.]", so for a text that starts with it,
    // close is at least kMarkupOpen.size() and the block length below cannot wrap.
    const std::size_t close = text.find(kMarkupClose);
    // A text that does not start with the open marker, or has no close marker, keeps all its text
    // and an empty style.
    if (text.substr(0, kMarkupOpen.size()) != kMarkupOpen || close == std::string_view::npos) {
        parsed.text = std::string(text);
        return parsed;
    }
    parsed.hasBlock = true;
    parsed.text = std::string(text.substr(close + kMarkupClose.size()));
    std::string_view block = text.substr(kMarkupOpen.size(), close - kMarkupOpen.size());
    while (!block.empty()) {
        const std::size_t semi = block.find(';');
        const std::string_view item =
            Trim(semi == std::string_view::npos ? block : block.substr(0, semi));
        block = semi == std::string_view::npos ? std::string_view() : block.substr(semi + 1);
        // Skipping empty items lets ";;" or a trailing ";" pass without being listed as skipped.
        if (item.empty())
            continue;
        // Splitting at the first '=' keeps any later '=' in the value. For example, "[.]bold=1;
        // size=3[/.]Hi" gives the text "Hi", bold on, and "size=3" in skipped.
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos ||
            !ApplyPair(Trim(item.substr(0, eq)), Trim(item.substr(eq + 1)), &parsed.style))
            parsed.skipped.emplace_back(item);
    }
    return parsed;
}

std::string StripMarkup(std::string_view text) {
    return ParseMarkup(text).text;
}

}  // namespace kov
