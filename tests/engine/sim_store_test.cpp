// The simulated drive's cache over limbo, in process: what the FUSE rig serves too.
#include "sim/sim_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/platform_file.h"

namespace kov {
namespace {

namespace fs = std::filesystem;

class SimCache : public ::testing::Test {
protected:
    void SetUp() override {
        m_file = fs::temp_directory_path() /
                 ("kov-sim-cache-" + std::to_string(CurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".img");
    }
    void TearDown() override { fs::remove(m_file); }

    std::unique_ptr<SimStore> Open(const std::string& model) {
        std::string error;
        auto parsed = SimModel::Parse(model + ",file=" + m_file.string(), &error);
        EXPECT_TRUE(parsed) << error;
        return parsed ? SimStore::Open(*parsed, &error) : nullptr;
    }

    fs::path m_file;
};

std::vector<unsigned char> Bytes(std::size_t n, unsigned char v) {
    return std::vector<unsigned char>(n, v);
}

TEST_F(SimCache, KeepsTheLastBytesWrittenToMissingCells) {
    auto store = Open("reported=64M,real=16M,cache=8K");
    ASSERT_TRUE(store);
    std::vector<unsigned char> back(4096);
    // Three 4 KiB writes into limbo: the cache of 8 KiB keeps the last two.
    for (unsigned char v : {0x11, 0x22, 0x33})
        ASSERT_TRUE(store->Write(32ull << 20 | (static_cast<std::uint64_t>(v) << 12),
                                 Bytes(4096, v).data(), 4096));
    ASSERT_TRUE(store->Read(32ull << 20 | 0x11000, back.data(), 4096));
    EXPECT_EQ(back, Bytes(4096, 0x00));
    ASSERT_TRUE(store->Read(32ull << 20 | 0x22000, back.data(), 4096));
    EXPECT_EQ(back, Bytes(4096, 0x22));
    ASSERT_TRUE(store->Read(32ull << 20 | 0x33000, back.data(), 4096));
    EXPECT_EQ(back, Bytes(4096, 0x33));
    // Writing 0x22 again makes it the newest: the next write pushes 0x33 out instead.
    ASSERT_TRUE(store->Write(32ull << 20 | 0x22000, Bytes(4096, 0x22).data(), 4096));
    ASSERT_TRUE(store->Write(48ull << 20, Bytes(4096, 0x44).data(), 4096));
    ASSERT_TRUE(store->Read(32ull << 20 | 0x33000, back.data(), 4096));
    EXPECT_EQ(back, Bytes(4096, 0x00));
    ASSERT_TRUE(store->Read(32ull << 20 | 0x22000, back.data(), 4096));
    EXPECT_EQ(back, Bytes(4096, 0x22));
}

TEST_F(SimCache, PartialSectorsKeepTheRestAndLimboFillShowsAround) {
    auto store = Open("reported=64M,real=16M,limbo=ones,cache=4K");
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->Write((20ull << 20) + 100, Bytes(10, 0x5A).data(), 10));
    std::vector<unsigned char> back(512);
    ASSERT_TRUE(store->Read(20ull << 20, back.data(), 512));
    std::vector<unsigned char> want = Bytes(512, 0xFF);
    std::memset(want.data() + 100, 0x5A, 10);
    EXPECT_EQ(back, want);
}

TEST_F(SimCache, RealCellsAndWrapAroundAreUntouched) {
    // Cells repeat every 32 MiB; the upper 16 MiB of each repeat is missing and cached.
    auto store = Open("reported=64M,real=16M,module=32M,cache=4K");
    ASSERT_TRUE(store);
    std::vector<unsigned char> back(4096);
    ASSERT_TRUE(store->Write(40ull << 20, Bytes(4096, 0x66).data(), 4096));  // cell 8 MiB
    ASSERT_TRUE(store->Read(8ull << 20, back.data(), 4096));
    EXPECT_EQ(back, Bytes(4096, 0x66));
    ASSERT_TRUE(store->Write(56ull << 20, Bytes(4096, 0x77).data(), 4096));  // missing: cached
    ASSERT_TRUE(store->Read(56ull << 20, back.data(), 4096));
    EXPECT_EQ(back, Bytes(4096, 0x77));
    ASSERT_TRUE(store->Read(24ull << 20, back.data(), 4096));  // the same missing cell, other name
    EXPECT_EQ(back, Bytes(4096, 0x00));
}

// A run of consecutive real cells is one transfer of the backing file, however long: a check
// moves megabytes at a time, and a transfer per 512-byte sector made simulated drives crawl.
// The runs end where the real cells end, where the addresses wrap around, and at worn cells.
TEST_F(SimCache, RunsOfRealCellsMoveInOneTransferEach) {
    constexpr std::uint64_t M = 1ull << 20;
    const std::vector<unsigned char> data = [] {
        std::vector<unsigned char> d(M);
        for (std::size_t i = 0; i < d.size(); ++i)
            d[i] = static_cast<unsigned char>(i * 7 + i / 512);
        return d;
    }();
    struct Case {
        const char* model;
        std::uint64_t at;        // logical offset of the 1 MiB write and read
        int writes, reads;       // transfers each takes
        std::uint64_t physAt;    // where the first run lands in the real cells
        std::uint64_t runBytes;  // how long it is
    };
    const Case cases[] = {
        {"reported=64M", 3 * M, 1, 1, 3 * M, M},
        {"reported=64M,real=16M", 16 * M - M / 2, 1, 1, 16 * M - M / 2,
         M / 2},  // then missing cells
        {"reported=64M,real=32M,module=32M", 32 * M - M / 4, 2, 2, 32 * M - M / 4,
         M / 4},  // wraps to 0
        {"reported=64M,bad=4194304-4198400", 4 * M - M / 2, 2, 1, 4 * M - M / 2,
         M / 2},  // worn 4 KiB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        auto store = Open(c.model);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->Write(c.at, data.data(), data.size()));
        EXPECT_EQ(store->FileTransfers(), static_cast<std::uint64_t>(c.writes));
        std::vector<unsigned char> back(M);
        ASSERT_TRUE(store->Read(c.at, back.data(), back.size()));
        EXPECT_EQ(store->FileTransfers(), static_cast<std::uint64_t>(c.writes + c.reads));
        std::vector<unsigned char> cells(c.runBytes);
        ASSERT_TRUE(store->ReadPhysical(c.physAt, cells.data(), cells.size()));
        EXPECT_TRUE(std::equal(cells.begin(), cells.end(), data.begin()))
            << "the first run's cells";
        store.reset();
        fs::remove(m_file);
    }
    // The worn drive: its 4 KiB kept what they held (zeros), the cells after took the rest.
    auto worn = Open("reported=64M,bad=4194304-4198400");
    ASSERT_TRUE(worn);
    ASSERT_TRUE(worn->Write(4 * M - M / 2, data.data(), data.size()));
    std::vector<unsigned char> back(M);
    ASSERT_TRUE(worn->Read(4 * M - M / 2, back.data(), back.size()));
    std::vector<unsigned char> want = data;
    std::fill(want.begin() + M / 2, want.begin() + M / 2 + 4096, 0);
    EXPECT_EQ(back, want);
    worn.reset();
    fs::remove(m_file);
    // The wrapping drive: the last quarter landed at the start of the cells.
    auto wrap = Open("reported=64M,real=32M,module=32M");
    ASSERT_TRUE(wrap);
    ASSERT_TRUE(wrap->Write(32 * M - M / 4, data.data(), data.size()));
    std::vector<unsigned char> start(3 * M / 4);
    ASSERT_TRUE(wrap->ReadPhysical(0, start.data(), start.size()));
    EXPECT_TRUE(std::equal(start.begin(), start.end(), data.begin() + M / 4));
}

// The backing file of a simulated drive is named by an absolute path of the platform the
// checker runs on ("C:\...\drive.img" on Windows, "/..." here); a relative one would follow
// whatever folder the checker was started in.
TEST_F(SimCache, FileTakesThisPlatformsAbsolutePaths) {
    std::string error;
    const std::string absolute = m_file.string();
    ASSERT_TRUE(IsAbsolutePath(absolute)) << absolute;
    auto parsed = SimModel::Parse("reported=8M,file=" + absolute, &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->file, absolute);
    auto store = SimStore::Open(*parsed, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_TRUE(fs::exists(m_file));
    for (const char* relative : {"drive.img", "images/drive.img", "file:drive.img"}) {
        EXPECT_FALSE(SimModel::Parse(std::string("reported=8M,file=") + relative, &error))
            << relative;
        EXPECT_NE(error.find("file"), std::string::npos) << error;
    }
}

// What a cache takes, write by write: by the request's size, its content, whether it continues
// the previous write. What it does not take is lost with the missing cells, and a copy it held
// of those sectors is stale: gone too.
TEST_F(SimCache, PoliciesChooseWhatTheCacheKeeps) {
    const std::uint64_t at = 32ull << 20;
    struct Case {
        const char* name;
        const char* model;
        std::size_t length;
        unsigned char value;
        bool afterAnother;  // right after a write that ends where this one begins
        bool kept;
    } cases[] = {
        {"small enough", "cache_max_io=64K", 64 * 1024, 0x5A, false, true},
        {"too large", "cache_max_io=64K", 128 * 1024, 0x5A, false, false},
        {"zeros skipped", "cache_skip=zero", 4096, 0x00, false, false},
        {"constant but not zero kept", "cache_skip=zero", 4096, 0xFF, false, true},
        {"any constant skipped", "cache_skip=const", 4096, 0xFF, false, false},
        {"sequential only, alone", "cache_seq", 4096, 0x5A, false, false},
        {"sequential only, continuing", "cache_seq", 4096, 0x5A, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(m_file);
        auto store = Open(std::string("reported=64M,real=16M,cache=1M,") + c.model);
        ASSERT_TRUE(store);
        // Something of the cache's elsewhere, then the write under test.
        ASSERT_TRUE(store->Write(at + (1 << 20), Bytes(4096, 0x11).data(), 4096));
        if (c.afterAnother) {
            ASSERT_TRUE(store->Write(at - 4096, Bytes(4096, 0x77).data(), 4096));
        }
        ASSERT_TRUE(store->Write(at, Bytes(c.length, c.value).data(), c.length));
        std::vector<unsigned char> back(c.length);
        ASSERT_TRUE(store->Read(at, back.data(), c.length));
        EXPECT_EQ(back, Bytes(c.length, c.kept ? c.value : 0x00));
    }
    // A write the cache does not take drops its stale copy of those sectors.
    fs::remove(m_file);
    auto store = Open("reported=64M,real=16M,cache=1M,cache_skip=zero");
    ASSERT_TRUE(store);
    std::vector<unsigned char> back(4096);
    ASSERT_TRUE(store->Write(at, Bytes(4096, 0x5A).data(), 4096));
    ASSERT_TRUE(store->Write(at, Bytes(4096, 0x00).data(), 4096));
    ASSERT_TRUE(store->Read(at, back.data(), 4096));
    EXPECT_EQ(back, Bytes(4096, 0x00));
}

// Real memory at the top: the missing part lies below it, and the cells follow in order.
TEST_F(SimCache, RealMemoryAtTheTop) {
    auto store = Open("reported=64M,real=16M,real_at=end");
    ASSERT_TRUE(store);
    std::vector<unsigned char> back(4096);
    ASSERT_TRUE(store->Write(8ull << 20, Bytes(4096, 0x12).data(), 4096));
    ASSERT_TRUE(store->Read(8ull << 20, back.data(), 4096));
    EXPECT_EQ(back, Bytes(4096, 0x00)) << "below the real memory: lost";
    ASSERT_TRUE(store->Write(48ull << 20, Bytes(4096, 0x34).data(), 4096));
    ASSERT_TRUE(store->Read(48ull << 20, back.data(), 4096));
    EXPECT_EQ(back, Bytes(4096, 0x34));
    ASSERT_TRUE(store->ReadPhysical(0, back.data(), 4096));
    EXPECT_EQ(back, Bytes(4096, 0x34)) << "the first real cell is the one at 48 MiB";
}

TEST(SimModel, Settings) {
    const std::string hold = (fs::temp_directory_path() / "hold").string();  // this platform's form
    for (const std::string& ok :
         {std::string("reported=8G,cache_max_io=64K"), std::string("reported=8G,cache_skip=zero"),
          std::string("reported=8G,cache_skip=const"), std::string("reported=8G,cache_seq"),
          std::string("reported=8G,real_at=end"), std::string("reported=8G,real_at=start"),
          std::string("reported=8G,kill_at=10"), "reported=8G,hold_at=3,hold=" + hold,
          "reported=8G,hold=" + hold}) {
        EXPECT_TRUE(SimModel::Parse(ok, nullptr)) << ok;
    }
    for (const char* bad : {"reported=8G,cache_max_io=0", "reported=8G,cache_skip=ones",
                            "reported=8G,cache_seq=1", "reported=8G,real_at=middle",
                            "reported=8G,real=1G,module=2G,real_at=end", "reported=8G,kill_at=0",
                            "reported=8G,hold_at=3", "reported=8G,hold_at=3,hold=relative"}) {
        std::string error;
        EXPECT_FALSE(SimModel::Parse(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

TEST(SimModel, CacheSizes) {
    for (const char* ok :
         {"reported=8G,cache=1M", "reported=8G,cache=0", "reported=8G,cache=512"}) {
        EXPECT_TRUE(SimModel::Parse(ok, nullptr)) << ok;
    }
    for (const char* bad :
         {"reported=8G,cache=1000", "reported=8G,cache=", "reported=8G,cache=8T"}) {
        std::string error;
        EXPECT_FALSE(SimModel::Parse(bad, &error)) << bad;
        EXPECT_NE(error.find("cache"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kov
