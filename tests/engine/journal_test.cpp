// Recovery journals: an interrupted run is undone later on the same volume, never on another
// one, and a journal that is not exactly what a run wrote is never applied.
#include "engine/journal_recovery.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "drives/own_target.h"
#include "engine/crc32.h"
#include "engine/recovery_scan.h"
#include "engine/sample_plan.h"
#include "engine/volume_device.h"
#include "sim/sim_drive.h"
#include "support/check_runner.h"
#include "support/loop_device.h"
#include "support/scratch_test.h"

namespace kov {
namespace {

namespace fs = std::filesystem;

// The bytes with one of them XORed with mask.
std::string Patched(std::string bytes, std::size_t at, int mask) {
    if (at < bytes.size())
        bytes.replace(at, 1, 1, static_cast<char>(bytes[at] ^ mask));
    return bytes;
}

// Where a journal keeps its device path, and where its records start: the path's length is
// the 32-bit number at 112, the path follows the commit block, padded to 512 bytes.
constexpr std::size_t kPathAt = 1024;
std::size_t RecordsAt(const std::string& journal) {
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i)
        length =
            (length << 8) | static_cast<unsigned char>(journal[112 + static_cast<std::size_t>(i)]);
    return kPathAt + (length + 511) / 512 * 512;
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
        auto info = DescribeOwnTarget(Drive(",vanish=" + std::to_string(vanishAt)), nullptr);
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
             std::string other =
                 std::string(kSimPrefix) + "reported=65M,file=" + (m_dir / "bigger.img").string();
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
        {"cut in the records", [&](std::string s) { return s.substr(0, size - 5000); },
         "truncated"},
        {"a byte of an original changed",
         [](std::string s) { return Patched(s, RecordsAt(s) + 32 + 100, 1); }, "record 0"},
        {"the device path edited", [](std::string s) { return Patched(s, kPathAt + 5, 1); },
         "header"},
        {"the device path's length edited", [](std::string s) { return Patched(s, 112, 1); },
         "header"},
        {"something hidden after the device path",
         [](std::string s) { return Patched(s, RecordsAt(s) - 1, 0x55); }, "header"},
        {"more records claimed", [](std::string s) { return Patched(s, 512, 3); }, "commit"},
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
    ASSERT_TRUE(writer->Append(kMiB, kMiB, 3, 0xABCD, block.data(), block.data()));
    ASSERT_TRUE(writer->Commit());
    // Appended, but the process dies before the commit: its block was never written.
    ASSERT_TRUE(writer->Append(2 * kMiB, 2 * kMiB, 4, 0xABCE, block.data(), block.data()));
    const std::string path = writer->Path();
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << "a journal holds the user's data: private to the user";
    writer.reset();  // the process is gone; its journal stays
    auto journal = LoadJournal(path, &error);
    ASSERT_TRUE(journal) << error;
    EXPECT_EQ(journal->records.size(), 1u);
    EXPECT_EQ(journal->records[0].offset, kMiB);
    EXPECT_EQ(journal->records[0].original, block);
}

// A journal belongs to its check while the check runs: nobody takes it for an interrupted
// one, and it is read like any other once its process is gone.
TEST_F(JournalRecovery, HeldJournalIsLeftToItsRunningCheck) {
    std::uint64_t before = 0;
    const std::string path = InterruptedRun(&before);
    auto finished = LoadJournal(path, nullptr);
    ASSERT_TRUE(finished);
    VolumeIdentity id = finished->identity;
    std::string error;
    auto writer = JournalWriter::Create(m_journals, id, 4096, 10, &error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(writer->Commit());

    JournalState state = JournalState::Usable;
    EXPECT_FALSE(LoadJournal(writer->Path(), &error, &state));
    EXPECT_EQ(state, JournalState::Running);
    EXPECT_NE(error.find(kJournalRunning), std::string::npos) << error;
    const auto pending = FindPendingRecoveries({Drive()});
    ASSERT_EQ(pending.size(), 1u) << "only the interrupted run's journal";
    EXPECT_EQ(pending[0].journalPath, path);
    // The interrupted run still blocks a new check; the running one does not add to it.
    std::string found;
    EXPECT_TRUE(VolumeHasPendingJournal(Drive(), &found));
    EXPECT_EQ(found, path);
    ASSERT_EQ(RecoverVolume(*finished, Drive()).outcome, RecoveryResult::Recovered);
    EXPECT_FALSE(VolumeHasPendingJournal(Drive(), nullptr)) << "a running check is not pending";

    const std::string held = writer->Path();
    writer.reset();  // its process died: the journal is an interrupted check now
    EXPECT_TRUE(LoadJournal(held, &error, &state)) << error;
    EXPECT_EQ(state, JournalState::Usable);
    ASSERT_TRUE(writer = JournalWriter::Create(m_journals, id, 4096, 10, &error)) << error;
    const std::string removed = writer->Path();
    ASSERT_TRUE(writer->Remove());
    EXPECT_FALSE(LoadJournal(removed, &error, &state));
    EXPECT_EQ(state, JournalState::Gone);
}

// Journals that one process starts within a second are numbered, never written over: each
// may be all that can put its volume back.
TEST_F(JournalRecovery, JournalsOfOneSecondStandSideBySide) {
    VolumeIdentity id;
    id.devicePath = "sim:x";
    id.volumeSize = 64 * kMiB;
    std::vector<std::unique_ptr<JournalWriter>> writers;
    for (int i = 0; i < 3; ++i) {
        std::string error;
        writers.push_back(JournalWriter::Create(m_journals, id, 4096, 1, &error));
        ASSERT_TRUE(writers.back()) << error;
    }
    EXPECT_EQ(ListJournals(m_journals).size(), 3u);
    EXPECT_NE(writers[0]->Path(), writers[1]->Path());
    EXPECT_NE(writers[1]->Path(), writers[2]->Path());
}

// Anything under a journal's name that is not a regular file is refused at once: a FIFO
// would otherwise hold every open(2) until someone writes to it.
TEST_F(JournalRecovery, NonRegularFilesAreRefusedWithoutBlocking) {
    fs::create_directories(m_journals);
    std::uint64_t before = 0;
    const std::string real = InterruptedRun(&before);
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;
    } cases[] = {
        {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }},
        {"symbolic link to a journal",
         [&](const std::string& p) { return ::symlink(real.c_str(), p.c_str()) == 0; }},
        {"socket",
         [](const std::string& p) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
             const bool bound =
                 fd >= 0 && p.size() < sizeof address.sun_path &&
                 ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             if (fd >= 0)
                 ::close(fd);
             return bound;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_journals + "/9" + std::to_string(&c - cases) + "-1.journal";
        ASSERT_TRUE(c.make(path)) << std::strerror(errno);
        std::string error;
        JournalState state = JournalState::Usable;
        EXPECT_FALSE(LoadJournal(path, &error, &state));
        EXPECT_EQ(state, JournalState::Unusable);
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
    // The folder as a whole: every one of them is listed as unusable, the real one matched.
    std::size_t unusable = 0;
    for (const PendingRecovery& p : FindPendingRecoveries({Drive()})) {
        if (!p.journal)
            ++unusable;
        else
            EXPECT_EQ(p.device, Drive());
    }
    EXPECT_EQ(unusable, std::size(cases));
    EXPECT_TRUE(VolumeHasPendingJournal(Drive(), nullptr));
}

// The journal names the volume by its resolved path, whole: a relative name, a link or a long
// path still finds the volume when the recovery runs elsewhere and much later.
TEST_F(JournalRecovery, KeepsTheResolvedPathWhole) {
    const fs::path deep = m_dir / std::string(200, 'd') / std::string(200, 'e');
    fs::create_directories(deep);
    ASSERT_TRUE(test::WriteWholeFile((deep / "volume.img").string(), std::string(8 << 20, 'v')));
    const std::string real = fs::canonical(deep / "volume.img").string();
    ASSERT_GT(real.size(), 400u);
    fs::create_symlink(real, m_dir / "link.img");
    const fs::path before = fs::current_path();
    fs::current_path(deep);
    struct Case {
        const char* name;
        std::string given;
    } cases[] = {
        {"long", real},
        {"relative", "./volume.img"},
        {"through a link", (m_dir / "link.img").string()},
        {"relative through a link", "../" + std::string(200, 'e') + "/../../link.img"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeIdentity id;
        id.devicePath = c.given;
        id.volumeSize = 8 << 20;
        std::string error;
        auto writer = JournalWriter::Create(m_journals, id, 4096, 4, &error);
        ASSERT_TRUE(writer) << error;
        const std::string path = writer->Path();
        writer.reset();
        auto journal = LoadJournal(path, &error);
        ASSERT_TRUE(journal) << error;
        EXPECT_EQ(journal->identity.devicePath, real);
        fs::remove(path);
    }
    fs::current_path(before);
}

// A journal edited with its checksums made again, one record aimed at a block that holds
// another record's original: each block must hold its own record's content, so nothing is
// written. The journal the run really wrote still puts everything back.
TEST_F(JournalRecovery, EachBlockIsMatchedAgainstItsOwnRecord) {
    std::uint64_t before = 0;
    const std::string path = InterruptedRun(&before);
    auto journal = LoadJournal(path, nullptr);
    ASSERT_TRUE(journal);
    ASSERT_GE(journal->records.size(), 3u);
    const JournalRecord& other = journal->records[0];
    ASSERT_NE(journal->records[1].original, other.original);
    // A free block, no sample's cell: it holds what another record's original holds.
    const std::uint64_t free = 5 * kMiB + 8192;
    ASSERT_TRUE(Store(Drive())->WritePhysical(free, other.original.data(), other.original.size()));
    const std::uint64_t untouched = Store(Drive())->PhysicalDigest();

    std::string error;
    auto writer = JournalWriter::Create(m_journals, journal->identity, journal->blockSize,
                                        journal->sampleCount, &error);
    ASSERT_TRUE(writer) << error;
    for (std::size_t i = 0; i < journal->records.size(); ++i) {
        const JournalRecord& r = journal->records[i];
        ASSERT_TRUE(writer->Append(r.offset, i == 1 ? free : r.ioOffset, r.pattern, r.scrambledCrc,
                                   r.original.data(), nullptr));
    }
    ASSERT_TRUE(writer->Commit());
    const std::string forgedPath = writer->Path();
    writer.reset();
    auto forged = LoadJournal(forgedPath, &error);
    ASSERT_TRUE(forged) << error << ": checksums made again, so it loads";

    CUDiskDevice device;
    ASSERT_TRUE(device.Open(Drive()));
    std::string why;
    EXPECT_EQ(MatchJournalVolume(*forged, device, &why), VolumeMatch::Different);
    EXPECT_NE(why.find(std::to_string(free)), std::string::npos) << why;
    device.Close();
    RecoveryResult r = RecoverVolume(*forged, Drive());
    EXPECT_EQ(r.outcome, RecoveryResult::Refused) << r.message;
    EXPECT_EQ(Store(Drive())->PhysicalDigest(), untouched) << "nothing may be written";

    fs::remove(forgedPath);
    EXPECT_EQ(RecoverVolume(*journal, Drive()).outcome, RecoveryResult::Recovered);
}

// A write cut off by the interruption leaves a block part old, part new, a sector at a time:
// such a block is still what the run left, and is put back; a sector that is neither is not.
TEST_F(JournalRecovery, AWriteCutOffMidBlockIsStillTheRunsBlock) {
    struct Case {
        const char* name;
        int foreignSector;  // -1: none; else this sector of the block holds foreign data
        bool fromAnotherSample;
        bool same;
    } cases[] = {
        {"cut off while the original went back", -1, false, true},
        {"one sector of it foreign", 5, false, false},
        {"one sector of it another sample's original", 6, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t before = 0;
        const std::string path = InterruptedRun(&before);
        auto journal = LoadJournal(path, nullptr);
        ASSERT_TRUE(journal);
        CUDiskDevice device;
        ASSERT_TRUE(device.Open(Drive()));
        // A sample whose block the run changed: the pull may have come before the write of
        // some journaled samples, and the plan (and so which samples those are) is new each run.
        std::vector<std::uint8_t> block(4096);
        const JournalRecord* changed = nullptr;
        for (const JournalRecord& candidate : journal->records) {
            ASSERT_TRUE(device.ReadAt(candidate.ioOffset, block.data(), 4096));
            if (block != candidate.original) {
                changed = &candidate;
                break;
            }
        }
        ASSERT_NE(changed, nullptr) << "the run left no block changed";
        ASSERT_NE(changed, &journal->records.back()) << "no other sample to borrow from";
        const JournalRecord& r = *changed;
        // The first three sectors of the original made it back before the interruption.
        std::copy_n(r.original.begin(), 3 * kJournalSector, block.begin());
        if (c.foreignSector >= 0) {
            const auto at = static_cast<std::size_t>(c.foreignSector) * kJournalSector;
            const std::vector<std::uint8_t>& other = journal->records.back().original;
            for (std::size_t k = 0; k < kJournalSector; ++k)
                block[at + k] =
                    c.fromAnotherSample ? other[at + k] : static_cast<std::uint8_t>(0x42 + k);
        }
        ASSERT_TRUE(device.WriteAt(r.ioOffset, block.data(), 4096));
        std::string why;
        EXPECT_EQ(MatchJournalVolume(*journal, device, &why),
                  c.same ? VolumeMatch::Same : VolumeMatch::Different)
            << why;
        device.Close();
        const std::uint64_t untouched = Store(Drive())->PhysicalDigest();
        RecoveryResult result = RecoverVolume(*journal, Drive());
        if (c.same) {
            EXPECT_EQ(result.outcome, RecoveryResult::Recovered) << result.message;
            EXPECT_EQ(Store(Drive())->PhysicalDigest(), before);
        } else {
            EXPECT_EQ(result.outcome, RecoveryResult::Refused) << result.message;
            EXPECT_EQ(Store(Drive())->PhysicalDigest(), untouched);
        }
        fs::remove(path);
        fs::remove(m_dir / "drive.img");
    }
}

// One folder for a check and for a recovery, however it is named; a relative one is refused.
TEST(JournalFolder, ResolvedOnceTheSameWayForEveryone) {
    test::TempDir dir;
    ASSERT_TRUE(dir.Ok());
    char real[PATH_MAX];
    ASSERT_TRUE(::realpath(dir.Path().c_str(), real));
    fs::create_directories(dir / "state");
    fs::create_directory_symlink(dir / "state", dir / "link");
    ASSERT_TRUE(test::WriteWholeFile(dir / "file", "x"));
    struct Case {
        const char* name;
        std::string configured;
        std::string resolved;  // empty: refused
        const char* says;
    } cases[] = {
        {"a link to a folder", dir / "link", std::string(real) + "/state", ""},
        {"a folder still to make under a link", dir / "link/kov/journals",
         std::string(real) + "/state/kov/journals", ""},
        {"relative", "state/journals", "", "absolute"},
        {"a file", dir / "file", "", "not a folder"},
        {"under a file", dir / "file/journals", "", "journal folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv(kStateDirEnv, c.configured.c_str(), 1);
        std::string error;
        auto resolved = ResolveJournalDirectory(&error);
        if (c.resolved.empty()) {
            EXPECT_FALSE(resolved);
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            // Nothing is written to, or read from, a folder that is refused.
            VolumeIdentity id;
            id.devicePath = "sim:x";
            id.volumeSize = 64 * kMiB;
            EXPECT_FALSE(JournalWriter::Create(c.configured, id, 4096, 1, &error));
        } else {
            ASSERT_TRUE(resolved) << error;
            EXPECT_EQ(*resolved, c.resolved);
        }
    }
    ::unsetenv(kStateDirEnv);
    // A journal written through the link is the one listed through the resolved folder.
    VolumeIdentity id;
    id.devicePath = "sim:x";
    id.volumeSize = 64 * kMiB;
    std::string error;
    auto writer = JournalWriter::Create(dir / "link", id, 4096, 1, &error);
    ASSERT_TRUE(writer) << error;
    EXPECT_EQ(ListJournals(std::string(real) + "/state").size(), 1u);
    EXPECT_TRUE(ListJournals("state").empty()) << "a relative folder is never read";
}

}  // namespace
}  // namespace kov
