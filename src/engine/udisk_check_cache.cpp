// The part of the check that outlasts a counterfeit's cache (cache_flush.h says how): the
// windows spread over the volume, written in batches that are journaled first where they get
// new content, the samples read again after each doubling, and the windows put back.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>

#include "base/aligned_buffer.h"
#include "engine/cache_flush.h"
#include "engine/crc32.h"
#include "engine/journal.h"
#include "engine/random.h"
#include "engine/restore_retry.h"
#include "engine/udisk_check.h"
#include "engine/volume_device.h"

namespace kov {

std::uint32_t CUDiskCheck::PlannedRewrites(std::uint64_t deviceSize) const {
    if (m_cacheLimit == 0)
        return 0;
    const std::uint64_t windows =
        std::min(m_cacheLimit / kFlushWindow + (m_cacheLimit % kFlushWindow != 0),
                 deviceSize / kFlushWindow);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(windows, UINT32_MAX / 2));
}

void CUDiskCheck::OutlastCache(CUDiskDevice& device, std::uint8_t* batch) {
    const std::uint64_t size = device.Size();
    FlushWindows windows(size, m_windows);
    // Never more than the journal has room for, whatever the limit.
    const std::uint64_t reach =
        std::min(m_cacheLimit, static_cast<std::uint64_t>(PlannedRewrites(size)) * kFlushWindow);
    const std::vector<std::uint64_t> steps = FlushSteps(reach);
    if (steps.empty())
        return;
    m_cacheTarget = steps.back();
    // Most of the stage goes to the rewriting; the verify pass after it has the rest.
    m_verifyFrom = 95;

    std::vector<char> kept;
    if (!ReadBackSamples(device, &kept))
        return;
    // A sample that reads back as neither its own block nor another's is lost already. A cache
    // gives up the oldest writes first, so every sample written to missing memory before it is
    // lost too, and the samples that still read back before it lie in real memory: the verdict
    // stands without rewriting anything. Samples that read as another's block say only that
    // the drive repeats its addresses; a cache may still hide the missing part of them.
    if (std::find(kept.begin(), kept.end(), kSampleLost) != kept.end())
        return;
    // Every sample goes out again, now in the request the rewrite uses, so that a cache that
    // keeps writes by their size cannot keep the samples and let the rewrite pass.
    if (!RewriteSampleWindows(device, batch))
        return;

    // The new content of constant blocks comes from this run's own key.
    std::uint64_t key = 0;
    if (!FillRandom(reinterpret_cast<std::uint8_t*>(&key), sizeof key)) {
        m_result = CHECK_IO_ERROR;
        return;
    }
    AlignedBuffer constant(4096, m_blockSize);
    struct Pending {
        std::uint64_t offset;
        std::optional<std::uint8_t> was;  // set: the first block gets new content
    };
    std::vector<Pending> pending;
    pending.reserve(kJournalBatch);

    using Clock = std::chrono::steady_clock;
    Clock::duration readTime{}, writeTime{};
    std::uint64_t flushed = 0, before = 0;
    bool exhausted = false;
    for (std::size_t step = 0; step < steps.size() && !exhausted; ++step) {
        while (flushed < steps[step]) {
            // A batch: read the windows and journal the ones that get new content, then write
            // them all.
            pending.clear();
            bool journaled = false;
            const Clock::time_point t0 = Clock::now();
            while (pending.size() < kJournalBatch &&
                   flushed + pending.size() * kFlushWindow < steps[step]) {
                WaitWhilePaused();
                if (m_stop.load()) {
                    m_result = CHECK_CANCELLED;
                    return;
                }
                const std::optional<std::uint64_t> at = windows.Next();
                if (!at) {
                    exhausted = true;  // the whole volume has been rewritten
                    break;
                }
                std::uint8_t* window = batch + pending.size() * kFlushWindow;
                ++m_requests;
                if (!device.ReadAt(*at, window, kFlushWindow)) {
                    m_result = CHECK_IO_ERROR;
                    return;
                }
                Pending p{*at, ConstantByte(window, m_blockSize)};
                if (p.was) {
                    std::memset(constant.get(), *p.was, m_blockSize);
                    FillFlushBlock(key, *at, window, m_blockSize);
                    if (m_journal && !m_journal->Append(*at, *at, kRewritePattern,
                                                        CalcCrc32(window, m_blockSize),
                                                        constant.get(), window)) {
                        m_result = CHECK_IO_ERROR;
                        m_deviceError = std::string(kJournalUnwritable) + " " + m_journal->Path();
                        return;
                    }
                    journaled = true;
                }
                pending.push_back(p);
            }
            if (journaled && m_journal && !m_journal->Commit()) {
                m_result = CHECK_IO_ERROR;
                m_deviceError = std::string(kJournalUnwritable) + " " + m_journal->Path();
                return;
            }
            const Clock::time_point t1 = Clock::now();
            for (std::size_t k = 0; k < pending.size(); ++k) {
                if (pending[k].was)
                    m_rewrites.push_back({pending[k].offset, *pending[k].was, false});
                ++m_requests;
                if (!device.WriteAt(pending[k].offset, batch + k * kFlushWindow, kFlushWindow)) {
                    m_result = CHECK_IO_ERROR;
                    return;
                }
                m_bytesWritten += kFlushWindow;
                flushed += kFlushWindow;
                m_cacheFlushed = flushed;
                PostStageProgress(3, static_cast<int>(std::min<std::uint64_t>(
                                         flushed * m_verifyFrom / steps.back(), m_verifyFrom)));
            }
            const Clock::time_point t2 = Clock::now();
            readTime += t1 - t0;
            writeTime += t2 - t1;
            if (readTime.count() > 0)
                m_readRate =
                    static_cast<double>(flushed) / std::chrono::duration<double>(readTime).count();
            if (writeTime.count() > 0)
                m_writeRate =
                    static_cast<double>(flushed) / std::chrono::duration<double>(writeTime).count();
            if (exhausted)
                break;
        }
        // Read the samples again: from the first one the cache gave up on, the drive has lost
        // what it held.
        std::vector<char> now;
        if (!ReadBackSamples(device, &now))
            return;
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (kept[i] == kSampleKept && now[i] != kSampleKept) {
                m_lostBefore = before;
                m_lostAfter = flushed;
                m_lostSurvivors = static_cast<std::size_t>(std::count(
                    now.begin() + static_cast<std::ptrdiff_t>(i), now.end(), kSampleKept));
                return;
            }
        }
        before = flushed;
    }
}

bool CUDiskCheck::RewriteSampleWindows(CUDiskDevice& device, std::uint8_t* batch) {
    // In plan order, as they were first written, so that samples sharing a cell end as they
    // did. Around each block the window's bytes go back as they are read; the block itself is
    // its scrambled form again (journaled already), made from the saved original.
    const std::size_t n = m_samples.size();
    for (std::size_t first = 0; first < n; first += kJournalBatch) {
        const std::size_t end = std::min(n, first + kJournalBatch);
        for (std::size_t i = first; i < end; ++i) {
            WaitWhilePaused();
            if (m_stop.load()) {
                m_result = CHECK_CANCELLED;
                return false;
            }
            const ByteRange w = m_windows[i];
            std::uint8_t* window = batch + (i - first) * kFlushWindow;
            ++m_requests;
            if (!device.ReadAt(w.start, window, static_cast<std::size_t>(w.Length()))) {
                m_result = CHECK_IO_ERROR;
                return false;
            }
            std::uint8_t* block = window + (m_ioOffsets[i] - w.start);
            std::memcpy(block, m_originals.get() + i * m_blockSize, m_blockSize);
            ScrambleBlock(block, m_samples[i].pattern,
                          static_cast<std::uint8_t>(m_samples[i].offset & 0xFF));
        }
        for (std::size_t i = first; i < end; ++i) {
            if (!m_samples[i].written)
                continue;
            const ByteRange w = m_windows[i];
            ++m_requests;
            if (!device.WriteAt(w.start, batch + (i - first) * kFlushWindow,
                                static_cast<std::size_t>(w.Length()))) {
                m_result = CHECK_IO_ERROR;
                return false;
            }
            m_bytesWritten += w.Length();
        }
    }
    return true;
}

void CUDiskCheck::RestoreRewrites(CUDiskDevice& device, bool postProgress, RestoreRetry& retry) {
    if (m_rewrites.empty())
        return;
    const std::size_t total = m_samples.size() + m_rewrites.size();
    AlignedBuffer block(4096, m_blockSize);
    std::size_t k = 0;
    for (auto it = m_rewrites.rbegin(); it != m_rewrites.rend(); ++it, ++k) {
        if (it->restored)
            continue;
        if (postProgress)
            PostStageProgress(4, static_cast<int>((100 * k) / total));
        std::memset(block.get(), it->was, m_blockSize);
        it->restored = retry.Put([&] {
            ++m_requests;
            return device.WriteAt(it->offset, block.get(), m_blockSize);
        });
        if (it->restored)
            m_bytesWritten += m_blockSize;
        else
            ++m_unrestored;
    }
}

}  // namespace kov
