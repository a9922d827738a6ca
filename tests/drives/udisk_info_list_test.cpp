// The process-wide drive list: rescans, the drive under check, look-ups, display names, and
// real loop volumes listed with what their file systems say.
#include "drives/udisk_info_list.h"
#include "drives/removable_linux.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <memory>

#include "sim/sim_model.h"
#include "support/loop_device.h"

namespace kov {
namespace {

// A list over simulated drives only: no sysfs tree, so nothing real shows up.
class SimulatedListTest : public ::testing::Test {
protected:
    SimulatedListTest()
        : m_list([this] {
              DriveSources sources;
              sources.sysfsRoot = m_noTree;
              sources.mountInfoPath = m_mountInfo;
              sources.simulated = m_plugged;
              return sources;
          }) {}

    // Plugs the drives in (their "sim:" paths), in this order.
    void Plug(std::vector<std::string> models) {
        m_plugged.clear();
        for (const std::string& m : models)
            m_plugged.push_back(kSimPrefix + m);
    }
    std::string Letters() const {
        std::string letters;
        for (int i = 0; i < m_list.GetCount(); ++i)
            letters.push_back(m_list.GetAt(i)->letter);
        return letters;
    }

    std::string m_noTree = "/nonexistent/sysfs";
    std::string m_mountInfo = "/proc/self/mountinfo";
    std::vector<std::string> m_plugged;
    UDiskInfoList m_list;
};

TEST_F(SimulatedListTest, EmptyUntilRescannedAndWithoutDrives) {
    EXPECT_EQ(m_list.GetCount(), 0);
    m_list.Rescan();
    EXPECT_EQ(m_list.GetCount(), 0);
    EXPECT_EQ(m_list.GetAt(0), nullptr);
    EXPECT_EQ(m_list.FindByLetter('D'), nullptr);
}

TEST_F(SimulatedListTest, DrivesGetLettersInOrderAndKeepThem) {
    Plug({"sound", "counterfeit", "limbo"});
    m_list.Rescan();
    ASSERT_EQ(Letters(), "DEF");
    EXPECT_EQ(m_list.GetAt(1)->root, "sim:counterfeit");
    EXPECT_EQ(m_list.GetAt(1)->device, "sim:counterfeit");
    EXPECT_EQ(m_list.GetAt(1)->totalBytes, 8ull << 30);

    // The first goes: the others keep their letters; a newcomer takes the free one.
    Plug({"counterfeit", "limbo"});
    m_list.Rescan();
    EXPECT_EQ(Letters(), "EF");
    EXPECT_EQ(m_list.FindByLetter('E')->root, "sim:counterfeit");
    Plug({"reported=64M", "counterfeit", "limbo"});
    m_list.Rescan();
    EXPECT_EQ(Letters(), "DEF");
    EXPECT_EQ(m_list.FindByLetter('D')->root, "sim:reported=64M");
}

TEST_F(SimulatedListTest, GetAtOutsideTheListGivesNone) {
    Plug({"sound", "counterfeit"});
    m_list.Rescan();
    ASSERT_EQ(m_list.GetCount(), 2);
    for (int index : {-1, 2, 3, INT32_MIN, INT32_MAX})
        EXPECT_EQ(m_list.GetAt(index), nullptr) << index;
    EXPECT_NE(m_list.GetAt(0), nullptr);
    EXPECT_NE(m_list.GetAt(1), nullptr);
}

TEST_F(SimulatedListTest, FindByRootIgnoresCase) {
    Plug({"sound", "counterfeit"});
    m_list.Rescan();
    const UDiskInfo* sound = m_list.FindByLetter('D');
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(m_list.FindByRoot("sim:sound"), sound);
    EXPECT_EQ(m_list.FindByRoot("SIM:SOUND"), sound);
    EXPECT_EQ(m_list.FindByRoot("Sim:Counterfeit"), m_list.FindByLetter('E'));
    EXPECT_EQ(m_list.FindByRoot("sim:soun"), nullptr);
    EXPECT_EQ(m_list.FindByRoot(""), nullptr);
}

TEST_F(SimulatedListTest, AddDriveRefusesListedRootsAndUnreadableVolumes) {
    Plug({"sound"});
    m_list.Rescan();
    EXPECT_FALSE(m_list.AddDrive('K', "sim:sound"));
    EXPECT_FALSE(m_list.AddDrive('K', "SIM:SOUND"));
    EXPECT_FALSE(m_list.AddDrive('K', "sim:reported=banana"));
    EXPECT_FALSE(m_list.AddDrive('K', ""));
    EXPECT_FALSE(m_list.AddDrive('K', "/nonexistent/mount point"));
    // A folder that is not a mount point holds no file system of its own.
    test::TempDir dir;
    ASSERT_TRUE(dir.Ok());
    EXPECT_FALSE(m_list.AddDrive('K', dir.Path()));
    EXPECT_EQ(m_list.GetCount(), 1);

    EXPECT_TRUE(m_list.AddDrive('K', "sim:counterfeit"));
    ASSERT_EQ(m_list.GetCount(), 2);
    EXPECT_EQ(m_list.GetAt(1)->letter, 'K');
    EXPECT_EQ(m_list.GetAt(1)->root, "sim:counterfeit");
}

TEST_F(SimulatedListTest, DriveUnderCheckKeepsItsRecordFirst) {
    Plug({"sound", "counterfeit", "limbo"});
    m_list.Rescan();
    const UDiskInfo* checked = m_list.FindByLetter('E');
    ASSERT_NE(checked, nullptr);
    UDiskInfo copy = *checked;
    m_list.m_checkingLetter = 'E';

    m_list.Rescan();
    // The record is the same object, not queried again, and goes first.
    EXPECT_EQ(Letters(), "EDF");
    EXPECT_EQ(m_list.GetAt(0), checked);
    EXPECT_EQ(m_list.GetAt(0)->root, copy.root);
    EXPECT_EQ(m_list.GetAt(0)->totalBytes, copy.totalBytes);

    m_list.m_checkingLetter = 0;
    m_list.Rescan();
    EXPECT_EQ(Letters(), "DEF");
}

TEST_F(SimulatedListTest, CheckOfFWithEPresentListsFThenE) {
    Plug({"sound", "counterfeit", "limbo"});
    m_list.Rescan();
    const UDiskInfo* f = m_list.FindByLetter('F');
    ASSERT_NE(f, nullptr);
    m_list.m_checkingLetter = 'F';
    Plug({"counterfeit", "limbo"});
    m_list.Rescan();
    EXPECT_EQ(Letters(), "FE");
    EXPECT_EQ(m_list.GetAt(0), f);
}

TEST_F(SimulatedListTest, DriveUnderCheckPulledAndPluggedBack) {
    Plug({"sound", "counterfeit", "limbo"});
    m_list.Rescan();
    m_list.m_checkingLetter = 'E';

    // Pulled: its record goes; the others are rebuilt.
    Plug({"sound", "limbo"});
    m_list.Rescan();
    EXPECT_EQ(Letters(), "DF");
    EXPECT_EQ(m_list.FindByLetter('E'), nullptr);

    // Another drive arriving meanwhile does not take the letter of the running check.
    Plug({"sound", "limbo", "reported=64M"});
    m_list.Rescan();
    EXPECT_EQ(Letters(), "DFG");

    // Back before the check has ended: not listed, its letter is still under check.
    Plug({"sound", "counterfeit", "limbo", "reported=64M"});
    m_list.Rescan();
    EXPECT_EQ(Letters(), "DFG");
    EXPECT_EQ(m_list.FindByRoot("sim:counterfeit"), nullptr);
    m_list.Rescan();
    EXPECT_EQ(Letters(), "DFG");

    // The check ends: the first rescan lists it again, under its letter.
    m_list.m_checkingLetter = 0;
    m_list.Rescan();
    EXPECT_EQ(Letters(), "DEFG");
    EXPECT_EQ(m_list.FindByLetter('E')->root, "sim:counterfeit");
}

// Through the disk service a check unmounts its volume and mounts it again before it ends:
// the volume is back while its letter is still under check, and no drive event need follow.
TEST_F(SimulatedListTest, DriveBackBeforeItsCheckEndedIsListedWhenItEnds) {
    Plug({"sound", "counterfeit", "limbo"});
    m_list.Rescan();
    m_list.m_checkingLetter = 'E';
    Plug({"sound", "limbo"});
    m_list.Rescan();
    Plug({"sound", "counterfeit", "limbo"});
    m_list.Rescan();
    EXPECT_EQ(Letters(), "DF");

    m_list.EndCheck();
    EXPECT_EQ(m_list.m_checkingLetter, 0);
    EXPECT_EQ(Letters(), "DEF");
    ASSERT_NE(m_list.FindByLetter('E'), nullptr);
    EXPECT_EQ(m_list.FindByLetter('E')->root, "sim:counterfeit");

    // A check whose drive stayed listed ends without a rescan: the records are the same.
    const UDiskInfo* d = m_list.FindByLetter('D');
    m_list.m_checkingLetter = 'D';
    m_list.EndCheck();
    EXPECT_EQ(m_list.FindByLetter('D'), d);
}

TEST_F(SimulatedListTest, DriveUnderCheckPulledForGoodLosesItsLetter) {
    Plug({"sound", "counterfeit"});
    m_list.Rescan();
    m_list.m_checkingLetter = 'E';
    Plug({"sound"});
    m_list.Rescan();
    m_list.m_checkingLetter = 0;
    m_list.Rescan();
    Plug({"sound", "limbo"});
    m_list.Rescan();
    EXPECT_EQ(Letters(), "DE");
    EXPECT_EQ(m_list.FindByLetter('E')->root, "sim:limbo");
}

TEST_F(SimulatedListTest, UnreadableMountTableListsSimulatedDrivesStill) {
    m_mountInfo = "/nonexistent/mountinfo";
    Plug({"sound"});
    m_list.Rescan();
    EXPECT_EQ(Letters(), "D");
}

TEST(DriveDisplayName, Table) {
    struct Case {
        char letter;
        const char* vendor;
        const char* product;
        const char* name;
    } cases[] = {
        {'E', "", "", "E:"},
        {'E', "SanDisk", "Cruzer Blade", "E:[SanDiskCruzer Blade]"},
        {'F', "Kingston", "", "F:[Kingston]"},
        {'G', "", "DataTraveler", "G:[DataTraveler]"},
        {'H', "金士顿", "U盘", "H:[金士顿U盘]"},
    };
    for (const Case& c : cases) {
        UDiskInfo info;
        info.letter = c.letter;
        info.vendor = c.vendor;
        info.product = c.product;
        info.revision = "1.00";  // never part of the name
        EXPECT_EQ(DriveDisplayName(info), c.name);
    }
}

TEST(UDiskInfoList, InstanceIsOneList) {
    EXPECT_EQ(&UDiskInfoList::Instance(), &UDiskInfoList::Instance());
}

// Real loop volumes, found through the live /sys and mount table with the loop switch on.
class LoopListTest : public ::testing::Test {
protected:
    LoopListTest()
        : m_list([] {
              DriveSources sources;
              sources.includeLoop = true;
              return sources;
          }) {}
    void SetUp() override {
        std::string why = test::LoopUnsupportedReason();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(m_dir.Ok());
    }
    // An ext4 image with label, on a loop device.
    std::unique_ptr<test::LoopDevice> Ext4Loop(const std::string& name, const std::string& label) {
        std::string image = m_dir / name;
        std::string output, error;
        EXPECT_TRUE(test::CreateImage(image, 48 << 20));
        EXPECT_TRUE(test::MakeFileSystem("ext4", image, {"-b", "4096", "-L", label}, &output))
            << output;
        auto loop = test::LoopDevice::Attach(image, false, &error);
        EXPECT_TRUE(loop) << error;
        return loop;
    }
    const UDiskInfo* ByDevice(const std::string& device) const {
        for (int i = 0; i < m_list.GetCount(); ++i) {
            if (m_list.GetAt(i)->device == device)
                return m_list.GetAt(i);
        }
        return nullptr;
    }

    test::TempDir m_dir;
    UDiskInfoList m_list;
};

TEST_F(LoopListTest, MountedVolumeIsListedWithWhatItsFileSystemSays) {
    // ext4 labels hold 16 bytes: a space and two accented letters fit.
    const std::string label = "Clé d'été 1";
    auto loop = Ext4Loop("stick.img", label);
    ASSERT_TRUE(loop);
    std::string mountPoint = m_dir / "USB DISK é";
    std::string error;
    ASSERT_TRUE(loop->Mount(mountPoint, "", &error)) << error;

    m_list.Rescan();
    const UDiskInfo* drive = ByDevice(loop->Path());
    ASSERT_NE(drive, nullptr);
    EXPECT_GE(drive->letter, 'D');
    EXPECT_LE(drive->letter, 'Z');
    EXPECT_EQ(drive->root, mountPoint);
    EXPECT_EQ(drive->label, label);
    EXPECT_EQ(drive->fileSystem, "ext4");
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(mountPoint.c_str(), &vfs), 0);
    EXPECT_EQ(drive->totalBytes, std::uint64_t{vfs.f_blocks} * vfs.f_frsize);
    EXPECT_EQ(drive->totalClusters, vfs.f_blocks);
    EXPECT_EQ(std::uint64_t{drive->sectorsPerCluster} * drive->bytesPerSector, vfs.f_frsize);
    EXPECT_EQ(drive->bytesPerSector, 512u);
    EXPECT_EQ(drive->freeClusters, vfs.f_bfree);
    // A loop device has no vendor and no product: it is named by its letter alone.
    EXPECT_EQ(drive->vendor, "");
    EXPECT_EQ(drive->product, "");
    EXPECT_EQ(DriveDisplayName(*drive), std::string(1, drive->letter) + ":");
    EXPECT_EQ(m_list.FindByLetter(drive->letter), drive);
    EXPECT_EQ(m_list.FindByRoot(mountPoint), drive);

    // Unmounted: gone from the list. Mounted again while attached: the same letter.
    char letter = drive->letter;
    ASSERT_EQ(::umount(mountPoint.c_str()), 0);
    m_list.Rescan();
    EXPECT_EQ(ByDevice(loop->Path()), nullptr);
    ASSERT_TRUE(loop->Mount(mountPoint, "", &error)) << error;
    m_list.Rescan();
    ASSERT_NE(ByDevice(loop->Path()), nullptr);
    EXPECT_EQ(ByDevice(loop->Path())->letter, letter);
}

TEST_F(LoopListTest, VolumesWithoutAMountedFileSystemAreNotListed) {
    // No file system at all, and an ext4 volume that nobody mounted.
    std::string blank = m_dir / "blank.img";
    ASSERT_TRUE(test::CreateImage(blank, 16 << 20));
    std::string error;
    auto empty = test::LoopDevice::Attach(blank, false, &error);
    ASSERT_TRUE(empty) << error;
    auto unmounted = Ext4Loop("unmounted.img", "IDLE");
    ASSERT_TRUE(unmounted);
    m_list.Rescan();
    EXPECT_EQ(ByDevice(empty->Path()), nullptr);
    EXPECT_EQ(ByDevice(unmounted->Path()), nullptr);
}

TEST_F(LoopListTest, VolumeGoneBetweenScanAndQueryIsSkipped) {
    auto loop = Ext4Loop("stick.img", "GONE");
    ASSERT_TRUE(loop);
    std::string mountPoint = m_dir / "mnt";
    std::string error;
    ASSERT_TRUE(loop->Mount(mountPoint, "", &error)) << error;
    // The rescan found the mount; by the time the drive is queried it is gone.
    ASSERT_EQ(::umount(mountPoint.c_str()), 0);
    EXPECT_FALSE(m_list.AddDrive('Q', mountPoint));
    EXPECT_EQ(m_list.GetCount(), 0);
}

TEST_F(LoopListTest, LoopVolumesNeedTheSwitch) {
    auto loop = Ext4Loop("stick.img", "SWITCH");
    ASSERT_TRUE(loop);
    std::string error;
    ASSERT_TRUE(loop->Mount(m_dir / "mnt", "", &error)) << error;
    UDiskInfoList without([] { return DriveSources{}; });
    without.Rescan();
    for (int i = 0; i < without.GetCount(); ++i)
        EXPECT_NE(without.GetAt(i)->device, loop->Path());
    m_list.Rescan();
    EXPECT_NE(ByDevice(loop->Path()), nullptr);
}

}  // namespace
}  // namespace kov
