/*
 * Judges each read-back sample against a multimap from written CRC to sample index. A sample that
 * reads its own CRC is kept. One that reads another sample's CRC shares a cell with it: the
 * smallest offset gap of such pairs becomes aliasDistance, and the sample counts as kept when the
 * other sample lies higher, meaning it was written later.
 */
#include "engine/alias_analysis.h"

#include <unordered_map>

namespace kov {

ReadBackVerdict JudgeReadBack(const std::vector<std::uint32_t>& written,
                              const std::vector<std::uint64_t>& offsets,
                              const std::vector<std::optional<std::uint32_t>>& read) {
    const std::size_t n = written.size();
    ReadBackVerdict v;
    v.kept.assign(n, 0);
    std::unordered_multimap<std::uint32_t, std::size_t> byCrc;
    for (std::size_t i = 0; i < n; ++i)
        byCrc.emplace(written[i], i);
    // The loop stops at the shortest of the three vectors; samples not visited, or not read, keep
    // kept = 0.
    for (std::size_t i = 0; i < n && i < read.size() && i < offsets.size(); ++i) {
        if (!read[i])
            continue;
        if (*read[i] == written[i]) {
            v.kept[i] = 1;
            continue;
        }
        auto [first, last] = byCrc.equal_range(*read[i]);
        for (auto it = first; it != last; ++it) {
            const std::size_t j = it->second;
            if (j == i || j >= offsets.size())
                continue;
            // With a sample at 1 GiB reading the CRC written at 3 GiB, d is 2 GiB and the sample
            // is kept; with them the other way round, the sample is not kept.
            const std::uint64_t a = offsets[i], b = offsets[j];
            const std::uint64_t d = a > b ? a - b : b - a;
            if (v.aliasDistance == 0 || d < v.aliasDistance)
                v.aliasDistance = d;
            // Written over later through its alias: the cell itself keeps data.
            if (b > a)
                v.kept[i] = 1;
        }
    }
    return v;
}

}  // namespace kov
