// Outlasting a counterfeit's cache. Many counterfeit controllers keep the latest blocks
// written beyond their real memory and serve reads of those addresses from that cache, so a
// sample read back soon after it was written looks kept although the drive has nowhere to
// keep it. Before the samples are believed, the check rewrites at least as many bytes as the
// largest cache it means to defeat, at the top of the volume (beyond a counterfeit's real
// memory), each chunk with the bytes just read from it: any write fills a cache, and a write
// of what is already there changes nothing on any drive, so nothing needs putting back.
//
// Numbers only here: where the next chunk lies, when the samples are read again, and what
// the losses say about the size of the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/sample_plan.h"

namespace kov {

// Caches up to this size are outlasted unless the caller says otherwise: what is reported of
// real drives (1 to 64 MiB) with room to spare, at a cost a USB 2.0 stick pays in about half a
// minute.
constexpr std::uint64_t kDefaultCacheLimit = 256 * kMiB;
// Bytes read and written back per request: the check's memory stays this small whatever the
// limit.
constexpr std::uint64_t kFlushChunk = kMiB;
// The first amount after which the samples are read again; each later one doubles it.
constexpr std::uint64_t kFirstFlushStep = kMiB;

struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive
    std::uint64_t Length() const { return end - start; }
    bool Empty() const { return end <= start; }
};

// The next range to rewrite, just below `cursor` (aligned to `align`): at most `maxLength`
// bytes, never into a sample's block (`blocks`: sorted offsets of blocks of `blockSize`
// bytes). A range that touched a sample would write that sample's block again and keep it in
// the very cache being flushed. Empty when nothing is left below the cursor.
ByteRange NextFlushRange(std::uint64_t cursor, const std::vector<std::uint64_t>& blocks,
                         std::uint64_t blockSize, std::uint64_t maxLength, std::uint64_t align);

// Amounts rewritten after which the samples are read again: kFirstFlushStep, doubling, and the
// limit itself last. Empty for a limit of 0.
std::vector<std::uint64_t> FlushSteps(std::uint64_t limit);

// Rough size of a cache that lost samples. Before the step that lost them `before` bytes had
// been rewritten and `cachedSamples` samples were served from the cache; after it, `after`
// bytes and `survivors` of them still were. A cache that keeps the newest writes first lost
// the oldest samples: with survivors left it holds `after` plus the survivors; with none, it
// lies between `before` plus every cached sample and `after`.
std::uint64_t EstimateCacheBytes(std::uint64_t before, std::uint64_t after,
                                 std::size_t cachedSamples, std::size_t survivors,
                                 std::uint32_t blockSize);

}  // namespace kov
