#include "engine/udisk_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "drives/own_target.h"
#include "engine/journal.h"
#include "sim/sim_store.h"
#include "support/check_runner.h"
#include "support/loop_device.h"
#include "support/scratch_test.h"
#include "support/wait_for_file.h"

namespace kov {
namespace {

namespace fs = std::filesystem;
using test::RunToEnd;

class SimulatedCheck : public test::ScratchTest {
protected:
    // The drive's path with a backing file of its own inside the test's folder.
    std::string Path(const std::string& model) {
        std::string name = "d" + std::to_string(m_files++) + ".img";
        return std::string(kSimPrefix) + model + ",file=" + (m_dir / name).string();
    }

    // Fills the drive with "user data" (unless it is fresh from the factory: zeros everywhere)
    // and returns its record and the digest of its cells.
    UDiskInfo Prepare(const std::string& path, std::uint64_t* digest, bool fresh = false) {
        auto info = DescribeOwnTarget(path, nullptr);
        EXPECT_TRUE(info.has_value());
        info->letter = 'F';
        auto model = SimModel::Parse(path.substr(4), nullptr);
        auto store = SimStore::Open(*model, nullptr);
        // Whole fill for small drives; the first 4 KiB of every MiB (where every sample
        // and every alias of one lies) for large ones.
        const std::uint64_t stride = model->PhysicalSize() > 256 * kMiB ? kMiB : 0;
        if (!fresh) {
            EXPECT_TRUE(store->FillPhysical(42, stride));
        }
        *digest = store->PhysicalDigest();
        return *info;
    }

    std::uint64_t Digest(const std::string& path) {
        auto model = SimModel::Parse(path.substr(4), nullptr);
        return SimStore::Open(*model, nullptr)->PhysicalDigest();
    }

    std::size_t JournalsLeft() const { return ListJournals(m_journals).size(); }

    int m_files = 0;
};

struct VerdictCase {
    const char* name;
    const char* model;
    int result;
    int shrunk;
    std::uint64_t realBytes;
};

// Drives whose controller loses data beyond their real capacity, in every way we know,
// next to sound ones. Every drive must end byte for byte as it began.
TEST_F(SimulatedCheck, VerdictsAndDataKept) {
    const VerdictCase cases[] = {
        {"sound 64M", "reported=64M", CHECK_OK, 0, 64 * kMiB},
        {"sound 1G", "reported=1G", CHECK_OK, 0, 1069547520},
        {"limbo zeros", "reported=64M,real=16M", CHECK_OK, 1, 15 * kMiB},
        {"limbo ones", "reported=64M,real=16M,limbo=ones", CHECK_OK, 1, 15 * kMiB},
        {"wrap 64M/16M", "reported=64M,real=16M,module=16M", CHECK_OK, 1, 15 * kMiB},
        {"bad area", "reported=64M,bad=20M-21M", CHECK_OK, 1, 19 * kMiB},
        {"tiny", "reported=1536K", CHECK_OK, 1, kMiB},
        // Wrap-around drives: the controller ignores the high address bits.
        {"wrap 8G/2G", "reported=8G,real=2G,module=2G", CHECK_OK, 1, 51 * 40 * kMiB},
        {"wrap 16G/1G", "reported=16G,real=1G,module=1G", CHECK_OK, 1, 18 * 54 * kMiB},
        {"wrap 32G/4G", "reported=32G,real=4G,module=4G", CHECK_OK, 1, 37 * 109 * kMiB},
        // Repeats every 16 MiB, far less than the 218 MiB spacing: no sample keeps its own cell.
        // Nothing usable from the start: 0, no figure made up.
        {"wrap below the spacing", "reported=64G,real=16M,module=16M", CHECK_OK, 1, 0},
        // A chain of samples sharing cells every 50 samples (38 MiB spacing).
        {"chain", "reported=8000000000,module=1900M", CHECK_OK, 1, 49 * 38 * kMiB},
    };
    for (const VerdictCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.model);
        std::uint64_t before = 0;
        UDiskInfo info = Prepare(path, &before);
        CUDiskCheck check;
        auto record = RunToEnd(check, info);
        EXPECT_EQ(check.m_result, c.result);
        EXPECT_EQ(check.m_shrunk, c.shrunk);
        EXPECT_EQ(check.m_realBytes, c.realBytes);
        EXPECT_EQ(check.m_unrestored, 0u);
        EXPECT_EQ(record.doneMessages, 1);
        EXPECT_EQ(Digest(path), before) << "user data changed";
        EXPECT_EQ(JournalsLeft(), 0u) << "a completed run removes its journal";
    }
}

TEST_F(SimulatedCheck, ProgressClimbsThroughTheStagesAndNeverPostsTheEndMark) {
    const std::string path = Path("reported=64M");
    std::uint64_t before = 0;
    UDiskInfo info = Prepare(path, &before);
    CUDiskCheck check;
    check.m_cacheLimit = 0;
    auto record = RunToEnd(check, info);
    ASSERT_EQ(check.m_result, CHECK_OK);
    const auto& p = record.progress;
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front(), 4);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    EXPECT_EQ(std::count(p.begin(), p.end(), 100), 0);
    // Stage ends and starts: write pass ends at 50, verify pass starts at 50, restore from 90.
    EXPECT_NE(std::find(p.begin(), p.end(), 15), p.end());
    EXPECT_GE(std::count(p.begin(), p.end(), 50), 2);
    EXPECT_NE(std::find(p.begin(), p.end(), 90), p.end());
    EXPECT_LT(p.back(), 100);
    // planning 64 steps + write 64 + verify 64 + restore 64, after the lock mark
    EXPECT_EQ(p.size(), 1u + 4 * 64);
}

TEST_F(SimulatedCheck, OutlastingTheCacheKeepsTheBarMoving) {
    const std::string path = Path("reported=64M");
    std::uint64_t before = 0;
    UDiskInfo info = Prepare(path, &before);
    CUDiskCheck check;  // the default limit is more than this volume: it is rewritten whole
    auto record = RunToEnd(check, info);
    ASSERT_EQ(check.m_result, CHECK_OK);
    const auto& p = record.progress;
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    // At least one post per rewritten MiB between the write pass and the verify pass (from 88).
    const auto flushing =
        std::count_if(p.begin(), p.end(), [](int v) { return v >= 50 && v < 88; });
    EXPECT_GE(flushing, 63);
    EXPECT_NE(std::find(p.begin(), p.end(), 88), p.end());
    // Every window of the volume but the first and the samples' own.
    EXPECT_EQ(check.m_cacheTarget.load(), 64 * kMiB);
    EXPECT_EQ(check.m_cacheFlushed.load(), 64 * kMiB - 65 * kFlushWindow);
    EXPECT_GT(check.m_readRate, 0);
    EXPECT_GT(check.m_writeRate, 0);
    EXPECT_EQ(check.m_cacheBytes, 0u);
    EXPECT_EQ(Digest(path), before);
}

// Counterfeits that keep their latest lost writes in a cache and read them back, in every way
// we know a cache can tell writes apart: by their size, their content, where they lie. The check
// writes past the cache before it believes a sample, and the drive cannot tell those writes from
// the samples. 8 GiB reported, 1 GiB real: the spacing is 40 MiB, so 25 samples lie in real
// memory (1000 MiB); 1 GiB reported, 256 MiB real: 10 MiB, 25 samples (250 MiB).
TEST_F(SimulatedCheck, CachedCounterfeitsAreFound) {
    struct Case {
        const char* name;
        const char* model;
        std::uint64_t limit;  // 0: the default
        bool fresh;           // zeros everywhere, as sold
        int shrunk;
        std::uint64_t realBytes;
        std::uint64_t cache;  // the estimate to expect; 0 when the rewrite never found one
    } cases[] = {
        {"1 MiB cache", "reported=8G,real=1G,cache=1M", 0, false, 1, 1000 * kMiB, 1 * kMiB},
        {"24 MiB cache", "reported=8G,real=1G,cache=24M", 0, false, 1, 1000 * kMiB, 24 * kMiB},
        {"60 MiB cache, 0xff limbo", "reported=8G,real=1G,cache=60M,limbo=ones", 0, false, 1,
         1000 * kMiB, 60 * kMiB},
        {"cache of small writes only, 4 MiB", "reported=1G,real=256M,cache=4M,cache_max_io=64K", 0,
         false, 1, 250 * kMiB, 4 * kMiB},
        {"cache of small writes only, 64 MiB", "reported=1G,real=256M,cache=64M,cache_max_io=64K",
         0, false, 1, 250 * kMiB, 64 * kMiB},
        {"cache that skips zeros, fresh drive", "reported=1G,real=256M,cache=64M,cache_skip=zero",
         0, true, 1, 250 * kMiB, 64 * kMiB},
        {"cache that skips constant writes, 0xff limbo, fresh drive",
         "reported=1G,real=256M,cache=64M,cache_skip=const,limbo=ones", 0, true, 1, 250 * kMiB,
         64 * kMiB},
        {"cache of sequential writes only", "reported=1G,real=256M,cache=64M,cache_seq", 0, false,
         1, 250 * kMiB, 0},
        // The real memory at the top: nothing usable from the start of the volume.
        {"real memory at the top, 1 MiB cache", "reported=1G,real=256M,real_at=end,cache=1M", 0,
         false, 1, 0, 1 * kMiB},
        {"real memory at the top, 64 MiB cache", "reported=1G,real=256M,real_at=end,cache=64M", 0,
         true, 1, 0, 64 * kMiB},
        {"real memory at the top, no cache", "reported=1G,real=256M,real_at=end", 0, false, 1, 0,
         0},
        // Just under what a reach of 128 MiB outlasts when 15/16 of the rewriting lands in
        // missing memory (the default reach is the same rule at 1 GiB).
        {"cache just below the reach", "reported=16G,real=1G,cache=112M", 128 * kMiB, true, 1,
         18 * 54 * kMiB, 112 * kMiB},
        {"cache just below a small limit", "reported=8G,real=1G,cache=12M", 16 * kMiB, false, 1,
         1000 * kMiB, 12 * kMiB},
        // Cells repeat every 2 GiB and the upper half of each repeat is missing.
        {"wrap-around with a cache", "reported=8G,real=1G,module=2G,cache=24M", 0, false, 1,
         1000 * kMiB, 24 * kMiB},
        {"sound drive", "reported=8G", 0, false, 0, 204 * 40 * kMiB, 0},
        {"sound drive, fresh", "reported=256M", 0, true, 0, 256 * kMiB, 0},
        // Samples lost at once, with no cache to hide them: nothing needs rewriting.
        {"limbo without a cache", "reported=8G,real=1G", 0, false, 1, 1000 * kMiB, 0},
        // Larger than the limit: missed, as documented; the drive passes for sound.
        {"cache beyond the limit", "reported=8G,real=1G,cache=48M", 16 * kMiB, false, 0,
         204 * 40 * kMiB, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(c.model);
        std::uint64_t before = 0;
        UDiskInfo info = Prepare(path, &before, c.fresh);
        CUDiskCheck check;
        if (c.limit)
            check.m_cacheLimit = c.limit;
        RunToEnd(check, info);
        EXPECT_EQ(check.m_result, CHECK_OK);
        EXPECT_EQ(check.m_shrunk, c.shrunk);
        EXPECT_EQ(check.m_realBytes, c.realBytes);
        const double missing =
            1.0 - static_cast<double>(c.realBytes) / static_cast<double>(info.totalBytes);
        if (c.cache) {
            // Rough: real samples above the missing memory count as cached ones.
            EXPECT_GE(check.m_cacheBytes, c.cache / 2);
            EXPECT_LE(check.m_cacheBytes, c.cache * 3);
            // Adaptive: it stops soon after the cache gave up its samples (the rewrite is
            // spread, so about the missing share of it reaches the cache).
            EXPECT_LE(static_cast<double>(check.m_cacheFlushed.load()),
                      4 * static_cast<double>(c.cache) / missing + static_cast<double>(kMiB));
        } else if (c.shrunk) {
            EXPECT_EQ(check.m_cacheBytes, 0u);
        } else {
            // Sound, or a cache beyond the limit: the whole reach was rewritten, or every
            // window of a volume smaller than it but the first and the samples'.
            const std::uint64_t windows =
                (info.totalBytes / kFlushWindow - 1 - check.m_sampleCount) * kFlushWindow;
            EXPECT_EQ(check.m_cacheFlushed.load(),
                      std::min(c.limit ? c.limit : kDefaultCacheLimit, windows));
        }
        EXPECT_EQ(check.m_unrestored, 0u);
        EXPECT_EQ(Digest(path), before) << "user data changed";
        EXPECT_EQ(JournalsLeft(), 0u);
    }
}

TEST_F(SimulatedCheck, RefusalsBeforeAnyWrite) {
    struct Case {
        const char* model;
        int result;
    } cases[] = {
        {"reported=64M,ro", CHECK_WRITE_PROTECTED},
        {"reported=1M,ro", CHECK_WRITE_PROTECTED},  // write protection is tested first
        {"reported=64M,nogeometry,ro", CHECK_WRITE_PROTECTED},
        {"reported=64M,busy", CHECK_LOCK_FAILED},
        {"reported=1M", CHECK_TOO_SMALL},
        {"reported=512K", CHECK_TOO_SMALL},
        {"reported=64M,nogeometry", CHECK_NO_GEOMETRY},
        {"reported=64M,vanish=1", CHECK_IO_ERROR},  // gone after the lock: the first read fails
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const std::string path = Path(c.model);
        std::uint64_t before = 0;
        UDiskInfo info = Prepare(path, &before);
        CUDiskCheck check;
        auto record = RunToEnd(check, info);
        EXPECT_EQ(check.m_result, c.result);
        EXPECT_EQ(record.doneMessages, 1);
        EXPECT_EQ(check.m_bytesWritten, 0u);
        EXPECT_EQ(Digest(path), before);
        EXPECT_EQ(g_checkInProgress.load(), 0);
    }
}

TEST_F(SimulatedCheck, NoJournalNoWrite) {
    // The state folder cannot be made (a file stands where a folder should be).
    ASSERT_TRUE(test::WriteWholeFile(m_journals, "not a folder"));
    const std::string path = Path("reported=64M");
    std::uint64_t before = 0;
    UDiskInfo info = Prepare(path, &before);
    CUDiskCheck check;
    RunToEnd(check, info);
    EXPECT_EQ(check.m_result, CHECK_IO_ERROR);
    EXPECT_NE(check.m_deviceError.find("journal"), std::string::npos);
    EXPECT_EQ(check.m_bytesWritten, 0u);
    EXPECT_EQ(Digest(path), before);
}

TEST_F(SimulatedCheck, MissingVolumeFailsToOpen) {
    UDiskInfo info;
    info.letter = 'G';
    info.device = (m_dir / "no-such-device").string();
    info.totalBytes = 64 * kMiB;
    info.totalClusters = 16384;
    info.bytesPerSector = 512;
    info.sectorsPerCluster = 8;
    CUDiskCheck check;
    auto record = RunToEnd(check, info);
    EXPECT_EQ(check.m_result, CHECK_OPEN_FAILED);
    EXPECT_FALSE(check.m_deviceError.empty());
    EXPECT_EQ(record.doneMessages, 1);
}

// Faults in each pass: the outcome says so, and every block that can be put back is.
TEST_F(SimulatedCheck, IoErrorsInEachPass) {
    struct Case {
        const char* name;
        const char* faults;
        int result;
        bool intact;
    } cases[] = {
        {"read fails in the write pass", "fail_read=30", CHECK_IO_ERROR, true},
        {"write fails once in the write pass", "fail_write=30", CHECK_IO_ERROR, true},
        {"read fails in the verify pass", "fail_read=120", CHECK_IO_ERROR, true},
        // The restore write is tried again: one failure costs nothing.
        {"restore write fails once", "fail_write=100", CHECK_OK, true},
        // Pulled out during the verify pass: nothing can be put back, and that is said.
        {"drive pulled in the verify pass", "vanish=150", CHECK_IO_ERROR, false},
        // While the top of the volume is rewritten (samples read again, then 1 MiB chunks).
        {"read fails outlasting the cache", "fail_read=140,cache=1M", CHECK_IO_ERROR, true},
        {"write fails outlasting the cache", "fail_write=66,cache=1M", CHECK_IO_ERROR, true},
        {"drive pulled outlasting the cache", "vanish=160,cache=1M", CHECK_IO_ERROR, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path(std::string("reported=64M,") + c.faults);
        std::uint64_t before = 0;
        UDiskInfo info = Prepare(path, &before);
        CUDiskCheck check;
        // The passes of the samples alone, unless the case is about the rewriting.
        if (!std::string(c.faults).ends_with("cache=1M"))
            check.m_cacheLimit = 0;
        auto record = RunToEnd(check, info);
        EXPECT_EQ(check.m_result, c.result);
        EXPECT_EQ(record.doneMessages, 1);
        if (c.intact) {
            EXPECT_EQ(check.m_unrestored, 0u);
            EXPECT_EQ(Digest(path), before);
            EXPECT_EQ(JournalsLeft(), 0u);
        } else {
            EXPECT_GT(check.m_unrestored, 0u);
            EXPECT_EQ(JournalsLeft(), 1u) << "what could not be put back stays journaled";
            EXPECT_NE(check.m_deviceError.find("journal"), std::string::npos);
            for (const std::string& j : ListJournals(m_journals))
                fs::remove(j);
        }
    }
}

// Cancelling in each stage: nothing is left scrambled, the outcome is "cancelled".
TEST_F(SimulatedCheck, CancelInEachStage) {
    struct Case {
        const char* name;
        int from, to;  // progress range in which the stop is requested
        std::uint64_t cacheLimit;
    } cases[] = {
        {"planning", 5, 14, kDefaultCacheLimit},
        {"write pass", 20, 40, kDefaultCacheLimit},
        {"outlasting the cache", 55, 85, kDefaultCacheLimit},
        {"verify pass", 55, 85, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("reported=100M,latency=300us");
        std::uint64_t before = 0;
        UDiskInfo info = Prepare(path, &before);
        CUDiskCheck check;
        check.m_cacheLimit = c.cacheLimit;
        bool stopped = false;
        auto record = RunToEnd(check, info, [&](CUDiskCheck& k, int v) {
            if (!stopped && v >= c.from && v <= c.to) {
                k.Stop(false, 0);
                stopped = true;
            }
        });
        ASSERT_TRUE(stopped);
        EXPECT_EQ(check.m_result, CHECK_CANCELLED);
        // A run stopped before its verify pass measures nothing; one stopped during it keeps
        // what it measured so far, which the owner ignores for a cancelled run.
        if (c.to < 50) {
            EXPECT_EQ(check.m_realBytes, 0u);
        }
        EXPECT_EQ(record.doneMessages, 1);
        EXPECT_EQ(check.m_unrestored, 0u);
        EXPECT_EQ(Digest(path), before);
    }
}

TEST_F(SimulatedCheck, StopBeforeTheLockWritesNothing) {
    const std::string path = Path("reported=64M,latency=50ms");
    std::uint64_t before = 0;
    UDiskInfo info = Prepare(path, &before);
    CheckEventQueue events;
    CUDiskCheck check;
    check.m_observer = &events;
    ASSERT_TRUE(check.Configure(info));
    check.Stop(false, 0);  // the worker has not reached its lock yet
    check.Join(UINT32_MAX);
    EXPECT_EQ(check.m_result, CHECK_CANCELLED);
    EXPECT_EQ(check.m_bytesWritten, 0u);
    EXPECT_EQ(Digest(path), before);
}

// A pause holds the worker at its next pause point; resuming changes nothing of the result.
TEST_F(SimulatedCheck, PauseInEachPassThenResume) {
    for (int at : {10, 30, 70}) {
        SCOPED_TRACE(at);
        const std::string path = Path("reported=64M,latency=200us");
        std::uint64_t before = 0;
        UDiskInfo info = Prepare(path, &before);
        CUDiskCheck check;
        bool paused = false;
        auto record = RunToEnd(check, info, [&](CUDiskCheck& k, int v) {
            if (paused || v < at)
                return;
            paused = true;
            k.m_pause = 1;
            // A late observation of the pause lets one more sample through, then it holds.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const std::uint64_t held = k.m_requests.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            EXPECT_EQ(k.m_requests.load(), held) << "the worker went on while paused";
            EXPECT_EQ(k.GetState(), THREAD_RUNNING);
            k.m_pause = 0;
        });
        ASSERT_TRUE(paused);
        EXPECT_EQ(check.m_result, CHECK_OK);
        EXPECT_EQ(check.m_realBytes, 64 * kMiB);
        EXPECT_EQ(Digest(path), before);
        EXPECT_EQ(record.doneMessages, 1);
    }
}

TEST_F(SimulatedCheck, SameObjectServesRunAfterRunAndStopAfterTheEndDoesNothing) {
    const std::string good = Path("reported=64M");
    const std::string fake = Path("reported=64M,real=16M,module=16M");
    std::uint64_t d1 = 0, d2 = 0;
    UDiskInfo a = Prepare(good, &d1), b = Prepare(fake, &d2);
    CUDiskCheck check;
    EXPECT_EQ(check.GetState(), THREAD_IDLE);
    for (int round = 0; round < 3; ++round) {
        auto r1 = RunToEnd(check, a);
        EXPECT_EQ(check.m_result, CHECK_OK);
        EXPECT_EQ(check.m_shrunk, 0);
        EXPECT_EQ(check.GetState(), THREAD_FINISHED);
        check.Stop(false, 0);  // no run: no effect, no second done message
        EXPECT_EQ(check.m_result, CHECK_OK);
        auto r2 = RunToEnd(check, b);
        EXPECT_EQ(check.m_shrunk, 1);
        EXPECT_EQ(r1.doneMessages + r2.doneMessages, 2);
    }
    EXPECT_EQ(Digest(good), d1);
    EXPECT_EQ(Digest(fake), d2);
}

TEST_F(SimulatedCheck, NextRunStartsStraightFromTheDoneMessage) {
    const std::string path = Path("reported=16M");
    std::uint64_t before = 0;
    UDiskInfo info = Prepare(path, &before);
    CheckEventQueue events;
    CUDiskCheck check;
    check.m_observer = &events;
    ASSERT_TRUE(check.Configure(info));
    int done = 0;
    while (done < 3) {
        auto e = events.Wait(std::chrono::seconds(30));
        ASSERT_TRUE(e.has_value()) << "a run never reported its end";
        if (!e->done)
            continue;
        ++done;
        EXPECT_EQ(check.m_result, CHECK_OK);
        // Started at once, while the finished worker may still be leaving its thread.
        if (done < 3) {
            ASSERT_TRUE(check.Configure(info));
        }
    }
    check.Join(UINT32_MAX);
    EXPECT_EQ(Digest(path), before);
}

// The run's results as one value: the verdict and sizes of a completed run, and no capacity
// or verdict for a run that did not complete.
TEST_F(SimulatedCheck, ReportHoldsWhatTheRunFound) {
    std::uint64_t before = 0;
    UDiskInfo fake = Prepare(Path("reported=64M,real=16M,module=16M"), &before);
    CUDiskCheck check;
    ASSERT_FALSE(RunToEnd(check, fake).timedOut);
    CheckReport r = check.Report();
    EXPECT_EQ(r.result, CHECK_OK);
    EXPECT_TRUE(r.shrunk);
    EXPECT_EQ(r.realBytes, check.m_realBytes);
    EXPECT_LT(r.realBytes, r.nominalBytes);
    EXPECT_EQ(r.nominalBytes, 64 * kMiB);
    EXPECT_EQ(r.devicePath, fake.device);
    EXPECT_GT(r.sampleCount, 0u);
    EXPECT_EQ(r.wrapModule, 16 * kMiB);
    EXPECT_GT(r.bytesWritten, 0u);
    EXPECT_EQ(r.unrestored, 0u);

    UDiskInfo flat = Prepare(Path("reported=64M,nogeometry"), &before);
    ASSERT_FALSE(RunToEnd(check, flat).timedOut);
    r = check.Report();
    EXPECT_EQ(r.result, CHECK_NO_GEOMETRY);
    EXPECT_FALSE(r.shrunk);
    EXPECT_EQ(r.realBytes, 0u);
    EXPECT_EQ(r.bytesWritten, 0u);
}

TEST_F(SimulatedCheck, NoObserverStillEndsTheRun) {
    const std::string path = Path("reported=64M");
    std::uint64_t before = 0;
    UDiskInfo info = Prepare(path, &before);
    CUDiskCheck check;
    ASSERT_TRUE(check.Configure(info));
    ASSERT_TRUE(check.Join(60000));
    EXPECT_EQ(check.m_result, CHECK_OK);
    EXPECT_EQ(check.GetState(), THREAD_FINISHED);
    EXPECT_EQ(Digest(path), before);
}

TEST_F(SimulatedCheck, DestroyingARunningCheckPutsEveryBlockBack) {
    // Held at a write of the second batch of samples, the first batch changed on the drive.
    const std::string hold = (m_dir / "hold").string();
    const std::string path = Path("reported=64M,hold_at=100,hold=" + hold);
    std::uint64_t before = 0;
    UDiskInfo info = Prepare(path, &before);
    std::thread release;
    {
        CUDiskCheck check;
        ASSERT_TRUE(check.Configure(info));
        ASSERT_TRUE(test::WaitForFile(hold));
        EXPECT_GE(check.m_requests.load(), 99u);
        // The drive goes on once the destructor has asked the run to stop.
        release = std::thread([&] {
            while (check.m_stop.load() == 0)
                std::this_thread::yield();
            fs::remove(hold);
        });
    }
    release.join();
    EXPECT_EQ(Digest(path), before);
    EXPECT_EQ(JournalsLeft(), 0u);
}

}  // namespace
}  // namespace kov
