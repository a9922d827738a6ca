// The capacity check: a worker that samples blocks spread over a locked volume, changes
// each one reversibly, reads them back, puts every original block back, and measures up
// to which byte the drive really keeps what is written to it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/aligned_buffer.h"
#include "engine/cache_flush.h"
#include "engine/check_codes.h"
#include "engine/check_observer.h"
#include "engine/check_target.h"
#include "engine/sample_plan.h"
#include "engine/thread.h"

namespace kov {

class CUDiskDevice;
class JournalWriter;
class RestoreRetry;

// 1 while a run may have changed blocks on a volume: cancelling then needs a confirmation.
extern std::atomic<int> g_checkInProgress;

// What a finished run found, in one value: the outcome, the verdict and what was measured on the
// way. Read after OnCheckDone.
struct CheckReport {
    int result = CHECK_OK;
    bool shrunk = false;
    std::string devicePath;
    std::uint64_t nominalBytes = 0;
    std::uint64_t realBytes = 0;  // 0 unless the run completed
    std::int64_t spacing = 0;
    std::uint64_t sampleCount = 0;
    std::uint64_t wrapModule = 0;
    std::uint64_t requests = 0;
    std::uint64_t bytesWritten = 0;
    std::uint64_t unrestored = 0;
    std::string deviceError;
    std::uint64_t cacheLimit = 0;    // the largest cache the run meant to outlast
    std::uint64_t cacheTarget = 0;   // bytes it meant to rewrite (0: it did not look)
    std::uint64_t cacheFlushed = 0;  // bytes it rewrote
    std::uint64_t cacheBytes = 0;    // rough size of a cache that hid lost samples; 0 none
    double readRate = 0;             // bytes per second; 0 unmeasured
    double writeRate = 0;
};

// Stage marks of the progress bar: lock, planning, write pass, verify pass, end.
inline constexpr int kStageMarks[] = {4, 15, 50, 90, 100};

class CUDiskCheck : public CThread {
public:
    CUDiskCheck();
    // Stops a run that is still going and waits for it: blocks are restored before the
    // object goes.
    ~CUDiskCheck() override;

    // Copies what the run needs from the target and starts the worker when the geometry is
    // usable. False (nothing started) when there is no usable geometry.
    bool Configure(const CheckTarget& target);
    // Configure, and when the target has no usable geometry, a run that only reports
    // CHECK_NO_GEOMETRY: every start ends with one OnCheckDone, whatever the target.
    void Begin(const CheckTarget& target);
    bool Start() override;
    void Stop(bool wait, std::uint32_t timeoutMs) override;
    void Run() override;

    bool HasGeometry() const;
    // The run's results as one value; valid after OnCheckDone until the next Configure.
    CheckReport Report() const;
    static std::int64_t ComputeSpacing(std::uint32_t totalClusters, std::uint32_t bytesPerSector,
                                       std::uint32_t sectorsPerCluster);
    // Applies the pattern and tweak in place; applying it twice gives the block back.
    void ScrambleBlock(std::uint8_t* block, int pattern, std::uint8_t tweak) const;

    // Inputs, copied by Configure.
    std::uint32_t m_patternSize = 0;
    std::uint32_t m_patternCount = 0;
    std::int64_t m_spacing = 0;
    std::uint32_t m_blockSize = 0;
    std::uint64_t m_nominalBytes = 0;
    char m_driveLetter = 0;
    std::string m_devicePath;
    std::string
        m_journalDir;  // where the run's recovery journal goes; empty: the user's state folder
    // Benchmarks measure what the journal costs by turning it off; the program never does.
    bool m_journalEnabled = true;
    std::uint32_t m_totalClusters = 0;
    std::uint32_t m_bytesPerSector = 0;
    std::uint32_t m_sectorsPerCluster = 0;
    // Largest drive cache the check outlasts before it believes a read-back (0: none). Kept
    // across runs; a volume smaller than this is rewritten whole.
    std::uint64_t m_cacheLimit = kDefaultCacheLimit;

    // Requests from the owner: polled by the worker.
    std::atomic<int> m_stop{1};
    std::atomic<int> m_pause{0};
    // Hears of the run's progress and end, on the worker thread; none: the run is silent.
    // Set before a start, and kept alive until the run has ended.
    CheckObserver* m_observer = nullptr;

    // Results, valid after OnCheckDone until the next Configure.
    int m_result = CHECK_OK;
    int m_shrunk = 0;
    std::uint64_t m_realBytes = 0;
    std::uint64_t m_wrapModule = 0;  // address distance at which the drive repeats itself; 0 none
    std::size_t m_sampleCount = 0;   // samples planned
    std::size_t m_unrestored = 0;    // samples whose original could not be written back
    std::atomic<std::uint64_t> m_requests{0};  // read and write requests sent to the volume
    std::uint64_t m_bytesWritten = 0;
    std::string m_deviceError;       // why the open or the lock failed, when known
    std::uint64_t m_cacheBytes = 0;  // rough size of a drive cache that hid lost samples; 0 none
    // Sequential speeds measured while outlasting the cache, in bytes per second; 0 unmeasured.
    double m_readRate = 0;
    double m_writeRate = 0;
    // Bytes rewritten so far to outlast the cache, and how many the run means to rewrite.
    std::atomic<std::uint64_t> m_cacheFlushed{0};
    std::atomic<std::uint64_t> m_cacheTarget{0};

    std::vector<int> m_stageMarks;

protected:
    void CheckVolume();
    bool BuildPlan(std::uint64_t total);
    void TestSamples(CUDiskDevice& device);
    void RestorePass(CUDiskDevice& device, bool postProgress);
    void WaitWhilePaused();
    void PostStage(int stage);
    void PostStageProgress(int stage, int percent);

private:
    void PostProgress(int value);
    bool ReadSample(CUDiskDevice& device, std::size_t index, std::uint8_t* block);
    std::uint64_t ProbeWrap(CUDiskDevice& device, std::uint64_t firstOffset,
                            const std::uint8_t* written);
    void ReleaseBuffers();
    void WritePass(CUDiskDevice& device, std::uint8_t* batch);
    // Writes windows spread over the volume until a cache of m_cacheLimit bytes can hold no
    // sample, reading the samples again after each doubling and stopping once some are lost.
    void OutlastCache(CUDiskDevice& device, std::uint8_t* batch);
    // Writes every sample's block again inside its window (the request size of the rewrite).
    bool RewriteSampleWindows(CUDiskDevice& device, std::uint8_t* batch);
    // How many windows outlasting the cache may write with new content, for the journal.
    std::uint32_t PlannedRewrites(std::uint64_t deviceSize) const;
    // Puts back the first block of every rewritten window, newest first.
    void RestoreRewrites(CUDiskDevice& device, bool postProgress, RestoreRetry& retry);
    // Reads every sample once: in *state whether it reads back as written, as another
    // sample's block, or as neither. False when the run ends (a stop or a failed read).
    enum : char { kSampleLost = 0, kSampleKept = 1, kSampleAliased = 2 };
    bool ReadBackSamples(CUDiskDevice& device, std::vector<char>* state);
    void VerifyPass(CUDiskDevice& device, std::uint8_t* block);

    // Samples read and journaled together before their blocks are written: one journal commit
    // (two flushes) serves them all. The rewrite that outlasts a cache writes its windows in
    // batches of the same count.
    static constexpr std::size_t kJournalBatch = 32;

    AlignedBuffer m_patterns;
    AlignedBuffer m_originals;  // one saved block per sample
    std::vector<SampleBlock> m_samples;
    std::vector<std::uint64_t> m_ioOffsets;  // where each sample's block is read and written
    std::vector<char> m_attempted;           // a write of the sample's block was sent
    std::vector<ByteRange> m_windows;        // the request that writes each sample's block
    // A window that outlasting the cache wrote with new content: where, and the byte its first
    // block held throughout before.
    struct Rewrite {
        std::uint64_t offset = 0;
        std::uint8_t was = 0;
        bool restored = false;
    };
    std::vector<Rewrite> m_rewrites;  // in the order they were written
    // When outlasting the cache lost samples: the bytes rewritten before and after the step.
    std::uint64_t m_lostBefore = 0, m_lostAfter = 0;
    std::size_t m_lostSurvivors = 0;  // samples after the first lost one still read back then
    std::unique_ptr<JournalWriter> m_journal;
    int m_verifyFrom = 0;  // where, in percent of its stage, the verify pass starts
};

}  // namespace kov
