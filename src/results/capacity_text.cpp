/*
 * Turns byte counts into size text in binary units, either cut to two decimals or truncated to
 * whole numbers. It also finds the next standard drive size above a count, from a table built once
 * of the powers of two from 2 MB to 512 GB.
 */
#include "results/capacity_text.h"

#include <cstdio>
#include <vector>

namespace kov {

namespace {

// "%.3f" with its last digit dropped: rounding happens at the third decimal.
std::string ThreeDecimalsCut(double value, const char* unit) {
    char number[64];
    std::snprintf(number, sizeof number, "%.3f", value);
    std::string text(number);
    // Example: 1.5 GiB prints as 1.500, which becomes 1.50 GB.
    text.pop_back();
    return text + " " + unit;
}

std::string Whole(double value, const char* unit) {
    // Truncates toward zero: 1.9 GiB gives 1GB.
    return std::to_string(static_cast<long long>(value)) + unit;
}

const std::vector<std::uint64_t>& StandardCapacities() {
    static const std::vector<std::uint64_t> table = [] {
        std::vector<std::uint64_t> t;
        for (int i = 1; i <= 9; ++i) t.push_back((1ull << i) << 20);
        for (int i = 0; i <= 9; ++i) t.push_back((1ull << i) << 30);
        return t;
    }();
    return table;
}

}  // namespace

std::string FormatCapacity(std::int64_t bytes) {
    const double k = static_cast<double>(bytes) / 1024.0;
    if (k >= 1024.0) {
        const double m = k / 1024.0;
        if (m >= 1024.0) return ThreeDecimalsCut(m / 1024.0, "GB");
        // Exactly 1 MiB fails this test and shows as 1024.00 KB.
        if (m > 1.0) return ThreeDecimalsCut(m, "MB");
        return ThreeDecimalsCut(k, "KB");
    }
    if (k > 1.0) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f KB", k);
        return text;
    }
    // Counts of at most 1024 bytes, and negative counts, show as plain bytes, for example 1024 B.
    return std::to_string(static_cast<long long>(bytes)) + " B";
}

std::string FormatWholeCapacity(std::int64_t bytes) {
    const double k = static_cast<double>(bytes) / 1024.0;
    if (k >= 1024.0) {
        const double m = k / 1024.0;
        if (m >= 1024.0) return Whole(m / 1024.0, "GB");
        if (m > 1.0) return Whole(m, "MB");
        return Whole(k, "KB");
    }
    if (k > 1.0) return Whole(k, "KB");
    return std::to_string(static_cast<long long>(bytes)) + "B";
}

bool StandardCapacityAbove(std::uint64_t bytes, std::uint64_t* standard) {
    for (std::uint64_t size : StandardCapacities()) {
        // The size must be strictly above the count, so exactly 1 GiB gives 2 GiB. Above 512 GiB
        // nothing matches, and *standard is left untouched.
        if (size > bytes) {
            *standard = size;
            return true;
        }
    }
    return false;
}

}  // namespace kov
