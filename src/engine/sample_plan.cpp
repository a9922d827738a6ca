/*
 * Volume geometry becomes a sample spacing, the spacing becomes a list of offsets, and after the
 * check the leading run of verified samples times that spacing becomes the measured size that the
 * 0.8 rule weighs against the nominal one.
 */
#include "engine/sample_plan.h"

#include <algorithm>

namespace kov {

std::int64_t ComputeSpacing(std::uint32_t totalClusters, std::uint32_t bytesPerSector,
                            std::uint32_t sectorsPerCluster) {
    if (totalClusters == 0 || bytesPerSector == 0 || sectorsPerCluster == 0)
        return 0;
    const std::uint64_t clusterBytes =
        static_cast<std::uint64_t>(sectorsPerCluster) * static_cast<std::uint64_t>(bytesPerSector);
    const auto size = static_cast<std::int64_t>(clusterBytes * totalClusters);
    const auto mib = static_cast<std::int64_t>(kMiB);
    const auto gib = static_cast<std::int64_t>(kGiB);
    if (size <= mib)
        return -1;
    if (size <= 100 * mib)
        return mib;
    // For a 16 GiB volume, size / 10 is over 1 GiB and size / 100 is not, so d = 300; 17179869184
    // / 300 is about 54.6 MiB, rounded down to 54 MiB.
    std::int64_t d = 400;
    if (size <= gib)
        d = 100;
    else if (size / 10 <= gib)
        d = 200;
    else if (size / 100 <= gib)
        d = 300;
    // Rounding down to whole MiB keeps every offset a multiple of 1 MiB.
    return ((size / d) / mib) * mib;
}

std::vector<std::int64_t> PlanOffsets(std::uint64_t total, std::int64_t spacing) {
    std::vector<std::int64_t> offsets;
    if (spacing <= 0 || total < static_cast<std::uint64_t>(spacing))
        return offsets;
    const auto s = static_cast<std::uint64_t>(spacing);
    offsets.reserve(total / s);
    // k starts at 1, so offset 0 is never sampled; total 10 MiB with spacing 1 MiB gives 1 .. 10
    // MiB, the last equal to total.
    for (std::uint64_t k = 1; k * s <= total; ++k)
        offsets.push_back(static_cast<std::int64_t>(k * s));
    return offsets;
}

std::uint64_t MeasureCapacity(std::vector<SampleBlock>& samples, std::int64_t spacing,
                              std::uint64_t nominalBytes) {
    std::sort(samples.begin(), samples.end(),
              [](const SampleBlock& a, const SampleBlock& b) { return a.offset < b.offset; });
    std::uint64_t count = 0;
    // Counting stops at the first unverified sample: verified, verified, lost, verified gives 2 x
    // spacing.
    while (count < samples.size() && samples[count].verified)
        ++count;
    std::uint64_t measured = static_cast<std::uint64_t>(spacing) * count;
    if (measured > nominalBytes)
        measured = nominalBytes;
    return measured;
}

int IsShrunk(std::uint64_t nominalBytes, std::uint64_t measuredBytes) {
    return kShrunkFactor * static_cast<double>(nominalBytes) > static_cast<double>(measuredBytes)
               ? 1
               : 0;
}

}  // namespace kov
