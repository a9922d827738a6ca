#include "engine/udisk_check.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <unordered_set>

#include "base/aligned_buffer.h"
#include "engine/alias_analysis.h"
#include "engine/cache_flush.h"
#include "engine/crc32.h"
#include "engine/journal_recovery.h"
#include "engine/random.h"
#include "engine/restore_retry.h"
#include "engine/scramble.h"
#include "engine/volume_device.h"
#include "engine/volume_kinds.h"

namespace kov {

std::atomic<int> g_checkInProgress{0};

namespace {

constexpr std::uint32_t kBlockSize = 4096;
constexpr std::uint32_t kPatternSize = 4096;
constexpr std::uint32_t kPatternCount = 100;
constexpr auto kPausePoll = std::chrono::milliseconds(100);

}  // namespace

CUDiskCheck::CUDiskCheck() : m_stageMarks(std::begin(kStageMarks), std::end(kStageMarks)) {}

CUDiskCheck::~CUDiskCheck() {
    // This class's own stop: a class derived from it is gone already.
    CUDiskCheck::Stop(false, 0);
    Join(UINT32_MAX);
}

std::int64_t CUDiskCheck::ComputeSpacing(std::uint32_t totalClusters, std::uint32_t bytesPerSector,
                                         std::uint32_t sectorsPerCluster) {
    return kov::ComputeSpacing(totalClusters, bytesPerSector, sectorsPerCluster);
}

bool CUDiskCheck::HasGeometry() const {
    return m_driveLetter != 0 && m_totalClusters != 0 && m_bytesPerSector != 0 &&
           m_sectorsPerCluster != 0;
}

bool CUDiskCheck::Configure(const CheckTarget& target) {
    m_driveLetter = target.letter;
    m_devicePath = target.devicePath;
    m_nominalBytes = target.nominalBytes;
    m_totalClusters = target.totalClusters;
    m_bytesPerSector = target.bytesPerSector;
    m_sectorsPerCluster = target.sectorsPerCluster;
    m_realBytes = 0;
    m_shrunk = 0;
    m_result = CHECK_OK;
    m_wrapModule = 0;
    m_sampleCount = 0;
    m_unrestored = 0;
    m_requests = 0;
    m_bytesWritten = 0;
    m_deviceError.clear();
    m_cacheBytes = 0;
    m_readRate = m_writeRate = 0;
    m_cacheFlushed = 0;
    m_cacheTarget = 0;
    m_lostBefore = m_lostAfter = 0;
    m_lostSurvivors = 0;
    if (m_journalDir.empty())
        m_journalDir = JournalDirectory();
    m_patternSize = kPatternSize;
    m_blockSize = kBlockSize;
    m_patternCount = kPatternCount;
    m_spacing = ComputeSpacing(m_totalClusters, m_bytesPerSector, m_sectorsPerCluster);
    if (m_spacing == 0)
        return false;
    if (m_spacing == -1)
        m_result = CHECK_TOO_SMALL;
    BuildCrcTable();
    if (HasGeometry())
        Start();
    return HasGeometry();
}

CheckReport CUDiskCheck::Report() const {
    CheckReport r;
    r.result = m_result;
    r.shrunk = m_result == CHECK_OK && m_shrunk != 0;
    r.devicePath = m_devicePath;
    r.nominalBytes = m_nominalBytes;
    r.realBytes = m_result == CHECK_OK ? m_realBytes : 0;
    r.spacing = m_spacing;
    r.sampleCount = m_sampleCount;
    r.wrapModule = m_wrapModule;
    r.requests = m_requests.load();
    r.bytesWritten = m_bytesWritten;
    r.unrestored = m_unrestored;
    r.deviceError = m_deviceError;
    r.cacheLimit = m_cacheLimit;
    r.cacheTarget = m_cacheTarget.load();
    r.cacheFlushed = m_cacheFlushed.load();
    r.cacheBytes = m_cacheBytes;
    r.readRate = m_readRate;
    r.writeRate = m_writeRate;
    return r;
}

void CUDiskCheck::Begin(const CheckTarget& target) {
    if (!Configure(target)) {
        m_result = CHECK_NO_GEOMETRY;
        Start();
    }
}

bool CUDiskCheck::Start() {
    // The previous run has posted its done message and is leaving its thread: reap it so
    // that a check started straight from that message is not refused.
    if (IsRunning() && m_stop.load() == 1)
        Join(5000);
    m_pause = 0;
    m_stop = 0;
    if (!CThread::Start()) {
        m_stop = 1;
        return false;
    }
    return true;
}

void CUDiskCheck::Stop(bool wait, std::uint32_t timeoutMs) {
    int expected = 0;
    if (!m_stop.compare_exchange_strong(expected, 1))
        return;
    if (wait && !IsWorkerThread())
        Join(timeoutMs);
}

void CUDiskCheck::Run() {
    SeedRandom(ClockSeconds());
    if (IsWriteProtected(m_devicePath)) {
        m_result = CHECK_WRITE_PROTECTED;
    } else if (m_result != CHECK_NO_GEOMETRY && m_result != CHECK_TOO_SMALL) {
        CheckVolume();
        m_shrunk = IsShrunk(m_nominalBytes, m_realBytes);
    }
    // Idle again before the owner hears of it, so that it may start the next run at once.
    m_stop = 1;
    g_checkInProgress = 0;
    if (m_observer)
        m_observer->OnCheckDone();
}

void CUDiskCheck::PostProgress(int value) {
    if (m_observer)
        m_observer->OnCheckProgress(value);
}

void CUDiskCheck::PostStage(int stage) {
    if (stage >= 0 && stage < static_cast<int>(m_stageMarks.size()))
        PostProgress(m_stageMarks[static_cast<std::size_t>(stage)]);
}

void CUDiskCheck::PostStageProgress(int stage, int percent) {
    if (stage < 0 || stage >= static_cast<int>(m_stageMarks.size()))
        return;
    const int hi = m_stageMarks[static_cast<std::size_t>(stage)];
    const int lo = stage > 0 ? m_stageMarks[static_cast<std::size_t>(stage) - 1] : 0;
    PostProgress(lo + ((hi - lo) * percent) / 100);
}

void CUDiskCheck::WaitWhilePaused() {
    while (m_pause.load() != 0 && m_stop.load() == 0)
        std::this_thread::sleep_for(kPausePoll);
}

void CUDiskCheck::ScrambleBlock(std::uint8_t* block, int pattern, std::uint8_t tweak) const {
    ScrambleWithPattern(block, m_patterns.get() + static_cast<std::size_t>(pattern) * m_patternSize,
                        m_blockSize, tweak);
}

void CUDiskCheck::ReleaseBuffers() {
    m_attempted.clear();
    m_patterns = AlignedBuffer();
    m_originals = AlignedBuffer();
    m_samples.clear();
    m_ioOffsets.clear();
    m_windows.clear();
    m_rewrites.clear();
}

void CUDiskCheck::CheckVolume() {
    CUDiskDevice device;
    if (!device.Open(m_devicePath)) {
        m_result = device.OpenDenied() ? CHECK_NO_ACCESS : CHECK_OPEN_FAILED;
        m_deviceError = device.LastError();
        return;
    }
    if (!device.Lock()) {
        m_result = device.LastLockFailure() == LockFailure::NotAuthorized ? CHECK_NOT_AUTHORIZED
                                                                          : CHECK_LOCK_FAILED;
        m_deviceError = device.LastError();
        device.Close();
        return;
    }
    if (m_stop.load()) {
        m_result = CHECK_CANCELLED;
        device.Close();
        return;
    }
    PostStage(0);
    const std::uint64_t total =
        static_cast<std::uint64_t>(m_totalClusters) * m_bytesPerSector * m_sectorsPerCluster;
    g_checkInProgress = 1;

    m_patterns = AlignedBuffer(64, static_cast<std::size_t>(m_patternCount) * m_patternSize);
    bool ok = m_patterns && FillRandom(m_patterns.get(),
                                       static_cast<std::size_t>(m_patternCount) * m_patternSize);
    ok = ok && BuildPlan(total);
    if (ok) {
        // Every block must lie inside the device: a sample planned at the very end of a
        // volume that fills its device tests the device's last block instead.
        const std::uint64_t size = device.Size();
        const std::uint64_t align = std::max<std::uint64_t>(device.Alignment(), 512);
        m_ioOffsets.clear();
        for (const SampleBlock& s : m_samples) {
            std::uint64_t at = static_cast<std::uint64_t>(s.offset);
            if (size < m_blockSize) {
                ok = false;
                break;
            }
            if (at + m_blockSize > size)
                at = (size - m_blockSize) / align * align;
            m_ioOffsets.push_back(at);
            m_windows.push_back(WindowAround(at, m_blockSize, size));
        }
    }
    if (!ok) {
        m_result = CHECK_IO_ERROR;
    } else {
        TestSamples(device);
    }
    ReleaseBuffers();
    device.Close();
}

bool CUDiskCheck::BuildPlan(std::uint64_t total) {
    const std::vector<std::int64_t> offsets = PlanOffsets(total, m_spacing);
    if (offsets.empty())
        return false;
    SeedRandom(TickCountMs());
    const auto s = static_cast<std::uint64_t>(m_spacing);
    m_samples.clear();
    m_samples.reserve(offsets.size());
    for (std::size_t k = 1; k <= offsets.size(); ++k) {
        WaitWhilePaused();
        // A volume of exactly one spacing has nothing to divide by: planning is done at once.
        std::uint64_t p = total > s ? (((k - 1) * s + 1) * 100) / (total - s) : 100;
        PostStageProgress(1, static_cast<int>(std::min<std::uint64_t>(p, 100)));
        SampleBlock sample;
        sample.offset = offsets[k - 1];
        sample.pattern = RandomIndex(static_cast<int>(m_patternCount) - 1, 0);
        m_samples.push_back(sample);
    }
    m_sampleCount = m_samples.size();
    return true;
}

bool CUDiskCheck::ReadSample(CUDiskDevice& device, std::size_t index, std::uint8_t* block) {
    ++m_requests;
    return device.ReadAt(m_ioOffsets[index], block, m_blockSize);
}

void CUDiskCheck::TestSamples(CUDiskDevice& device) {
    const std::size_t n = m_samples.size();
    const std::size_t align = std::max<std::size_t>(device.Alignment(), 4096);
    AlignedBuffer blockBuffer(align, m_blockSize);
    AlignedBuffer batchBuffer(align, kJournalBatch * kFlushWindow);
    m_originals = AlignedBuffer(align, n * m_blockSize);
    if (!blockBuffer || !batchBuffer || !m_originals) {
        m_result = CHECK_IO_ERROR;
        return;
    }
    std::uint8_t* block = blockBuffer.get();
    m_attempted.assign(n, 0);

    // Nothing is written before the journal that undoes it is on stable storage.
    VolumeIdentity identity;
    identity.devicePath = LastingNameOf(m_devicePath);
    const std::uint64_t total =
        static_cast<std::uint64_t>(m_totalClusters) * m_bytesPerSector * m_sectorsPerCluster;
    std::string journalError = "the start of the volume cannot be read";
    if (m_journalEnabled && ReadVolumeIdentity(device, total, &identity)) {
        ++m_requests;
        m_journal = JournalWriter::Create(
            m_journalDir.empty() ? JournalDirectory() : m_journalDir, identity, m_blockSize,
            static_cast<std::uint32_t>(n) + PlannedRewrites(device.Size()), &journalError);
    }
    if (!m_journal && m_journalEnabled) {
        m_result = CHECK_IO_ERROR;
        m_deviceError = std::string(kJournalUnwritable) + ": " + journalError;
        return;
    }

    WritePass(device, batchBuffer.get());
    if (m_result != CHECK_CANCELLED && m_result != CHECK_IO_ERROR) {
        m_verifyFrom = 0;
        if (m_cacheLimit)
            OutlastCache(device, batchBuffer.get());
    }
    if (m_result != CHECK_CANCELLED && m_result != CHECK_IO_ERROR)
        VerifyPass(device, block);

    RestorePass(device, m_result == CHECK_OK);
}

void CUDiskCheck::WritePass(CUDiskDevice& device, std::uint8_t* batch) {
    // In plan order, a batch at a time: read the originals and journal them, then write the
    // scrambled blocks. A failed write does not end the pass (every sample is visited); a
    // failed read, a stop or a journal that cannot be written does.
    const std::size_t n = m_samples.size();
    auto original = [&](std::size_t i) { return m_originals.get() + i * m_blockSize; };
    bool endPass = false;
    auto journalFailed = [&] {
        m_result = CHECK_IO_ERROR;
        m_deviceError = std::string(kJournalUnwritable) + " " + m_journal->Path();
        endPass = true;
    };
    auto journal = [&](std::size_t i, const std::uint8_t* scrambled) {
        return !m_journal ||
               m_journal->Append(static_cast<std::uint64_t>(m_samples[i].offset), m_ioOffsets[i],
                                 m_samples[i].pattern, m_samples[i].crc, original(i), scrambled);
    };
    for (std::size_t first = 0; first < n && !endPass;) {
        std::size_t end = first;
        while (end < n && end - first < kJournalBatch) {
            WaitWhilePaused();
            if (m_stop.load()) {
                m_result = CHECK_CANCELLED;
                endPass = true;
                break;
            }
            SampleBlock& s = m_samples[end];
            std::uint8_t* scrambled = batch + (end - first) * m_blockSize;
            if (!ReadSample(device, end, scrambled)) {
                m_result = CHECK_IO_ERROR;
                endPass = true;
                break;
            }
            std::memcpy(original(end), scrambled, m_blockSize);
            s.read = true;
            ScrambleBlock(scrambled, s.pattern, static_cast<std::uint8_t>(s.offset & 0xFF));
            s.crc = CalcCrc32(scrambled, m_blockSize);
            if (!journal(end, scrambled)) {
                journalFailed();
                break;
            }
            ++end;
        }
        if (m_result == CHECK_CANCELLED || end == first)
            break;
        if (m_journal && !m_journal->Commit()) {
            journalFailed();
            break;
        }
        for (std::size_t i = first; i < end; ++i) {
            SampleBlock& s = m_samples[i];
            PostStageProgress(2, static_cast<int>((100 * (i + 1)) / n));
            m_attempted[i] = 1;
            ++m_requests;
            if (device.WriteAt(m_ioOffsets[i], batch + (i - first) * m_blockSize, m_blockSize)) {
                s.written = true;
                m_bytesWritten += m_blockSize;
            } else {
                m_result = CHECK_IO_ERROR;
            }
            // The first scrambled block is the only block of this run on the drive: wherever
            // else it shows up, the drive repeats its addresses.
            if (i == 0 && s.written)
                m_wrapModule = ProbeWrap(device, m_ioOffsets[0], batch);
        }
        first = end;
    }
}

bool CUDiskCheck::ReadBackSamples(CUDiskDevice& device, std::vector<char>* state) {
    const std::size_t align = std::max<std::size_t>(device.Alignment(), 4096);
    AlignedBuffer buffer(align, m_blockSize);
    if (!buffer) {
        m_result = CHECK_IO_ERROR;
        return false;
    }
    std::unordered_set<std::uint32_t> written;
    for (const SampleBlock& s : m_samples)
        written.insert(s.crc);
    state->assign(m_samples.size(), kSampleLost);
    // One block per request: some counterfeits keep more for reads that run on.
    for (std::size_t i = 0; i < m_samples.size(); ++i) {
        if (m_stop.load()) {
            m_result = CHECK_CANCELLED;
            return false;
        }
        if (!ReadSample(device, i, buffer.get())) {
            m_result = CHECK_IO_ERROR;
            return false;
        }
        const std::uint32_t crc = CalcCrc32(buffer.get(), m_blockSize);
        if (crc == m_samples[i].crc)
            (*state)[i] = kSampleKept;
        else if (written.count(crc))
            (*state)[i] = kSampleAliased;
    }
    return true;
}

void CUDiskCheck::VerifyPass(CUDiskDevice& device, std::uint8_t* block) {
    // In random order, reading only; what was read is judged once the pass is over.
    const std::size_t n = m_samples.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    for (std::size_t i = 1; i < n; ++i)
        std::swap(order[i], order[static_cast<std::size_t>(NextRandom()) % (i + 1)]);
    std::vector<std::optional<std::uint32_t>> read(n);
    for (std::size_t pos = 0; pos < n; ++pos) {
        WaitWhilePaused();
        if (m_stop.load()) {
            m_result = CHECK_CANCELLED;
            break;
        }
        PostStageProgress(3, m_verifyFrom + static_cast<int>(((100 - m_verifyFrom) * pos) / n));
        const std::size_t i = order[pos];
        if (!ReadSample(device, i, block)) {
            m_result = CHECK_IO_ERROR;
            break;
        }
        read[i] = CalcCrc32(block, m_blockSize);
    }
    std::vector<std::uint32_t> written(n);
    for (std::size_t i = 0; i < n; ++i)
        written[i] = m_samples[i].crc;
    const ReadBackVerdict verdict = JudgeReadBack(written, m_ioOffsets, read);
    if (verdict.aliasDistance && (m_wrapModule == 0 || verdict.aliasDistance < m_wrapModule))
        m_wrapModule = verdict.aliasDistance;
    for (std::size_t i = 0; i < n; ++i)
        m_samples[i].verified =
            verdict.kept[i] && (m_wrapModule == 0 || m_ioOffsets[i] < m_wrapModule);

    if (m_stop.load() && m_result == CHECK_OK) {
        m_result = CHECK_CANCELLED;
    } else {
        std::vector<SampleBlock> sorted = m_samples;  // the rule sorts; plan order stays
        m_realBytes = MeasureCapacity(sorted, m_spacing, m_nominalBytes);
        if (m_lostAfter && m_nominalBytes) {
            // The rewrite went over the whole volume; the share of it that reached missing
            // memory (and so the cache) is about the share that is missing.
            // A drive that repeats its addresses misses the same share of every repeat.
            const std::uint64_t span =
                m_wrapModule ? std::min(m_wrapModule, m_nominalBytes) : m_nominalBytes;
            const double missing =
                1.0 - static_cast<double>(std::min(m_realBytes, span)) / static_cast<double>(span);
            const std::uint64_t good =
                m_spacing > 0 ? m_realBytes / static_cast<std::uint64_t>(m_spacing) : 0;
            m_cacheBytes = EstimateCacheBytes(m_lostBefore, m_lostAfter, missing,
                                              (n - std::min<std::uint64_t>(good, n)) * kFlushWindow,
                                              m_lostSurvivors * kFlushWindow);
        }
    }
}

std::uint64_t CUDiskCheck::ProbeWrap(CUDiskDevice& device, std::uint64_t firstOffset,
                                     const std::uint8_t* written) {
    const std::size_t align = std::max<std::size_t>(device.Alignment(), 4096);
    AlignedBuffer probe(align, m_blockSize);
    if (!probe)
        return 0;
    const std::uint64_t size = device.Size();
    // From 1 MiB, the granularity of every sample offset, not from the spacing: a drive
    // that repeats itself more often than the samples are spaced is caught too, instead of
    // passing for one that repeats at a multiple of it.
    for (std::uint64_t step = kMiB; step != 0 && firstOffset + step + m_blockSize <= size;
         step <<= 1) {
        ++m_requests;
        if (!device.ReadAt(firstOffset + step, probe.get(), m_blockSize))
            continue;
        if (std::memcmp(probe.get(), written, m_blockSize) == 0)
            return step;
    }
    return 0;
}

void CUDiskCheck::RestorePass(CUDiskDevice& device, bool postProgress) {
    // Every block that a write reached or may have reached goes back from its saved
    // original, newest first, so that whatever a later sample wrote through an alias is
    // undone before the sample underneath it is put back.
    const std::size_t n = m_samples.size();
    RestoreRetry retry;
    // The rewritten windows were written after every sample: they go back first.
    RestoreRewrites(device, postProgress, retry);
    const std::size_t total = n + m_rewrites.size();
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = n - 1 - k;
        SampleBlock& s = m_samples[i];
        if (!s.read || !m_attempted[i] || s.restored)
            continue;
        if (postProgress)
            PostStageProgress(4, static_cast<int>((100 * (m_rewrites.size() + k)) / total));
        s.restored = retry.Put([&] {
            ++m_requests;
            return device.WriteAt(m_ioOffsets[i], m_originals.get() + i * m_blockSize, m_blockSize);
        });
        if (s.restored)
            m_bytesWritten += m_blockSize;
        else
            ++m_unrestored;
    }
    // The journal goes only once the drive holds every original for good.
    const bool durable = m_unrestored == 0 && device.Flush();
    if (m_unrestored || !durable) {
        m_result = CHECK_IO_ERROR;
        if (m_journal)
            m_deviceError = "the recovery journal " + m_journal->Path() + " is kept";
    } else if (m_journal) {
        m_journal->Remove();
    }
    m_journal.reset();
}

}  // namespace kov
