// Which block devices are removable drives: the sysfs parsers, the decision per disk, the
// visible mount of a volume, and whole scans of recorded and hand-made sysfs trees (see
// tests/data/sysfs/README.md), then of the live system with real loop devices.
#include "drives/removable_linux.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/loop_device.h"

namespace kov {
namespace {

namespace fs = std::filesystem;

// Root of the recorded and hand-made sysfs trees and their mountinfo files; KOV_TEST_DATA_DIR
// comes from the build.
const std::string kSysfsData = std::string(KOV_TEST_DATA_DIR) + "/sysfs";

// Uses EXPECT rather than ASSERT, so an unreadable sample fails the test but still returns an
// empty table and the caller goes on.
std::vector<MountEntry> MountsOf(const std::string& sample) {
    auto mounts = ReadMountInfoFile(kSysfsData + "/" + sample, nullptr);
    EXPECT_TRUE(mounts) << sample;
    return mounts.value_or(std::vector<MountEntry>{});
}

// Returns the first volume with that name, or null. The pointer points into the caller's vector
// and is valid only while that vector lives unchanged.
const RemovableVolume* Find(const std::vector<RemovableVolume>& volumes, const std::string& name) {
    for (const RemovableVolume& v : volumes) {
        if (v.name == name)
            return &v;
    }
    return nullptr;
}

// Of the eight input lines, "no equals sign" has no separator and "=novalue" has an empty key;
// both are dropped, which leaves six.
TEST(ParseUevent, KeepsKeyValueLinesOnly) {
    auto values = ParseUevent(
        "MAJOR=8\nMINOR=17\nDEVNAME=sdb1\nDEVTYPE=partition\nno equals sign\n=novalue\n"
        "PARTNAME=My Stick=1\nEMPTY=\n");
    EXPECT_EQ(values.size(), 6u);
    EXPECT_EQ(values["DEVNAME"], "sdb1");
    EXPECT_EQ(values["DEVTYPE"], "partition");
    EXPECT_EQ(values["PARTNAME"], "My Stick=1");  // only the first '=' separates
    EXPECT_EQ(values["EMPTY"], "");
    EXPECT_TRUE(ParseUevent("").empty());
}

// Flags accept exactly "0" or "1" with at most one trailing newline, so a leading space or a
// second newline is rejected. Numbers span the full uint64_t range: UINT64_MAX parses, and one
// more overflows to nullopt. Device numbers need exactly one major:minor pair.
TEST(ParseSysfsValues, Table) {
    struct FlagCase {
        const char* text;
        std::optional<bool> value;
    } flags[] = {{"0\n", false},        {"1\n", true},      {"1", true},
                 {"2\n", std::nullopt}, {"", std::nullopt}, {"1\n\n", std::nullopt},
                 {" 1\n", std::nullopt}};
    // The text is quoted in the failure message so that an empty or whitespace-only input can be
    // seen.
    for (const FlagCase& c : flags)
        EXPECT_EQ(ParseSysfsFlag(c.text), c.value) << "'" << c.text << "'";

    struct NumberCase {
        const char* text;
        std::optional<std::uint64_t> value;
    } numbers[] = {{"30031872\n", 30031872u},
                   {"0\n", 0u},
                   {"18446744073709551615\n", UINT64_MAX},
                   {"18446744073709551616\n", std::nullopt},
                   {"-1\n", std::nullopt},
                   {"12 \n", std::nullopt},
                   {"\n", std::nullopt}};
    for (const NumberCase& c : numbers)
        EXPECT_EQ(ParseSysfsNumber(c.text), c.value) << "'" << c.text << "'";

    struct DevCase {
        const char* text;
        bool ok;
        unsigned major, minor;
    } devs[] = {{"8:17\n", true, 8, 17},        {"259:0", true, 259, 0}, {"7:\n", false, 0, 0},
                {":1\n", false, 0, 0},          {"8-17\n", false, 0, 0}, {"8:17:1\n", false, 0, 0},
                {"not-a-device\n", false, 0, 0}};
    for (const DevCase& c : devs) {
        auto dev = ParseDevNumbers(c.text);
        ASSERT_EQ(dev.has_value(), c.ok) << c.text;
        if (dev) {
            EXPECT_EQ(dev->first, c.major);
            EXPECT_EQ(dev->second, c.minor);
        }
    }
}

// Facts are given by position; the named fields are removable, mmcCardType, deviceMapper, loop and
// sizeSectors. The cases show the order of the checks: device-mapper beats USB ("dm-1"), sr beats
// USB ("sr1"), the loop switch beats an empty medium ("loop0"), and a size of 0 turns a USB,
// removable or switched-on loop disk into NoMedium.
TEST(ClassifyDisk, Table) {
    struct Case {
        const char* what;
        DiskFacts facts;
        bool includeLoop;
        DiskVerdict verdict;
    } cases[] = {
        {"usb stick", {"sdb", true, true, "", false, false, 1000}, false, DiskVerdict::UsbDisk},
        {"usb disk that says fixed",
         {"sdc", false, true, "", false, false, 1000},
         false,
         DiskVerdict::UsbDisk},
        {"usb, removable unreadable",
         {"sdf", std::nullopt, true, "", false, false, 1000},
         false,
         DiskVerdict::UsbDisk},
        {"empty card reader",
         {"sdd", true, true, "", false, false, 0},
         false,
         DiskVerdict::NoMedium},
        {"sd card",
         {"mmcblk0", false, false, "SD", false, false, 1000},
         false,
         DiskVerdict::SdCard},
        {"mmc card of unknown type",
         {"mmcblk0", false, false, "", false, false, 1000},
         false,
         DiskVerdict::SdCard},
        {"emmc", {"mmcblk1", false, false, "MMC", false, false, 1000}, false, DiskVerdict::Fixed},
        {"sdio", {"mmcblk2", false, false, "SDIO", false, false, 1000}, false, DiskVerdict::Fixed},
        {"removable flag",
         {"sdx", true, false, "", false, false, 1000},
         false,
         DiskVerdict::RemovableMedium},
        {"removable flag, no medium",
         {"sdx", true, false, "", false, false, 0},
         false,
         DiskVerdict::NoMedium},
        {"sata disk", {"sda", false, false, "", false, false, 1000}, false, DiskVerdict::Fixed},
        {"nvme disk", {"nvme0n1", false, false, "", false, false, 1000}, false, DiskVerdict::Fixed},
        {"disk with unreadable removable",
         {"sda", std::nullopt, false, "", false, false, 1000},
         false,
         DiskVerdict::Fixed},
        {"dvd drive", {"sr0", true, false, "", false, false, 1000}, false, DiskVerdict::Optical},
        {"usb dvd drive", {"sr1", true, true, "", false, false, 1000}, false, DiskVerdict::Optical},
        {"zram", {"zram0", false, false, "", false, false, 1000}, true, DiskVerdict::Virtual},
        {"device-mapper by name",
         {"dm-0", false, false, "", false, false, 1000},
         true,
         DiskVerdict::Virtual},
        {"device-mapper over usb",
         {"dm-1", false, true, "", true, false, 1000},
         true,
         DiskVerdict::Virtual},
        {"loop without the switch",
         {"loop0", false, false, "", false, true, 1000},
         false,
         DiskVerdict::LoopExcluded},
        {"loop with the switch",
         {"loop0", false, false, "", false, true, 1000},
         true,
         DiskVerdict::LoopDevice},
        {"detached loop", {"loop5", false, false, "", false, true, 0}, true, DiskVerdict::NoMedium},
    };
    for (const Case& c : cases) {
        DiskVerdict verdict = ClassifyDisk(c.facts, c.includeLoop);
        EXPECT_EQ(verdict, c.verdict) << c.what << ": got " << DiskVerdictName(verdict);
        // The expected "taken" is derived from the expected verdict. Only these four verdicts make
        // a disk a candidate, so IsTaken is checked against every verdict in the table.
        bool taken = c.verdict == DiskVerdict::UsbDisk || c.verdict == DiskVerdict::SdCard ||
                     c.verdict == DiskVerdict::RemovableMedium ||
                     c.verdict == DiskVerdict::LoopDevice;
        EXPECT_EQ(IsTaken(verdict), taken) << c.what;
    }
}

// VisibleMountOf takes the device's major and minor numbers; 8:17 is sdb1 in the recorded table.
TEST(VisibleMountOf, PrefersTheWholeFileSystemAndSkipsCoveredMounts) {
    std::vector<MountEntry> mounts = MountsOf("usb_desktop.mountinfo");
    // sdb1 is bind-mounted in part first, then whole at two places: the first whole one wins.
    const MountEntry* stick = VisibleMountOf(mounts, 8, 17);
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->mountPoint, "/media/user/USB DISK");
    // sdh1 has a tmpfs mounted over it: not visible.
    EXPECT_EQ(VisibleMountOf(mounts, 8, 113), nullptr);
    // A device number with no usable entry in the table also gives null.
    EXPECT_EQ(VisibleMountOf(mounts, 8, 99), nullptr);

    // Only a part of the file system mounted: that part is what is visible.
    auto partOnly = ParseMountInfo(
        "481 28 8:17 /DCIM /home/user/Photos rw - vfat /dev/sdb1 rw\n"
        "482 28 8:17 /Music /home/user/Music rw - vfat /dev/sdb1 rw\n");
    // With only bind mounts of subfolders, the first listed one is returned.
    const MountEntry* part = VisibleMountOf(partOnly, 8, 17);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->mountPoint, "/home/user/Photos");

    // The same device mounted twice at one place is still visible there.
    auto twice = ParseMountInfo(
        "481 28 8:17 / /media/a rw - vfat /dev/sdb1 rw\n"
        "482 28 8:17 / /media/a rw - vfat /dev/sdb1 rw\n");
    // Two identical entries at one mount point must not be taken as one covering the other.
    ASSERT_NE(VisibleMountOf(twice, 8, 17), nullptr);
    EXPECT_EQ(VisibleMountOf(twice, 8, 17)->mountPoint, "/media/a");
}

// Reads each disk's facts from the hand-made tree and classifies them with the loop switch off.
// That is why detached loop1 is still LoopExcluded rather than NoMedium.
TEST(ReadDiskFacts, VerdictsOnTheHandMadeDesktop) {
    struct Case {
        const char* disk;
        DiskVerdict verdict;
    } cases[] = {
        {"sda", DiskVerdict::Fixed},          {"nvme0n1", DiskVerdict::Fixed},
        {"sdb", DiskVerdict::UsbDisk},        {"sdc", DiskVerdict::UsbDisk},
        {"sdd", DiskVerdict::NoMedium},       {"sdf", DiskVerdict::UsbDisk},
        {"sdg", DiskVerdict::UsbDisk},        {"sdh", DiskVerdict::UsbDisk},
        {"mmcblk0", DiskVerdict::SdCard},     {"mmcblk1", DiskVerdict::Fixed},
        {"mmcblk1boot0", DiskVerdict::Fixed}, {"sr0", DiskVerdict::Optical},
        {"dm-0", DiskVerdict::Virtual},       {"zram0", DiskVerdict::Virtual},
        {"loop0", DiskVerdict::LoopExcluded}, {"loop1", DiskVerdict::LoopExcluded},
    };
    const std::string root = kSysfsData + "/usb_desktop";
    for (const Case& c : cases) {
        // ASSERT stops the test here, so the unchecked dereferences of sdb's facts below run only
        // if every listed disk was readable.
        auto facts = ReadDiskFacts(root, c.disk);
        ASSERT_TRUE(facts) << c.disk;
        EXPECT_EQ(ClassifyDisk(*facts, false), c.verdict)
            << c.disk << ": got " << DiskVerdictName(ClassifyDisk(*facts, false));
    }
    auto stick = ReadDiskFacts(root, "sdb");
    EXPECT_EQ(stick->removable, true);
    // sizeSectors is the raw value of the sysfs size attribute.
    EXPECT_EQ(stick->sizeSectors, 30031872u);
    EXPECT_TRUE(ReadDiskFacts(root, "dm-0")->deviceMapper);
    EXPECT_TRUE(ReadDiskFacts(root, "loop0")->loop);
    EXPECT_EQ(ReadDiskFacts(root, "mmcblk0")->mmcCardType, "SD");
    EXPECT_EQ(ReadDiskFacts(root, "mmcblk1")->mmcCardType, "MMC");
    // A folder where the removable attribute should be: unreadable, not a crash.
    EXPECT_EQ(ReadDiskFacts(root, "sdf")->removable, std::nullopt);
    // The disk that vanished, and one that never was.
    EXPECT_FALSE(ReadDiskFacts(root, "sde"));
    // sde has a block/ entry whose disk is gone, and sdz has none. Both give nullopt rather than
    // partial facts.
    EXPECT_FALSE(ReadDiskFacts(root, "sdz"));
    // A missing sysfs root yields nothing for any disk.
    EXPECT_FALSE(ReadDiskFacts(kSysfsData + "/no such tree", "sdb"));
}

// The fields of one volume as the scan should report them; empty strings mean not mounted.
struct ExpectedVolume {
    const char* name;
    const char* node;
    const char* key;
    const char* mountPoint;
    const char* fsType;
};

// Compares the volumes in order, so the scan must return them exactly in the expected sequence.
void ExpectVolumes(const std::vector<RemovableVolume>& volumes,
                   const std::vector<ExpectedVolume>& expected) {
    // ASSERT returns from this helper before the loop can index past the end of a shorter result.
    ASSERT_EQ(volumes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ExpectedVolume& e = expected[i];
        EXPECT_EQ(volumes[i].name, e.name) << i;
        EXPECT_EQ(volumes[i].node, e.node) << e.name;
        EXPECT_EQ(volumes[i].key, e.key) << e.name;
        EXPECT_EQ(volumes[i].mountPoint, e.mountPoint) << e.name;
        EXPECT_EQ(volumes[i].fsType, e.fsType) << e.name;
    }
}

// The expected list runs in name order, each disk before its partitions. The key is the name, "@",
// and a number that partitions share with their disk (sdb@21, sdb1@21). sdb is listed unmounted
// because only its partition is mounted, while sdc is mounted whole.
TEST(ScanRemovableVolumes, HandMadeDesktop) {
    const std::string root = kSysfsData + "/usb_desktop";
    std::vector<MountEntry> mounts = MountsOf("usb_desktop.mountinfo");
    std::vector<RemovableVolume> volumes = ScanRemovableVolumes(root, mounts, false);
    // Fixed, virtual, optical and loop disks are left out; so are the empty card reader, the
    // vanished disk and the partition whose dev attribute is malformed.
    ExpectVolumes(volumes,
                  {
                      {"mmcblk0", "/dev/mmcblk0", "mmcblk0@30", "", ""},
                      {"mmcblk0p1", "/dev/mmcblk0p1", "mmcblk0p1@30", "/media/user/SD 卡", "vfat"},
                      {"sdb", "/dev/sdb", "sdb@21", "", ""},
                      {"sdb1", "/dev/sdb1", "sdb1@21", "/media/user/USB DISK", "vfat"},
                      {"sdc", "/dev/sdc", "sdc@22", "/media/user/Données Été", "exfat"},
                      {"sdf", "/dev/sdf", "sdf@25", "", ""},
                      {"sdf1", "/dev/sdf1", "sdf1@25", "/media/user/STICK", "vfat"},
                      {"sdg", "/dev/sdg", "sdg@26", "", ""},
                      {"sdh", "/dev/sdh", "sdh@27", "", ""},
                      {"sdh1", "/dev/sdh1", "sdh1@27", "", ""},
                  });
    // A partition's record carries its disk's name and verdict, plus its own device numbers, 8:17,
    // as in the mount table.
    EXPECT_EQ(Find(volumes, "sdb1")->disk, "sdb");
    EXPECT_EQ(Find(volumes, "sdb1")->major, 8u);
    EXPECT_EQ(Find(volumes, "sdb1")->minor, 17u);
    EXPECT_EQ(Find(volumes, "sdb1")->verdict, DiskVerdict::UsbDisk);
    EXPECT_EQ(Find(volumes, "mmcblk0p1")->verdict, DiskVerdict::SdCard);

    // With the loop switch the mounted loop device joins; the detached one does not.
    std::vector<RemovableVolume> withLoop = ScanRemovableVolumes(root, mounts, true);
    // Only loop0 is added. It is mounted, and the switch turns LoopExcluded into LoopDevice.
    ASSERT_EQ(withLoop.size(), volumes.size() + 1);
    ASSERT_NE(Find(withLoop, "loop0"), nullptr);
    EXPECT_EQ(Find(withLoop, "loop0")->mountPoint, "/snap/core/1");
    // loop1 has no medium, so the switch alone does not list it.
    EXPECT_EQ(Find(withLoop, "loop1"), nullptr);

    // Without a mount table the disks are still there, with nothing mounted.
    std::vector<RemovableVolume> unmounted = ScanRemovableVolumes(root, {}, false);
    ASSERT_EQ(unmounted.size(), volumes.size());
    for (const RemovableVolume& v : unmounted)
        EXPECT_TRUE(v.mountPoint.empty()) << v.name;
}

// A tree recorded from a virtual machine: a virtio disk, zram and loop devices, one of them
// mounted.
TEST(ScanRemovableVolumes, RecordedFromThisMachine) {
    const std::string root = kSysfsData + "/this_machine";
    std::vector<MountEntry> mounts = MountsOf("this_machine.mountinfo");
    // The virtio system disk and zram never count; loop devices only with the switch.
    EXPECT_TRUE(ScanRemovableVolumes(root, mounts, false).empty());
    ExpectVolumes(ScanRemovableVolumes(root, mounts, true),
                  {{"loop1", "/dev/loop1", "loop1@612", "/tmp/rec/REC stick", "ext4"}});
    EXPECT_EQ(ClassifyDisk(*ReadDiskFacts(root, "vda"), true), DiskVerdict::Fixed);
    EXPECT_EQ(ClassifyDisk(*ReadDiskFacts(root, "zram0"), true), DiskVerdict::Virtual);
    // loop5 is recorded detached, so it has no medium even with the switch on.
    EXPECT_EQ(ClassifyDisk(*ReadDiskFacts(root, "loop5"), true), DiskVerdict::NoMedium);
}

// Each broken tree must give an empty list, with no exception or endless loop.
TEST(ScanRemovableVolumes, BrokenTreesGiveNothingOrWhatIsReadable) {
    EXPECT_TRUE(ScanRemovableVolumes(kSysfsData + "/no such tree", {}, true).empty());
    test::TempDir dir;
    ASSERT_TRUE(dir.Ok());
    // A tree without block/, and one whose block/ holds only links to nowhere.
    EXPECT_TRUE(ScanRemovableVolumes(dir.Path(), {}, true).empty());
    fs::create_directories(dir / "block");
    // A dangling link: its target folder does not exist in the temporary tree.
    fs::create_symlink("../devices/virtual/block/loop9", dir / "block/loop9");
    fs::create_symlink("loop", dir / "block/loop");  // a link to itself, in effect
    EXPECT_TRUE(ScanRemovableVolumes(dir.Path(), {}, true).empty());
}

// Simulates an unplug happening between two scans over a private copy, so the shared test data is
// never changed.
TEST(ScanRemovableVolumes, DiskRemovedWhileItsTreeIsRead) {
    // A copy of the hand-made desktop whose USB stick goes away: first its partition folder
    // (as the kernel removes partitions before their disk), then the whole disk.
    test::TempDir dir;
    ASSERT_TRUE(dir.Ok());
    // copy_symlinks copies the block/ links as links rather than copying the folders they point
    // to.
    fs::copy(kSysfsData + "/usb_desktop", dir.Path(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    std::vector<MountEntry> mounts = MountsOf("usb_desktop.mountinfo");
    // canonical follows block/sdb to the disk's own folder. Removing that folder leaves the link
    // dangling, as after a real unplug.
    fs::path disk = fs::canonical(fs::path(dir.Path()) / "block/sdb");
    // With its partition folder gone, the disk is still listed but sdb1 is not.
    fs::remove_all(disk / "sdb1");
    auto volumes = ScanRemovableVolumes(dir.Path(), mounts, false);
    EXPECT_NE(Find(volumes, "sdb"), nullptr);
    EXPECT_EQ(Find(volumes, "sdb1"), nullptr);
    fs::remove_all(disk);
    volumes = ScanRemovableVolumes(dir.Path(), mounts, false);
    EXPECT_EQ(Find(volumes, "sdb"), nullptr);
    // The other disks are still found after sdb's removal.
    EXPECT_NE(Find(volumes, "sdc"), nullptr);
}

// ReadSysfsStorageStrings takes device numbers; 8:17 is the partition sdb1, and the strings come
// from its disk sdb.
TEST(ReadSysfsStorageStrings, PaddedDescriptorStringsOfTheHandMadeStick) {
    const std::string root = kSysfsData + "/usb_desktop";
    // A partition is followed to its disk. The fixed-width fields end where two spaces start,
    // so the 8-byte vendor keeps the one space that parts it from the product in the name.
    StorageStrings strings = ReadSysfsStorageStrings(root, 8, 17);
    // The trailing space is kept on purpose, so that vendor + product reads "SanDisk Cruzer
    // Blade".
    EXPECT_EQ(strings.vendor, "SanDisk ");
    EXPECT_EQ(strings.product, "Cruzer Blade");
    EXPECT_EQ(strings.revision, "1.00");
    // An SD card has no SCSI strings; the recorded loop device none at all.
    EXPECT_EQ(ReadSysfsStorageStrings(root, 179, 1).vendor, "");
    // 7:1 is the mounted loop1 of the recorded machine; all three strings come back empty.
    StorageStrings loop = ReadSysfsStorageStrings(kSysfsData + "/this_machine", 7, 1);
    EXPECT_EQ(loop.vendor + loop.product + loop.revision, "");
}

// A failed read returns nullopt and writes a message naming the path into error.
TEST(ReadMountInfoFile, UnreadableAndMalformedTables) {
    std::string error;
    EXPECT_FALSE(ReadMountInfoFile(kSysfsData + "/no such file", &error));
    EXPECT_NE(error.find("no such file"), std::string::npos);
    // A folder opens but cannot be read as a file, so it fails too.
    EXPECT_FALSE(ReadMountInfoFile(kSysfsData, &error));  // a folder
    // The malformed line is skipped; everything else is read.
    auto mounts = ReadMountInfoFile(kSysfsData + "/usb_desktop.mountinfo", &error);
    ASSERT_TRUE(mounts);
    // The recorded table has one malformed line; the 18 well-formed entries remain.
    EXPECT_EQ(mounts->size(), 18u);
    // The live table must always be readable; error is printed if it is not.
    EXPECT_TRUE(ReadMountInfoFile("/proc/self/mountinfo", &error)) << error;
}

// Each FromEnvironment call takes a snapshot, so the variables are changed between calls and the
// snapshots checked afterwards. The variables are unset again because the environment is shared by
// the whole process.
TEST(DriveSources, FromTheEnvironment) {
    ::setenv(kIncludeLoopEnv, "1", 1);
    ::setenv("KOV_UDISK_SIMULATE", "sound;counterfeit", 1);
    // KOV_UDISK_SIMULATE is split at ';' and each model gets the "sim:" prefix.
    DriveSources on = DriveSources::FromEnvironment();
    ::setenv(kIncludeLoopEnv, "yes", 1);
    ::unsetenv("KOV_UDISK_SIMULATE");
    DriveSources other = DriveSources::FromEnvironment();
    ::setenv(kIncludeLoopEnv, "/dev/loop3,loop12,/dev/sda", 1);
    // A list of names switches loop devices on and keeps only the loop ones, without "/dev/":
    // "/dev/loop3" becomes "loop3", and "/dev/sda" is dropped.
    DriveSources named = DriveSources::FromEnvironment();
    ::unsetenv(kIncludeLoopEnv);
    // With nothing set, the sources point at the live /sys and the process's own mount table.
    DriveSources off = DriveSources::FromEnvironment();
    EXPECT_TRUE(on.includeLoop);
    EXPECT_EQ(on.simulated, (std::vector<std::string>{"sim:sound", "sim:counterfeit"}));
    EXPECT_FALSE(other.includeLoop);  // only "1" switches it on, or loop devices it names
    EXPECT_TRUE(other.simulated.empty());
    EXPECT_TRUE(named.includeLoop);
    EXPECT_EQ(named.onlyLoops, (std::vector<std::string>{"loop3", "loop12"}));
    EXPECT_TRUE(on.onlyLoops.empty());
    EXPECT_FALSE(off.includeLoop);
    EXPECT_EQ(off.sysfsRoot, "/sys");
    EXPECT_EQ(off.mountInfoPath, "/proc/self/mountinfo");
}

// The live system: real loop devices, found through the real /sys and mount table.
class LiveScanTest : public ::testing::Test {
protected:
    // GTEST_SKIP in SetUp skips the test body as well, so the loop tests do not fail on systems
    // that cannot attach loop devices.
    void SetUp() override {
        std::string why = test::LoopUnsupportedReason();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(m_dir.Ok());
    }
    // Reads the mount table again on each call, so mounts made since the last scan are seen; only
    // is passed on as the list of allowed loop names.
    std::vector<RemovableVolume> Scan(bool includeLoop, const std::vector<std::string>& only = {}) {
        auto mounts = ReadMountInfoFile("/proc/self/mountinfo", nullptr);
        EXPECT_TRUE(mounts);
        return ScanRemovableVolumes("/sys", mounts.value_or(std::vector<MountEntry>{}), includeLoop,
                                    only);
    }
    // Matches by device node, e.g. "/dev/loop3", the form LoopDevice::Path() returns.
    static const RemovableVolume* ByNode(const std::vector<RemovableVolume>& volumes,
                                         const std::string& node) {
        for (const RemovableVolume& v : volumes) {
            if (v.node == node)
                return &v;
        }
        return nullptr;
    }
    // Holds the images and mount points for one test.
    test::TempDir m_dir;
};

TEST_F(LiveScanTest, MountedLoopVolumeOnlyWithTheSwitch) {
    std::string image = m_dir / "stick.img";
    std::string output;
    // 32 << 20 is a 32 MiB image.
    ASSERT_TRUE(test::CreateImage(image, 32 << 20));
    ASSERT_TRUE(test::MakeFileSystem("ext4", image, {}, &output)) << output;
    std::string error;
    auto loop = test::LoopDevice::Attach(image, false, &error);
    ASSERT_TRUE(loop) << error;

    // An attached but unmounted loop device is still a volume, with an empty mount point.
    const std::vector<RemovableVolume> first = Scan(true);
    const RemovableVolume* unmounted = ByNode(first, loop->Path());
    ASSERT_NE(unmounted, nullptr);
    EXPECT_TRUE(unmounted->mountPoint.empty());
    EXPECT_EQ(unmounted->verdict, DiskVerdict::LoopDevice);

    // The space and the accented letter check that such mount points come through the mount table
    // unchanged.
    std::string mountPoint = m_dir / "mount point é";
    ASSERT_TRUE(loop->Mount(mountPoint, "", &error)) << error;
    auto volumes = Scan(true);
    const RemovableVolume* mounted = ByNode(volumes, loop->Path());
    ASSERT_NE(mounted, nullptr);
    EXPECT_EQ(mounted->mountPoint, mountPoint);
    EXPECT_EQ(mounted->fsType, "ext4");
    struct stat st {};
    ASSERT_EQ(::stat(loop->Path().c_str(), &st), 0);
    // The recorded numbers must match the device node's own st_rdev.
    EXPECT_EQ(mounted->major, major(st.st_rdev));
    EXPECT_EQ(mounted->minor, minor(st.st_rdev));
    EXPECT_EQ(ByNode(Scan(false), loop->Path()), nullptr);
    // Named loop devices only: this one when it is named, never when others are.
    const std::string name = loop->Path().substr(5);
    const std::vector<RemovableVolume> named = Scan(true, {name});
    EXPECT_NE(ByNode(named, loop->Path()), nullptr);
    for (const RemovableVolume& v : named)
        EXPECT_TRUE(v.disk == name || v.verdict != DiskVerdict::LoopDevice) << v.node;
    // A name such as "looploop3" matches no device, so this one is left out.
    EXPECT_EQ(ByNode(Scan(true, {"loop" + name}), loop->Path()), nullptr);
}

TEST_F(LiveScanTest, ReattachedLoopIsANewVolume) {
    std::string image = m_dir / "stick.img";
    ASSERT_TRUE(test::CreateImage(image, 8 << 20));
    std::string error;
    auto first = test::LoopDevice::Attach(image, false, &error);
    ASSERT_TRUE(first) << error;
    const std::vector<RemovableVolume> scanned = Scan(true);
    const RemovableVolume* before = ByNode(scanned, first->Path());
    ASSERT_NE(before, nullptr);
    std::string key = before->key;
    // The node is saved now, because after first.reset() its Path() can no longer be asked for the
    // message.
    std::string node = first->Path();
    // The first attachment's handle is dropped before the same image is attached again, so the
    // second attach may land on the same loop device.
    first.reset();
    auto second = test::LoopDevice::Attach(image, false, &error);
    ASSERT_TRUE(second) << error;
    auto volumes = Scan(true);
    const RemovableVolume* after = ByNode(volumes, second->Path());
    ASSERT_NE(after, nullptr);
    // The kernel numbers every new medium: the same image again, even on the same loop
    // device, is not the volume that was there before.
    EXPECT_NE(after->key, key) << node << " then " << second->Path();
}

TEST_F(LiveScanTest, PartitionsOfALoopDisk) {
    // One MBR partition from 1 MiB, formatted FAT: the partition is a volume of its own.
    std::string image = m_dir / "partitioned.img";
    ASSERT_TRUE(test::CreateImage(image, 32 << 20));
    {
        // in|out opens the file without truncating it; the block scope closes it before mkfs.vfat
        // reads the image.
        std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
        unsigned char entry[16] = {0, 0, 0, 0, 0x0c, 0, 0, 0, 0x00, 0x08, 0, 0, 0x00, 0xF0, 0, 0};
        // 0x1BE is where the MBR partition table starts, and 510 holds the two-byte boot
        // signature. Only one entry is written.
        f.seekp(0x1BE);
        f.write(reinterpret_cast<const char*>(entry), sizeof entry);
        f.seekp(510);
        f.write("\x55\xAA", 2);
    }
    std::string output;
    if (!test::HaveProgram("mkfs.vfat"))
        GTEST_SKIP() << "mkfs.vfat is not installed";
    // The file system starts at sector 2048, which is 1 MiB with 512-byte sectors. Its size,
    // 30720, counts 1 KiB blocks, so 30 MiB, which ends inside the 32 MiB image.
    ASSERT_EQ(test::RunProgram({"mkfs.vfat", "--offset", "2048", image, "30720"}, &output), 0)
        << output;
    std::string attachOutput;
    // --show prints the node chosen by --find, followed by a newline; --partscan makes the kernel
    // read the partition table.
    ASSERT_EQ(test::RunProgram({"losetup", "--find", "--show", "--partscan", image}, &attachOutput),
              0)
        << attachOutput;
    // Strips the trailing newline so that node is a usable path.
    while (!attachOutput.empty() && attachOutput.back() == '\n')
        attachOutput.pop_back();
    const std::string node = attachOutput;
    // Detaches the loop device whenever the test leaves, including through an ASSERT or a skip
    // below.
    struct Detach {
        std::string node;
        ~Detach() { test::RunProgram({"losetup", "--detach", node}); }
    } detach{node};
    // Partitions of a loop device are named with "p1": /dev/loop3 gives /dev/loop3p1.
    std::string partition = node + "p1";
    if (!fs::exists("/sys/class/block/" + fs::path(partition).filename().string())) {
        GTEST_SKIP() << "the kernel found no partition on " << node
                     << " (no MBR partition support)";
    }
    auto volumes = Scan(true);
    ASSERT_NE(ByNode(volumes, node), nullptr);
    const RemovableVolume* part = ByNode(volumes, partition);
    ASSERT_NE(part, nullptr);
    // The partition's disk is the bare name of the loop device, e.g. "loop3".
    EXPECT_EQ(part->disk, fs::path(node).filename().string());
}

}  // namespace
}  // namespace kov
