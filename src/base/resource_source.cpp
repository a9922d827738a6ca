#include "base/resource_source.h"

#include <cctype>
#include <charconv>

namespace kov {
namespace {

constexpr std::string_view kScheme = "res://";

template <class Number>
bool ParseWhole(std::string_view text, Number* value) {
    // Empty text is refused before from_chars. Text with anything after the digits, such as "12x"
    // or "12 ", is refused because ptr must reach end. A value too large for Number is refused
    // through result_out_of_range.
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end;
}

}  // namespace

bool HasResourceScheme(std::string_view source) {
    if (source.size() < kScheme.size())
        return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(source[i])) != kScheme[i])
            return false;
    return true;
}

bool NamesResource(std::string_view source) {
    return source.size() > kScheme.size() && HasResourceScheme(source);
}

bool ParseResourceSource(std::string_view source, ResourceSource* out) {
    if (!HasResourceScheme(source))
        return false;
    const std::string_view rest = source.substr(kScheme.size());
    const std::size_t slash1 = rest.find('/');
    if (slash1 == std::string_view::npos)
        return false;
    const std::size_t slash2 = rest.find('/', slash1 + 1);
    if (slash2 == std::string_view::npos)
        return false;
    const std::string_view type = rest.substr(slash1 + 1, slash2 - slash1 - 1);
    // Unsigned numbers: from_chars takes no sign for them, so "-1" is refused as well.
    std::uintptr_t module = 0;
    unsigned id = 0;
    if (!ParseWhole(rest.substr(0, slash1), &module) || module == 0 || type.empty() ||
        !ParseWhole(rest.substr(slash2 + 1), &id) || id > 0xFFFF)
        return false;
    // *out is written only after every check has passed, so a refused source leaves it as it was.
    if (out) {
        out->module = module;
        out->type = std::string(type);
        out->id = static_cast<int>(id);
    }
    return true;
}

std::string FormatResourceSource(std::uintptr_t module, std::string_view type, int id) {
    std::string source(kScheme);
    source += std::to_string(module);
    source += '/';
    source += type;
    source += '/';
    source += std::to_string(id);
    return source;
}

}  // namespace kov
