/*
 * Formats a time in seconds as local "YYYY-MM-DD HH:MM" with localtime_s, keeping "?" when the
 * conversion fails.
 */
#include "pages/local_time.h"

#include <ctime>

namespace kov {

std::string LocalTimeText(std::uint64_t secondsSinceEpoch) {
    const auto t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    char text[32] = "?";
    if (::localtime_s(&tm, &t) == 0)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

}  // namespace kov
