// A volume locked through the disk service by an unprivileged desktop user: the lock unmounts
// and opens the device exclusively, blocks go and come back through the descriptor, and the
// unlock mounts the file system again with what the service allows of its former options. A
// busy volume, a refused authorization and storage reached under another name are refused
// with the volume left mounted and unwritten.
#include "drives/udisks2_volume.h"

#include <gtest/gtest.h>
#include <sys/file.h>

#include <cstring>
#include <map>
#include <sstream>

#include "support/desktop_user.h"

namespace kov {
namespace {

std::map<std::string, std::string> Fields(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& i : items)
        text += (text.empty() ? "" : ",") + i;
    return text;
}

TEST(RemountOptionsFor, KeepsTheChoicesOfTheFormerMount) {
    struct Case {
        const char* mountOptions;
        const char* superOptions;
        const char* expected;
    } cases[] = {
        // What the service itself gives every mount is not asked for again.
        {"rw,nosuid,nodev,relatime", "rw,errors=remount-ro", "errors=remount-ro"},
        {"ro,noexec,noatime", "ro", "ro,noexec,noatime"},
        // No atime word in mountinfo is strict atime, which has to be asked for.
        {"rw,nosuid", "rw,commit=30", "strictatime,commit=30"},
        {"rw,relatime,nodiratime",
         "rw,uid=1000,gid=1000,fmask=0022,dmask=0022,codepage=437,iocharset=utf8,shortname=mixed",
         "nodiratime,uid=1000,gid=1000,fmask=0022,dmask=0022,codepage=437,iocharset=utf8,"
         "shortname=mixed"},
        {"rw,relatime", "rw,sync,dirsync", "sync,dirsync"},
    };
    for (const Case& c : cases) {
        MountEntry entry;
        entry.mountOptions = c.mountOptions;
        entry.superOptions = c.superOptions;
        EXPECT_EQ(Joined(RemountOptionsFor(entry)), c.expected) << c.mountOptions;
    }
}

TEST(RefusedMountOption, NamesTheOptionTheServiceRefused) {
    EXPECT_EQ(RefusedMountOption("Mount option `commit=30' is not allowed"), "commit=30");
    EXPECT_EQ(RefusedMountOption("Mount option 'uid=0' is not allowed"), "uid=0");
    EXPECT_EQ(RefusedMountOption("Not allowed"), "");
    EXPECT_EQ(RefusedMountOption("Mount option `unterminated"), "");
}

class LockThroughTheServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        KOV_NEED_DISK_SERVICE();
        std::string error;
        m_desktop = test::DesktopVolume::Create("KOVLOCK", &error);
        ASSERT_TRUE(m_desktop) << error;
    }

    // Opens and locks the volume as the user; with change, swaps one block at 32 MiB for a
    // pattern, reads it back and puts the original back, then unlocks.
    std::map<std::string, std::string> LockAsTheUser(bool change) {
        const std::string device = m_desktop->volume->Device();
        return Fields(m_desktop->user->Run([&] {
            std::ostringstream out;
            UDisks2Error error;
            auto volume = UDisks2VolumeBackend::Open(device, &error);
            if (!volume)
                return "open=" + error.message + "\n";
            out << "size=" << volume->Size() << "\nalignment=" << volume->Alignment() << "\n";
            void* memory = nullptr;
            if (::posix_memalign(&memory, 4096, 3 * 4096) != 0)
                return std::string("memory=none\n");
            auto* original = static_cast<unsigned char*>(memory);
            unsigned char* pattern = original + 4096;
            unsigned char* back = original + 2 * 4096;
            // Before the lock: reading works (the superblock), writing does not.
            out << "readBefore=" << volume->ReadAt(0, back, 4096)
                << "\nmagic=" << (back[1024 + 0x38] == 0x53 && back[1024 + 0x39] == 0xEF)
                << "\nwriteBefore=" << volume->WriteAt(32u << 20, back, 4096) << "\n";
            const bool locked = volume->Lock();
            out << "locked=" << locked << "\nfailure=" << static_cast<int>(volume->Failure())
                << "\nlockError=" << volume->LockError() << "\n";
            if (locked) {
                auto mounts = ReadMountInfo(nullptr);
                bool mounted = false;
                for (const MountEntry& e : mounts.value_or(std::vector<MountEntry>{}))
                    mounted = mounted || e.source == device;
                out << "mountedWhileLocked=" << mounted << "\n";
            }
            if (locked && change) {
                std::memset(pattern, 0xA5, 4096);
                bool ok = volume->ReadAt(32u << 20, original, 4096) &&
                          volume->WriteAt(32u << 20, pattern, 4096) &&
                          volume->ReadAt(32u << 20, back, 4096) &&
                          std::memcmp(back, pattern, 4096) == 0 &&
                          volume->WriteAt(32u << 20, original, 4096) && volume->Flush();
                out << "swapped=" << ok << "\n";
            }
            volume->Unlock();
            out << "mountedAt=" << volume->MountedAt()
                << "\nrefused=" << Joined(volume->RefusedOptions())
                << "\nremountError=" << volume->RemountError() << "\n";
            std::free(memory);
            return out.str();
        }));
    }

    std::unique_ptr<test::DesktopVolume> m_desktop;
};

TEST_F(LockThroughTheServiceTest, BlocksChangeOnlyUnderTheLockAndTheVolumeComesBack) {
    auto f = LockAsTheUser(true);
    EXPECT_EQ(f["size"], std::to_string(64ull << 20));
    EXPECT_EQ(f["alignment"], "512");
    EXPECT_EQ(f["readBefore"], "1");
    EXPECT_EQ(f["magic"], "1");
    EXPECT_EQ(f["writeBefore"], "0");
    ASSERT_EQ(f["locked"], "1") << f["lockError"];
    EXPECT_EQ(f["mountedWhileLocked"], "0");
    EXPECT_EQ(f["swapped"], "1");
    EXPECT_EQ(f["remountError"], "");
    EXPECT_EQ(f["refused"], "");
    // Where the desktop mounts it: the same place for the same label.
    EXPECT_EQ(f["mountedAt"], m_desktop->volume->MountPoint());
    EXPECT_EQ(f["mountedAt"], m_desktop->mountPoint);
    EXPECT_EQ(m_desktop->Notes(), test::DesktopVolume::kNotes);
    std::string output;
    EXPECT_TRUE(m_desktop->FileSystemClean(&output)) << output;
}

TEST_F(LockThroughTheServiceTest, TheFormerOptionsComeBackWhereTheServiceAllowsThem) {
    // Mounted by root, by hand, with choices of its own; one of them is not the service's to
    // give (the ext4 commit interval).
    std::string error;
    ASSERT_TRUE(m_desktop->volume->Unmount(&error)) << error;
    test::TempDir place;
    ASSERT_TRUE(place.Ok());
    std::string output;
    ASSERT_EQ(test::RunProgram({"mount", "-o", "noexec,noatime,commit=30",
                                m_desktop->volume->Device(), place.Path()},
                               &output),
              0)
        << output;
    auto f = LockAsTheUser(false);
    ASSERT_EQ(f["locked"], "1") << f["lockError"];
    EXPECT_EQ(f["remountError"], "");
    EXPECT_EQ(f["refused"], "commit=30");
    const std::string at = m_desktop->volume->MountPoint();
    EXPECT_EQ(f["mountedAt"], at);
    EXPECT_EQ(at.rfind(std::string("/media/") + test::kDesktopUserName + "/", 0), 0u) << at;
    EXPECT_FALSE(test::LoopDevice::IsMountPoint(place.Path()));
    const std::string options = "," + m_desktop->volume->MountOptions() + ",";
    EXPECT_NE(options.find(",noexec,"), std::string::npos) << options;
    EXPECT_NE(options.find(",noatime,"), std::string::npos) << options;
    EXPECT_EQ(m_desktop->Notes(), test::DesktopVolume::kNotes);
}

TEST_F(LockThroughTheServiceTest, ABusyVolumeIsRefusedAndLeftAlone) {
    const std::size_t before = m_desktop->ImageDigest();
    const int held = ::open((m_desktop->mountPoint + "/notes.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    auto f = LockAsTheUser(true);
    ::close(held);
    EXPECT_EQ(f["locked"], "0");
    EXPECT_EQ(f["failure"], std::to_string(static_cast<int>(UDisks2Error::Kind::Busy)));
    EXPECT_NE(f["lockError"].find("in use"), std::string::npos) << f["lockError"];
    EXPECT_EQ(m_desktop->volume->MountPoint(), m_desktop->mountPoint);
    EXPECT_EQ(m_desktop->ImageDigest(), before) << "the image changed";
}

TEST_F(LockThroughTheServiceTest, ARefusedAuthorizationLeavesTheVolumeMountedAndUnwritten) {
    const std::size_t before = m_desktop->ImageDigest();
    std::string error;
    ASSERT_TRUE(m_desktop->user->Authorize(test::Authorization::Deny, &error)) << error;
    auto f = LockAsTheUser(true);
    EXPECT_EQ(f["readBefore"], "0");
    EXPECT_EQ(f["locked"], "0");
    EXPECT_EQ(f["failure"], std::to_string(static_cast<int>(UDisks2Error::Kind::NotAuthorized)));
    EXPECT_EQ(m_desktop->volume->MountPoint(), m_desktop->mountPoint);
    EXPECT_EQ(m_desktop->ImageDigest(), before) << "the image changed";
}

TEST_F(LockThroughTheServiceTest, StorageReachedUnderAnotherNameIsRefused) {
    std::string error;
    auto alias = test::LoopDevice::Attach(m_desktop->volume->Image(), true, &error);
    ASSERT_TRUE(alias) << error;
    auto f = LockAsTheUser(true);
    EXPECT_EQ(f["locked"], "0");
    EXPECT_NE(f["lockError"].find("also attached as loop device " + alias->Path()),
              std::string::npos)
        << f["lockError"];
    EXPECT_EQ(m_desktop->volume->MountPoint(), m_desktop->mountPoint);
}

// The user's loop device over a file of root's that the user may not open (as a loop device
// that root attached): nothing of the user's can reach that file but the loop device, so the
// file need not be held; a lock on it that root's own check holds still refuses.
TEST_F(LockThroughTheServiceTest, ABackingFileTheUserMayNotOpenIsHeldOnlyByOthers) {
    const std::string image = m_desktop->volume->Image();
    ASSERT_EQ(::chown(image.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(image.c_str(), 0600), 0);
    struct Case {
        const char* name;
        bool heldByRoot;
    } cases[] = {
        {"held by nobody", false},
        {"held by a check of root's", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int held = -1;
        if (c.heldByRoot) {
            held = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        }
        const std::size_t before = m_desktop->ImageDigest();
        auto f = LockAsTheUser(true);
        if (held >= 0)
            ::close(held);
        if (c.heldByRoot) {
            EXPECT_EQ(f["locked"], "0");
            EXPECT_NE(f["lockError"].find("in use by another check"), std::string::npos)
                << f["lockError"];
            EXPECT_EQ(m_desktop->ImageDigest(), before) << "the image changed";
        } else {
            EXPECT_EQ(f["locked"], "1") << f["lockError"];
            EXPECT_EQ(f["swapped"], "1");
        }
        EXPECT_EQ(m_desktop->Notes(), test::DesktopVolume::kNotes);
    }
}

}  // namespace
}  // namespace kov
