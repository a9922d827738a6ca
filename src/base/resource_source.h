// Image sources as the program and the skin engine write them: either a resource that a
// module embeds, "res://<module handle in decimal>/<resource type>/<resource id>" with the
// scheme in any case, or a file path. One parser for both sides, so that a source means the
// same thing wherever it is read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kov {

struct ResourceSource {
    std::uintptr_t module = 0;  // a module handle; never 0, which is no module
    std::string type;           // as written, e.g. "PNG"
    int id = 0;                 // 0 .. 65535
};

// Whether the source begins with "res://", compared without regard to case. A source that
// does is never a file path: when it does not parse, it names nothing.
bool HasResourceScheme(std::string_view source);

// The rule for image sources that the program hands to the skin engine: a source names a
// resource when it begins with the scheme and has at least one character after it (seven
// in all). Every other source is a file path.
bool NamesResource(std::string_view source);

// Parses "res://<module>/<type>/<id>": a module handle above 0, a type without "/", an id
// from 0 to 65535, each in full with nothing after the id. False, and *out untouched, for
// anything else; out may be null to ask only whether the source parses.
bool ParseResourceSource(std::string_view source, ResourceSource* out);

// "res://%d/%s/%d" with the module handle, the type and the id.
std::string FormatResourceSource(std::uintptr_t module, std::string_view type, int id);

}  // namespace kov
