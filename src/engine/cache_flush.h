// Outlasting a counterfeit's cache. Many counterfeit controllers keep the latest blocks
// written to their missing memory and serve reads of those addresses from that cache, so a
// sample read back soon after it was written looks kept although the drive has nowhere to
// keep it. Before the samples are believed, the check writes at least as many bytes as the
// largest cache it means to defeat, and the drive must not be able to tell those writes from
// the samples it is hiding:
//
// - size: every sample is written as one request of kFlushWindow bytes (its block and the
//   bytes around it as they were), and so is every rewrite; a cache that keeps writes by their
//   size keeps both or neither;
// - content: a window is written back as it was where its first block already looks like
//   data; where that block is constant (a fresh drive reads zeros almost everywhere) it gets
//   new content, unique to the run and the address, which is journaled and put back like a
//   sample, so a cache that ignores constant writes cannot ignore the rewrite;
// - address: the windows are spread over the whole volume in an order that halves the gaps
//   left at every doubling, so the rewrite reaches missing memory wherever the drive has it
//   (above the real memory, below it, or between).
//
// Numbers and bytes only here: where the windows lie, in which order, what the new content is,
// when the samples are read again, and what the losses say about the size of the cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/sample_plan.h"

namespace kov {

// Caches up to this size are outlasted unless the caller says otherwise: f3probe's reach, four
// times the largest cache reported of a real counterfeit (about 256 MB on a 128 GB stick).
constexpr std::uint64_t kDefaultCacheLimit = kGiB;
// Bytes per write request of the samples and of the rewrite. Under the 120 KiB that Linux's
// usb-storage sends per command, so the drive sees every request as it was sent. On a USB 2.0
// stick (about 1.5 ms per write command, 10-12 MB/s) 1 GiB of 64 KiB requests costs 25 s of
// command time beside 95 s of transfer; 4 KiB requests would cost 400 s, and larger requests
// would make every sample read and write that much more.
constexpr std::uint64_t kFlushWindow = 64 * 1024;
// The first amount after which the samples are read again; each later one doubles it.
constexpr std::uint64_t kFirstFlushStep = kMiB;

struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive
    std::uint64_t Length() const { return end - start; }
    bool Empty() const { return end <= start; }
};

// The request that writes a block of blockSize bytes at offset on a device of deviceSize
// bytes: the kFlushWindow-aligned window around it, moved down to end at the device's end
// where it would reach past it, and no larger than the device.
ByteRange WindowAround(std::uint64_t offset, std::uint64_t blockSize, std::uint64_t deviceSize);

// The windows of the rewrite, in order: every kFlushWindow-aligned window of the device that
// lies wholly inside it, holds no sample's window and is not in the first 64 KiB (what tells
// the volume apart), visited so that the first 2^k windows are spread evenly over the device
// for every k (bit-reversed slot numbers), and no two visited one after the other are
// neighbours.
class FlushWindows {
public:
    // samples: the sample windows (WindowAround), any order.
    FlushWindows(std::uint64_t deviceSize, std::vector<ByteRange> samples);
    // The next window's offset; nullopt once every window has been visited.
    std::optional<std::uint64_t> Next();

private:
    bool Excluded(std::uint64_t slot) const;

    std::uint64_t m_slots = 0;  // windows of the device
    unsigned m_bits = 0;        // bits of a slot number
    std::uint64_t m_counter = 0;
    std::vector<ByteRange> m_samples;  // sorted by start
};

// Amounts rewritten after which the samples are read again: kFirstFlushStep, doubling, and the
// limit itself last. Empty for a limit of 0.
std::vector<std::uint64_t> FlushSteps(std::uint64_t limit);

// The byte every byte of data equals, or nullopt when data is not constant.
std::optional<std::uint8_t> ConstantByte(const std::uint8_t* data, std::size_t length);

// The content a rewrite puts into a constant block at offset: drawn from the run's key and the
// offset, so unique to both, never constant, and made again from the two alone.
void FillFlushBlock(std::uint64_t key, std::uint64_t offset, std::uint8_t* block,
                    std::size_t length);

// Rough size of a cache that lost samples. The samples read back after `before` bytes had been
// rewritten and were lost after `after`; the rewrite was spread over the whole volume, of which
// the share `missing` (0..1) has no cells, so only that share of it went to the cache, beside
// the sample writes it held (`samples` bytes: the windows of the samples beyond the real
// memory). When the first step already lost samples, the `survivors` bytes of sample windows
// that still read back, with what was rewritten after them, are what the cache holds.
std::uint64_t EstimateCacheBytes(std::uint64_t before, std::uint64_t after, double missing,
                                 std::uint64_t samples, std::uint64_t survivors);

}  // namespace kov
