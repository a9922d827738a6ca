// The simulated drive's cache over limbo, in process: what the FUSE rig serves too.
#include "engine/sim_drive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace kov {
namespace {

namespace fs = std::filesystem;

// Fixture that names a backing image per test in the temp directory by process id and test name;
// SetUp only names it, Open makes the store on it, and TearDown deletes it.
class SimCache : public ::testing::Test {
protected:
    void SetUp() override {
        m_file = fs::temp_directory_path() /
                 ("kov-sim-cache-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".img");
    }
    void TearDown() override { fs::remove(m_file); }

    // Appends file=<path> to the model text so the store's image is this test's file; yields null
    // when the model does not parse.
    std::unique_ptr<SimStore> Open(const std::string& model) {
        std::string error;
        auto parsed = SimModel::Parse(model + ",file=" + m_file.string(), &error);
        EXPECT_TRUE(parsed) << error;
        return parsed ? SimStore::Open(*parsed, &error) : nullptr;
    }

    fs::path m_file;
};

std::vector<unsigned char> Bytes(std::size_t n, unsigned char v) { return std::vector<unsigned char>(n, v); }

// With real=16M the area from 32 MiB up is missing, and offsets 32 MiB | v << 12 put 0x11 at 32
// MiB + 0x11000. An 8K cache holds two 4 KiB writes, so the oldest reads back as limbo zeros.
TEST_F(SimCache, KeepsTheLastBytesWrittenToMissingCells) {
    auto store = Open("reported=64M,real=16M,cache=8K");
    ASSERT_TRUE(store);
    std::vector<unsigned char> back(4096);
    // Three 4 KiB writes into limbo: the cache of 8 KiB keeps the last two.
    for (unsigned char v : {0x11, 0x22, 0x33})
        ASSERT_TRUE(store->Write(32ull << 20 | (static_cast<std::uint64_t>(v) << 12), Bytes(4096, v).data(), 4096));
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

// Ten bytes land inside one 512-byte sector; the rest of the sector reads as limbo=ones fill,
// 0xFF.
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

// With module=32M, 40 MiB lands on the real cell at 8 MiB, while 56 MiB falls in the missing half;
// its cached copy is kept by logical address, so reading 24 MiB, the same cell, still gives zeros.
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

// A cache of 1M, 0 or 512 bytes is accepted; 1000, an empty value and 8T are refused, each with an
// error that names "cache".
TEST(SimModel, CacheSizes) {
    for (const char* ok : {"reported=8G,cache=1M", "reported=8G,cache=0", "reported=8G,cache=512"}) {
        EXPECT_TRUE(SimModel::Parse(ok, nullptr)) << ok;
    }
    for (const char* bad : {"reported=8G,cache=1000", "reported=8G,cache=", "reported=8G,cache=8T"}) {
        std::string error;
        EXPECT_FALSE(SimModel::Parse(bad, &error)) << bad;
        EXPECT_NE(error.find("cache"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kov
