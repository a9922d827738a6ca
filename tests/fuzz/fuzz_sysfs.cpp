// Strings a device gives about itself (sysfs attributes, uevent files, the descriptor strings
// of its storage query) are outside input: a counterfeit controller says what it likes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "drives/removable_linux.h"
#include "engine/mountinfo.h"
#include "engine/volume_device.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)kov::ParseUevent(text);
    (void)kov::ParseSysfsFlag(text);
    (void)kov::ParseSysfsNumber(text);
    (void)kov::ParseDevNumbers(text);
    if (kov::TrimSysfsString(text).size() > text.size())
        std::abort();
    const std::string cut = kov::TrimDescriptorString(reinterpret_cast<const char*>(data), size);
    // A descriptor string ends before its data does, holds no NUL and is under 100 bytes.
    if (cut.size() >= 100 || cut.size() > size || cut.find('\0') != std::string::npos)
        std::abort();
    return 0;
}
