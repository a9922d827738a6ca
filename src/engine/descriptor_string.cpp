#include "engine/volume_device.h"

namespace kov {

namespace {

// Device strings are short fixed-width fields; anything this long is not one of them.
constexpr std::size_t kMaxDescriptorString = 100;

}  // namespace

std::string TrimDescriptorString(const char* data, std::size_t length) {
    if (data == nullptr)
        return {};
    // Fields are padded with spaces up to their width, so a run of two spaces is padding,
    // while a single space can be part of the name ("SanDisk " keeps its space).
    for (std::size_t i = 0; i < length; ++i) {
        bool end = data[i] == '\0' || (data[i] == ' ' && i + 1 < length && data[i + 1] == ' ');
        if (!end)
            continue;
        if (i >= kMaxDescriptorString)
            return {};
        return std::string(data, i);
    }
    // No end inside the returned data: the field is cut off, and half a name is no name.
    return {};
}

}  // namespace kov
