#include "base/capacity_text.h"

#include <charconv>
#include <vector>

namespace kov {

namespace {

// Fixed-point digits with a point, whatever the process locale says: the desktop toolkit
// takes LC_NUMERIC from the environment, and printf would then write "1,85 GB" under a
// decimal-comma locale. to_chars rounds exactly as "%.Nf" does in the C locale.
std::string Fixed(double value, int decimals) {
    // A byte count over 1024 stays below 2^53 (16 digits), so the text always fits.
    char number[64];
    const auto [end, ec] =
        std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(number, end) : std::string();
}

// "%.3f" with its last digit dropped: rounding happens at the third decimal.
std::string ThreeDecimalsCut(double value, const char* unit) {
    std::string text = Fixed(value, 3);
    text.pop_back();
    return text + " " + unit;
}

std::string Whole(double value, const char* unit) {
    return std::to_string(static_cast<long long>(value)) + unit;
}

const std::vector<std::uint64_t>& StandardCapacities() {
    static const std::vector<std::uint64_t> table = [] {
        std::vector<std::uint64_t> t;
        for (int i = 1; i <= 9; ++i)
            t.push_back((1ull << i) << 20);
        for (int i = 0; i <= 9; ++i)
            t.push_back((1ull << i) << 30);
        return t;
    }();
    return table;
}

}  // namespace

std::string FormatCapacity(std::int64_t bytes) {
    const double k = static_cast<double>(bytes) / 1024.0;
    if (k >= 1024.0) {
        const double m = k / 1024.0;
        if (m >= 1024.0)
            return ThreeDecimalsCut(m / 1024.0, "GB");
        if (m > 1.0)
            return ThreeDecimalsCut(m, "MB");
        return ThreeDecimalsCut(k, "KB");
    }
    if (k > 1.0)
        return Fixed(k, 2) + " KB";
    return std::to_string(static_cast<long long>(bytes)) + " B";
}

std::string FormatWholeCapacity(std::int64_t bytes) {
    const double k = static_cast<double>(bytes) / 1024.0;
    if (k >= 1024.0) {
        const double m = k / 1024.0;
        if (m >= 1024.0)
            return Whole(m / 1024.0, "GB");
        if (m > 1.0)
            return Whole(m, "MB");
        return Whole(k, "KB");
    }
    if (k > 1.0)
        return Whole(k, "KB");
    return std::to_string(static_cast<long long>(bytes)) + "B";
}

bool StandardCapacityAbove(std::uint64_t bytes, std::uint64_t* standard) {
    for (std::uint64_t size : StandardCapacities()) {
        if (size > bytes) {
            *standard = size;
            return true;
        }
    }
    return false;
}

}  // namespace kov
