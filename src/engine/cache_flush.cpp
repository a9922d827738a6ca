#include "engine/cache_flush.h"

#include <algorithm>

namespace kov {

ByteRange NextFlushRange(std::uint64_t cursor, const std::vector<std::uint64_t>& blocks,
                         std::uint64_t blockSize, std::uint64_t maxLength, std::uint64_t align) {
    if (align == 0) align = 1;
    cursor = cursor / align * align;
    // Step below every sample block that reaches the cursor.
    auto above = std::upper_bound(blocks.begin(), blocks.end(), cursor);
    while (above != blocks.begin()) {
        const std::uint64_t b = *(above - 1);
        if (b + blockSize < cursor) break;
        cursor = b / align * align;  // the block starts at or below the cursor and reaches it
        --above;
    }
    if (cursor == 0 || maxLength < align) return {cursor, cursor};
    std::uint64_t start = cursor > maxLength ? cursor - maxLength : 0;
    start = (start + align - 1) / align * align;
    if (above != blocks.begin()) {
        // The nearest sample block below ends at or below the cursor: stop where it ends.
        const std::uint64_t blockEnd = *(above - 1) + blockSize;
        start = std::max(start, (blockEnd + align - 1) / align * align);
    }
    if (start >= cursor) return {cursor, cursor};
    return {start, cursor};
}

std::vector<std::uint64_t> FlushSteps(std::uint64_t limit) {
    std::vector<std::uint64_t> steps;
    for (std::uint64_t s = kFirstFlushStep; s < limit; s *= 2) steps.push_back(s);
    if (limit) steps.push_back(limit);
    return steps;
}

std::uint64_t EstimateCacheBytes(std::uint64_t before, std::uint64_t after,
                                 std::size_t cachedSamples, std::size_t survivors,
                                 std::uint32_t blockSize) {
    if (survivors) return after + static_cast<std::uint64_t>(survivors) * blockSize;
    const std::uint64_t low =
        std::min(after, before + static_cast<std::uint64_t>(cachedSamples) * blockSize);
    return low + (after - low) / 2;
}

}  // namespace kov
