// Letters on Linux are slot ids of the drive list: "E:" names one, and "E:/" is a path like any
// other.
#include "drives/drive_target.h"

namespace kov {

char DriveLetterNamedBy(const std::string& target) {
    if (target.size() != 2 || target[1] != ':')
        return 0;
    const char c = target[0];
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    return (c >= 'A' && c <= 'Z') ? c : 0;
}

}  // namespace kov
