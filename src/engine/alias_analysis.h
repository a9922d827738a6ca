// What the verify pass read back, judged sample by sample, apart from any device: a sample
// keeps its cell when it reads back as written, or when what it reads is the block of a sample
// written after it through an alias (the cell took the later write, so it does keep data). The
// smallest distance between two samples that share a cell is where the drive repeats itself.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kov {

struct ReadBackVerdict {
    std::vector<char> kept;           // one per sample
    std::uint64_t aliasDistance = 0;  // 0: no two samples share a cell
};

// written[i]: CRC-32 of sample i's block as written; offsets[i]: where it lies (plan order,
// so a higher offset was written later); read[i]: CRC-32 of what sample i read back, nullopt
// when it was not read (a stop or a failed read ended the pass first).
ReadBackVerdict JudgeReadBack(const std::vector<std::uint32_t>& written,
                              const std::vector<std::uint64_t>& offsets,
                              const std::vector<std::optional<std::uint32_t>>& read);

}  // namespace kov
