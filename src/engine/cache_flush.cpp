/*
 * Works out the numbers of the rewrite that outlasts a drive's cache. WindowAround places each
 * write in an aligned window. FlushWindows hands out the rewrite windows in bit-reversed slot
 * order, skipping slot 0 and every window that overlaps a sample's window. FlushSteps gives the
 * doubling amounts after which samples are read again, FillFlushBlock makes reproducible content
 * from a SplitMix64 stream, and EstimateCacheBytes turns the losses into a size.
 */
#include "engine/cache_flush.h"

#include <algorithm>
#include <cstring>

namespace kov {

namespace {

// The low bits of v are returned in reverse order: v = 1 with bits = 3 gives 4 (binary 001 becomes
// 100).
std::uint64_t ReverseBits(std::uint64_t v, unsigned bits) {
    std::uint64_t r = 0;
    for (unsigned i = 0; i < bits; ++i) {
        r = (r << 1) | (v & 1);
        v >>= 1;
    }
    return r;
}

// One SplitMix64 step: it advances the state and returns a mixed 64-bit value.
std::uint64_t SplitMix(std::uint64_t* state) {
    std::uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

ByteRange WindowAround(std::uint64_t offset, std::uint64_t blockSize, std::uint64_t deviceSize) {
    // On a device smaller than one window, the window is the whole device: start becomes
    // deviceSize - length = 0. For example, a 4 KiB block at 996 KiB on a 1000 KiB device first
    // gets start 960 KiB, whose end of 1024 KiB passes the device, so start becomes 936 KiB.
    const std::uint64_t length = std::min(kFlushWindow, deviceSize);
    std::uint64_t start = offset / kFlushWindow * kFlushWindow;
    // A block that straddles a window boundary (only the device's last block can) or a window
    // that reaches past the device: the window ends where the device ends.
    if (start + length < offset + blockSize || start + length > deviceSize)
        start = deviceSize - length;
    return {start, start + length};
}

FlushWindows::FlushWindows(std::uint64_t deviceSize, std::vector<ByteRange> samples)
    : m_slots(deviceSize / kFlushWindow), m_samples(std::move(samples)) {
    // m_bits becomes the smallest width with 2^m_bits ≥ m_slots; 5 whole windows need 3 bits. A
    // partial window at the device's end is not a slot.
    while (m_bits < 64 && (std::uint64_t{1} << m_bits) < m_slots)
        ++m_bits;
    // Excluded's binary search needs the samples sorted.
    std::sort(m_samples.begin(), m_samples.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
}

bool FlushWindows::Excluded(std::uint64_t slot) const {
    if (slot == 0)
        return true;  // the first 64 KiB tell the volume apart: never touched
    // A slot is excluded when any sample window overlaps [start, end).
    const std::uint64_t start = slot * kFlushWindow, end = start + kFlushWindow;
    // The first sample window that ends after this one starts.
    auto it = std::upper_bound(m_samples.begin(), m_samples.end(), start,
                               [](std::uint64_t at, const ByteRange& r) { return at < r.end; });
    // Windows are sorted by start and all of one length, so by end too.
    return it != m_samples.end() && it->start < end;
}

std::optional<std::uint64_t> FlushWindows::Next() {
    // With 5 slots and 3 bits, the counter runs 0 to 7 and gives slots 0,4,2,6,1,5,3,7; 6 and 7
    // are out of range and 0 is excluded, so the order is 4,2,1,3. Once the counter is spent,
    // every call returns nullopt.
    const std::uint64_t space = m_bits >= 64 ? UINT64_MAX : (std::uint64_t{1} << m_bits);
    while (m_counter < space) {
        const std::uint64_t slot = ReverseBits(m_counter++, m_bits);
        if (slot < m_slots && !Excluded(slot))
            return slot * kFlushWindow;
    }
    return std::nullopt;
}

std::vector<std::uint64_t> FlushSteps(std::uint64_t limit) {
    std::vector<std::uint64_t> steps;
    // A limit of 5 MiB gives 1, 2, 4, 5 MiB, and a limit of 4 MiB gives 1, 2, 4 MiB; a limit under
    // 1 MiB gives only the limit.
    for (std::uint64_t s = kFirstFlushStep; s < limit; s *= 2)
        steps.push_back(s);
    if (limit)
        steps.push_back(limit);
    return steps;
}

std::optional<std::uint8_t> ConstantByte(const std::uint8_t* data, std::size_t length) {
    if (length == 0)
        return std::nullopt;
    const std::uint8_t first = data[0];
    for (std::size_t i = 1; i < length; ++i)
        if (data[i] != first)
            return std::nullopt;
    return first;
}

void FillFlushBlock(std::uint64_t key, std::uint64_t offset, std::uint8_t* block,
                    std::size_t length) {
    // The seed depends only on key and offset, so the same pair always produces the same bytes
    // again.
    std::uint64_t state = key ^ (offset * 0xD1B54A32D192ED03ull);
    for (std::size_t i = 0; i < length; i += 8) {
        const std::uint64_t v = SplitMix(&state);
        // The last chunk copies only what remains when length is not a multiple of 8; values are
        // stored in host byte order.
        std::memcpy(block + i, &v, std::min<std::size_t>(8, length - i));
    }
    // Never constant, however the draw falls.
    if (length > 1 && ConstantByte(block, length))
        block[0] ^= 0x5A;
}

std::uint64_t EstimateCacheBytes(std::uint64_t before, std::uint64_t after, double missing,
                                 std::uint64_t samples, std::uint64_t survivors) {
    missing = std::clamp(missing, 0.0, 1.0);
    if (before == 0 && survivors)
        return survivors + static_cast<std::uint64_t>(static_cast<double>(after) * missing);
    // The loss happened somewhere between before and after, so half the gap is counted. For
    // example, before 64 MiB, after 128 MiB, missing 0.5 and samples 1 MiB give (64 + 32) × 0.5 +
    // 1 = 49 MiB.
    const double rewritten = static_cast<double>(before) + static_cast<double>(after - before) / 2;
    return static_cast<std::uint64_t>(rewritten * missing) + samples;
}

}  // namespace kov
