// The arithmetic that decides a verdict: sample spacing, plan, measured capacity and the
// shrunk rule. Numbers only; no device, no thread.
#pragma once

#include <cstdint>
#include <vector>

namespace kov {

constexpr std::uint64_t kMiB = 1048576ull;
constexpr std::uint64_t kGiB = 1073741824ull;
constexpr double kShrunkFactor = 0.8;

struct SampleBlock {
    std::int64_t offset = 0;   // byte offset on the volume, a multiple of 1 MiB
    std::int32_t pattern = 0;  // index of the random pattern
    std::uint32_t crc = 0;     // CRC-32 of the scrambled block as written
    bool read = false;         // read and scrambled in memory (its original is saved)
    bool written = false;      // the scrambled block reached the volume
    bool verified = false;     // read back as written
    bool restored = false;     // the former content is back on the volume
};

// 0 when the geometry is unusable, -1 when the volume is too small (1 MiB or less),
// else the distance in bytes between consecutive samples.
std::int64_t ComputeSpacing(std::uint32_t totalClusters, std::uint32_t bytesPerSector,
                            std::uint32_t sectorsPerCluster);

// Offsets k * spacing for k = 1, 2, ... while k * spacing <= total; empty when total < spacing
// or spacing <= 0. Pattern indices are drawn by the caller.
std::vector<std::int64_t> PlanOffsets(std::uint64_t total, std::int64_t spacing);

// Leading run of verified samples in offset order (the vector is sorted by offset in place),
// times the spacing, capped at the nominal size. 0 when the first sample is lost: nothing can be
// used from the start of the volume, whatever it keeps further up (no figure is made up).
std::uint64_t MeasureCapacity(std::vector<SampleBlock>& samples, std::int64_t spacing,
                              std::uint64_t nominalBytes);

// 1 when 0.8 x nominal > measured, compared as doubles.
int IsShrunk(std::uint64_t nominalBytes, std::uint64_t measuredBytes);

}  // namespace kov
