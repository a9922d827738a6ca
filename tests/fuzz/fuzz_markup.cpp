// The rich-label markup comes from string tables and skins, which a skin author writes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "skin/markup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kov::ParsedMarkup parsed = kov::ParseMarkup(text);
    if (parsed.text.size() > text.size())
        std::abort();
    if (parsed.style.pixelSize < 0 || parsed.style.pixelSize > kov::kMaxMarkupPixelSize)
        std::abort();
    // Without a block the whole text is the text; stripping agrees with parsing.
    if (!parsed.hasBlock && parsed.text != text)
        std::abort();
    if (kov::StripMarkup(text) != parsed.text)
        std::abort();
    return 0;
}
