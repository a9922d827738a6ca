// The mount table as the kernel writes it is outside input: a file system's source, path and
// options are whatever a user mounted. Every line must parse or be skipped, and a parsed entry
// must give mount(2) arguments without reading past its strings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/mountinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto entries = kov::ParseMountInfo(text);
    for (const kov::MountEntry& e : entries) {
        const kov::MountRequest r = kov::TranslateMountOptions(e.mountOptions, e.superOptions);
        // What is handed on to the file system comes from the superblock options only.
        if (r.data.size() > e.superOptions.size())
            std::abort();
        if (kov::FindMountAt(entries, e.mountPoint) == nullptr)
            std::abort();
        (void)kov::MountsOfDevice(entries, e.major, e.minor);
    }
    // Decoding never grows a field: an escape is four bytes for one.
    if (kov::UnescapeMountField(text).size() > text.size())
        std::abort();
    return 0;
}
