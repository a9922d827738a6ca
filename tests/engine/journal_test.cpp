// Recovery journals: an interrupted run is undone later on the same volume, never on another
// one, and a journal that is not exactly what a run wrote is never applied.
#include "engine/journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/sample_plan.h"
#include "engine/sim_drive.h"
#include "engine/volume_device.h"
#include "support/check_runner.h"
#include "support/scratch_test.h"

namespace kov {
namespace {

namespace fs = std::filesystem;

// The bytes with one of them XORed with mask.
std::string Patched(std::string bytes, std::size_t at, int mask) {
    if (at < bytes.size()) bytes.replace(at, 1, 1, static_cast<char>(bytes[at] ^ mask));
    return bytes;
}

class JournalRecovery : public test::ScratchTest {
protected:
    // "reported=64M" on a backing file of its own; faults are added per run.
    std::string Drive(const std::string& extra = "", const std::string& file = "drive.img") {
        return std::string(kSimPrefix) + "reported=64M,real=32M,module=32M" + extra +
               ",file=" + (m_dir / file).string();
    }
    std::unique_ptr<SimStore> Store(const std::string& path) {
        return SimStore::Open(*SimModel::Parse(path.substr(4), nullptr), nullptr);
    }

    // A run on a drive that is pulled out after `vanishAt` requests: blocks stay scrambled,
    // and the journal says how to put them back.
    std::string InterruptedRun(std::uint64_t* before, int vanishAt = 150) {
        auto store = Store(Drive());
        EXPECT_TRUE(store->FillPhysical(5));
        *before = store->PhysicalDigest();
        auto info = SimulatedDriveInfo(Drive(",vanish=" + std::to_string(vanishAt)), nullptr);
        info->letter = 'H';
        CUDiskCheck check;
        test::RunToEnd(check, *info);
        EXPECT_EQ(check.m_result, CHECK_IO_ERROR);
        EXPECT_GT(check.m_unrestored, 0u);
        EXPECT_NE(Store(Drive())->PhysicalDigest(), *before) << "the run should leave damage";
        auto journals = ListJournals(m_journals);
        EXPECT_EQ(journals.size(), 1u);
        return journals.empty() ? "" : journals[0];
    }

};

TEST_F(JournalRecovery, PutsAnInterruptedRunBack) {
    for (int vanishAt : {50, 110, 170, 220}) {  // first and second write batch, verify, restore
        SCOPED_TRACE(vanishAt);
        std::uint64_t before = 0;
        const std::string path = InterruptedRun(&before, vanishAt);
        std::string error;
        auto journal = LoadJournal(path, &error);
        ASSERT_TRUE(journal) << error;
        // The journal names the drive as it is when plugged in again, without the fault.
        EXPECT_EQ(journal->identity.devicePath, Drive());
        RecoveryResult r = RecoverVolume(*journal, Drive());
        EXPECT_EQ(r.outcome, RecoveryResult::Recovered) << r.message;
        EXPECT_EQ(r.failed, 0u);
        EXPECT_EQ(Store(Drive())->PhysicalDigest(), before);
        EXPECT_TRUE(ListJournals(m_journals).empty());
        fs::remove(m_dir / "drive.img");
    }
}

TEST_F(JournalRecovery, NeverAppliedToAnotherOrReformattedVolume) {
    std::uint64_t before = 0;
    const std::string path = InterruptedRun(&before);
    auto journal = LoadJournal(path, nullptr);
    ASSERT_TRUE(journal);

    struct Case {
        const char* name;
        std::function<std::string()> make;  // the volume offered for recovery
    } cases[] = {
        {"another drive of the same size",
         [&] {
             std::string other = Drive("", "other.img");
             Store(other)->FillPhysical(77);
             return other;
         }},
        {"reformatted",
         [&] {
             std::string copy = Drive("", "reformatted.img");
             fs::copy_file(m_dir / "drive.img", m_dir / "reformatted.img");
             std::vector<std::uint8_t> boot(4096, 0xEB);  // a new boot sector
             Store(copy)->WritePhysical(0, boot.data(), boot.size());
             return copy;
         }},
        {"written to after the interruption",
         [&] {
             std::string copy = Drive("", "changed.img");
             fs::copy_file(m_dir / "drive.img", m_dir / "changed.img");
             std::vector<std::uint8_t> data(4096, 0x42);
             Store(copy)->WritePhysical(journal->records[3].ioOffset, data.data(), data.size());
             return copy;
         }},
        {"another size",
         [&] {
             std::string other = std::string(kSimPrefix) + "reported=65M,file=" +
                                 (m_dir / "bigger.img").string();
             fs::copy_file(m_dir / "drive.img", m_dir / "bigger.img");
             return other;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = c.make();
        const std::uint64_t untouched = Store(target)->PhysicalDigest();
        RecoveryResult r = RecoverVolume(*journal, target);
        EXPECT_EQ(r.outcome, RecoveryResult::Refused) << r.message;
        EXPECT_EQ(r.restored, 0u);
        EXPECT_EQ(Store(target)->PhysicalDigest(), untouched) << "nothing may be written";
        EXPECT_EQ(ListJournals(m_journals).size(), 1u) << "the journal is kept";
    }
    // The right volume is still recovered afterwards.
    EXPECT_EQ(RecoverVolume(*journal, Drive()).outcome, RecoveryResult::Recovered);
    EXPECT_EQ(Store(Drive())->PhysicalDigest(), before);
}

TEST_F(JournalRecovery, AbsentVolumeKeepsTheJournal) {
    std::uint64_t before = 0;
    const std::string path = InterruptedRun(&before);
    auto journal = LoadJournal(path, nullptr);
    ASSERT_TRUE(journal);
    RecoveryResult r = RecoverVolume(*journal, (m_dir / "unplugged").string());
    EXPECT_EQ(r.outcome, RecoveryResult::Absent) << r.message;
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(JournalRecovery, DamagedJournalsAreRefused) {
    std::uint64_t before = 0;
    const std::string path = InterruptedRun(&before);
    const auto size = fs::file_size(path);
    std::string original;
    {
        std::ifstream in(path, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        const char* name;
        std::function<std::string(std::string)> damage;
        const char* says;
    } cases[] = {
        {"empty", [](std::string) { return std::string(); }, "truncated"},
        {"cut in the header", [](std::string s) { return s.substr(0, 300); }, "truncated"},
        {"cut in the records", [&](std::string s) { return s.substr(0, size - 5000); }, "truncated"},
        {"a byte of an original changed",
         [](std::string s) { return Patched(s, 1024 + 32 + 100, 1); },
         "record 0"},
        {"the device path edited",
         [](std::string s) { return Patched(s, 114, 'X' ^ '/'); },
         "header"},
        {"more records claimed",
         [](std::string s) { return Patched(s, 512, 3); },
         "commit"},
        {"not a journal", [](std::string s) { return "PK\3\4" + s.substr(4); }, "not a kov-udisk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string damaged = (m_dir / "damaged.journal").string();
        {
            std::ofstream out(damaged, std::ios::binary | std::ios::trunc);
            std::string bytes = c.damage(original);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::string error;
        EXPECT_FALSE(LoadJournal(damaged, &error).has_value());
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    // Untouched, it loads.
    std::string error;
    EXPECT_TRUE(LoadJournal(path, &error).has_value()) << error;
}

TEST_F(JournalRecovery, UncommittedRecordsCountForNothing) {
    VolumeIdentity id;
    id.devicePath = "sim:x";
    id.volumeSize = 64 * kMiB;
    std::string error;
    auto writer = JournalWriter::Create(m_journals, id, 4096, 10, &error);
    ASSERT_TRUE(writer) << error;
    std::vector<std::uint8_t> block(4096, 0x11);
    ASSERT_TRUE(writer->Append(kMiB, kMiB, 3, 0xABCD, block.data()));
    ASSERT_TRUE(writer->Commit());
    // Appended, but the process dies before the commit: its block was never written.
    ASSERT_TRUE(writer->Append(2 * kMiB, 2 * kMiB, 4, 0xABCE, block.data()));
    auto journal = LoadJournal(writer->Path(), &error);
    ASSERT_TRUE(journal) << error;
    EXPECT_EQ(journal->records.size(), 1u);
    EXPECT_EQ(journal->records[0].offset, kMiB);
    EXPECT_EQ(journal->records[0].original, block);
    EXPECT_EQ(fs::status(writer->Path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << "a journal holds the user's data: private to the user";
}

}  // namespace
}  // namespace kov
