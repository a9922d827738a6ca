// Removable drives from the disk service's answer: the verdict per disk, and the volumes of the
// hand-made desktop (tests/data/sysfs/usb_desktop) as the service would describe that machine,
// which must be the ones the sysfs scan finds there, with the same identities and mounts.
#include "drives/udisks2_discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/loop_device.h"

namespace kov {
namespace {

// The hand-made sysfs tree; its mount table sits next to it at kDesktop + ".mountinfo".
const std::string kDesktop = std::string(KOV_TEST_DATA_DIR) + "/sysfs/usb_desktop";

// Sizes are given in 512-byte sectors, so sda's 500118192 sectors become 256060514304 bytes.
constexpr std::uint64_t kSector = 512;

// One block device as the service shows it; drive facts are filled in by DriveOf.
UDisks2Volume Block(const std::string& name, unsigned major, unsigned minor,
                    std::uint64_t sectors) {
    // The major and minor given here are what fall-back keys such as "mmcblk0@179:0" are built
    // from.
    UDisks2Volume v;
    v.object = "/org/freedesktop/UDisks2/block_devices/" + name;
    v.device = "/dev/" + name;
    v.major = major;
    v.minor = minor;
    v.size = sectors * kSector;
    v.hintSystem = true;  // the service's default for anything it does not know better
    return v;
}

// Copies the drive facts from the disk, so the disk must be fully shaped, by the usb or mmc helper
// or by hand, before its partitions are made. partitionTable points back at the disk's object
// path, which ties the partition to its parent.
UDisks2Volume Partition(const UDisks2Volume& disk, const std::string& name, unsigned minor,
                        std::uint32_t number, std::uint64_t sectors) {
    UDisks2Volume v = Block(name, disk.major, minor, sectors);
    v.isPartition = true;
    v.partitionNumber = number;
    v.partitionTable = disk.object;
    v.drive = disk.drive;
    v.connectionBus = disk.connectionBus;
    v.mediaRemovable = disk.mediaRemovable;
    v.optical = disk.optical;
    v.hintSystem = disk.hintSystem;
    return v;
}

// Returns the same volume, so it can be applied straight to all.back() right after a push_back.
UDisks2Volume& Mounted(UDisks2Volume& v, const std::string& type,
                       std::vector<std::string> mountPoints) {
    v.hasFilesystem = true;
    v.type = type;
    v.mountPoints = std::move(mountPoints);
    return v;
}

// The hand-made desktop as the service would describe it: what its udev rules and its drive
// objects say of each disk (USB and MMC disks and removable media are not system devices, the
// eMMC boot area is ignored, loop and device-mapper devices have no drive). The service knows
// neither the disk that vanished (sde) nor the partition whose dev attribute is malformed.
std::vector<UDisks2Volume> ServiceViewOfTheDesktop() {
    std::vector<UDisks2Volume> all;
    // Turns a block into a USB drive whose drive path comes from the device name:
    // "/dev/sdb".substr(5) gives "sdb". It also clears hintSystem, which Block sets.
    auto usb = [](UDisks2Volume v, bool mediaRemovable) {
        v.drive = "/org/freedesktop/UDisks2/drives/" + v.device.substr(5);
        v.connectionBus = "usb";
        v.removable = true;
        v.mediaRemovable = mediaRemovable;
        v.hintSystem = false;
        return v;
    };
    UDisks2Volume sda = Block("sda", 8, 0, 500118192);
    sda.drive = "/org/freedesktop/UDisks2/drives/Samsung_SSD_860";
    all.push_back(sda);
    all.push_back(Partition(sda, "sda1", 1, 1, 1048576));
    Mounted(all.back(), "vfat", {"/boot/efi"});
    all.push_back(Partition(sda, "sda2", 2, 2, 499067904));
    Mounted(all.back(), "ext4", {"/"});

    UDisks2Volume nvme = Block("nvme0n1", 259, 0, 1000215216);
    nvme.drive = "/org/freedesktop/UDisks2/drives/nvme0";
    all.push_back(nvme);
    all.push_back(Partition(nvme, "nvme0n1p1", 1, 1, 1048576));
    all.push_back(Partition(nvme, "nvme0n1p2", 2, 2, 999165952));
    Mounted(all.back(), "ext4", {"/home"});

    // sdb is a stick with one partition mounted in three places. The first of them is the one that
    // stands in when there is no mount table.
    UDisks2Volume sdb = usb(Block("sdb", 8, 16, 30031872), true);
    sdb.vendor = "SanDisk";
    sdb.model = "Cruzer Blade";
    all.push_back(sdb);
    all.push_back(Partition(sdb, "sdb1", 17, 1, 30029824));
    Mounted(all.back(), "vfat",
            {"/home/user/Photos", "/media/user/USB DISK", "/media/user/USB DISK1"});

    // sdc has no partition table; its file system sits on the whole disk.
    UDisks2Volume sdc = usb(Block("sdc", 8, 32, 1953458176), false);
    all.push_back(sdc);
    Mounted(all.back(), "exfat", {"/media/user/Données Été"});

    // sdd has zero sectors, like a reader with no card.
    all.push_back(usb(Block("sdd", 8, 48, 0), true));

    UDisks2Volume sdf = usb(Block("sdf", 8, 80, 15633408), true);
    all.push_back(sdf);
    all.push_back(Partition(sdf, "sdf1", 81, 1, 15631360));
    Mounted(all.back(), "vfat", {"/media/user/STICK"});

    // sdg has a medium but no partitions.
    all.push_back(usb(Block("sdg", 8, 96, 7831552), true));

    UDisks2Volume sdh = usb(Block("sdh", 8, 112, 7831552), true);
    all.push_back(sdh);
    all.push_back(Partition(sdh, "sdh1", 113, 1, 7829504));
    Mounted(all.back(), "vfat", {"/media/user/COVERED"});

    auto mmc = [](UDisks2Volume v) {
        v.drive = "/org/freedesktop/UDisks2/drives/" + v.device.substr(5);
        v.connectionBus = "sdio";
        v.hintSystem = false;
        return v;
    };
    UDisks2Volume sd = mmc(Block("mmcblk0", 179, 0, 62333952));
    all.push_back(sd);
    all.push_back(Partition(sd, "mmcblk0p1", 1, 1, 62325760));
    Mounted(all.back(), "vfat", {"/media/user/SD 卡"});
    UDisks2Volume emmc = mmc(Block("mmcblk1", 179, 32, 30535680));
    all.push_back(emmc);
    all.push_back(Partition(emmc, "mmcblk1p1", 33, 1, 30533632));
    Mounted(all.back(), "ext4", {"/mnt/emmc"});
    // hintIgnore marks the eMMC boot area.
    UDisks2Volume boot = mmc(Block("mmcblk1boot0", 179, 64, 8192));
    boot.hintIgnore = true;
    all.push_back(boot);

    UDisks2Volume dvd = Block("sr0", 11, 0, 1433600);
    dvd.drive = "/org/freedesktop/UDisks2/drives/DVD";
    dvd.mediaRemovable = true;
    dvd.optical = true;
    dvd.hintSystem = false;
    all.push_back(dvd);
    Mounted(all.back(), "iso9660", {"/media/user/DVD"});

    // dm-0 and zram0 get no drive and keep Block's system hint.
    all.push_back(Block("dm-0", 254, 0, 30027776));
    Mounted(all.back(), "ext4", {"/media/user/secret"});
    all.push_back(Block("zram0", 252, 0, 16777216));
    UDisks2Volume loop0 = Block("loop0", 7, 0, 131072);
    loop0.isLoop = true;
    loop0.backingFile = "/home/user/disk images/stick.img";
    all.push_back(loop0);
    Mounted(all.back(), "squashfs", {"/snap/core/1"});
    // loop1 has no backing file and a size of zero.
    UDisks2Volume loop1 = Block("loop1", 7, 1, 0);
    loop1.isLoop = true;
    all.push_back(loop1);
    // Devices still without a drive get the object path "/", the value the loop case below also
    // uses for having no drive.
    for (UDisks2Volume& v : all)
        v.drive = v.drive.empty() ? "/" : v.drive;
    // The service answers in the order of its object paths.
    std::sort(all.begin(), all.end(),
              [](const UDisks2Volume& a, const UDisks2Volume& b) { return a.object < b.object; });
    return all;
}

void ExpectSameVolumes(const std::vector<RemovableVolume>& got,
                       const std::vector<RemovableVolume>& want) {
    // An ASSERT inside a helper returns only from the helper, so on a size mismatch no field is
    // compared, but the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Tags each failure with the expected volume's name.
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].disk, want[i].disk);
        EXPECT_EQ(got[i].node, want[i].node);
        EXPECT_EQ(got[i].major, want[i].major);
        EXPECT_EQ(got[i].minor, want[i].minor);
        EXPECT_EQ(got[i].key, want[i].key);
        EXPECT_EQ(got[i].mountPoint, want[i].mountPoint);
        EXPECT_EQ(got[i].fsType, want[i].fsType);
        EXPECT_EQ(got[i].verdict, want[i].verdict);
    }
}

TEST(UDisks2RemovableVolumes, TheDesktopListsWhatItsSysfsScanLists) {
    // Both sides get the same mount table, so mount points are compared on equal terms.
    auto mounts = ReadMountInfoFile(kDesktop + ".mountinfo", nullptr);
    ASSERT_TRUE(mounts);
    const auto view = ServiceViewOfTheDesktop();
    // For each switch value, the service path must give the same volumes, in the same order, as
    // the sysfs scan.
    for (bool includeLoop : {false, true}) {
        SCOPED_TRACE(includeLoop ? "with the loop switch" : "without the loop switch");
        ExpectSameVolumes(
            UDisks2RemovableVolumes(view, &*mounts, includeLoop, {}, SysfsDiskExtras(kDesktop)),
            ScanRemovableVolumes(kDesktop, *mounts, includeLoop));
    }
    // Only the loop devices named: the desktop's one mounted loop device, or none of it.
    const auto withLoop = ScanRemovableVolumes(kDesktop, *mounts, true);
    ExpectSameVolumes(
        UDisks2RemovableVolumes(view, &*mounts, true, {"loop0"}, SysfsDiskExtras(kDesktop)),
        withLoop);
    // loop9 does not exist on the desktop, so the named list leaves every loop device out even
    // with the switch on.
    ExpectSameVolumes(
        UDisks2RemovableVolumes(view, &*mounts, true, {"loop9"}, SysfsDiskExtras(kDesktop)),
        ScanRemovableVolumes(kDesktop, *mounts, false));
}

TEST(UDisks2RemovableVolumes, WithoutAMountTableTheServicesMountPointsStandIn) {
    const auto view = ServiceViewOfTheDesktop();
    // No mount table is given, so each volume takes the first of the service's mount points
    // together with its file system type.
    auto volumes = UDisks2RemovableVolumes(view, nullptr, false, {}, SysfsDiskExtras(kDesktop));
    std::map<std::string, std::string> mounted;
    for (const RemovableVolume& v : volumes)
        mounted[v.name] = v.mountPoint + "|" + v.fsType;
    EXPECT_EQ(mounted["sdb1"], "/home/user/Photos|vfat");  // the service's first
    EXPECT_EQ(mounted["sdh1"], "/media/user/COVERED|vfat");
    // The whole sdb disk carries no file system, so both fields are empty.
    EXPECT_EQ(mounted["sdb"], "|");
    // Without extras the identity falls back on the device numbers.
    auto plain = UDisks2RemovableVolumes(view, nullptr, false, {}, nullptr);
    ASSERT_FALSE(plain.empty());
    // In object-path order, dm-0 and the loop devices come before mmcblk0, but none of them is
    // listed without the loop switch, so the SD card comes first.
    EXPECT_EQ(plain.front().key, "mmcblk0@179:0");
}

TEST(ClassifyUDisks2Disk, HintsAndKindsDecide) {
    // Each case starts from a 1 GiB disk (1 << 30 bytes) with a drive object and no bus. Its shape
    // function then changes only what the case is about.
    auto disk = [](const std::string& name) {
        UDisks2Volume v;
        v.device = "/dev/" + name;
        v.size = 1 << 30;
        v.drive = "/org/freedesktop/UDisks2/drives/x";
        return v;
    };
    // Across the cases, a system or ignore hint makes even a USB disk Fixed, and a size of 0 gives
    // NoMedium even for a loop device with the switch. An sr name counts as optical without the
    // optical flag, dm and zram are Virtual whatever their bus, and a loop device is LoopDevice
    // only with the switch, even when hinted system with drive "/".
    struct Case {
        const char* what;
        std::function<void(UDisks2Volume&)> shape;
        const char* name;
        // The second field carries the card type for sdio disks: "SD" or nothing gives SdCard,
        // while "MMC" and "SDIO" give Fixed.
        DiskExtras extras;
        bool includeLoop;
        DiskVerdict verdict;
    } cases[] = {
        {"USB stick",
         [](UDisks2Volume& v) { v.connectionBus = "usb"; },
         "sdb",
         {},
         false,
         DiskVerdict::UsbDisk},
        {"USB disk hinted system by a udev rule",
         [](UDisks2Volume& v) {
             v.connectionBus = "usb";
             v.hintSystem = true;
         },
         "sdb",
         {},
         false,
         DiskVerdict::Fixed},
        {"USB disk hinted ignore",
         [](UDisks2Volume& v) {
             v.connectionBus = "usb";
             v.hintIgnore = true;
         },
         "sdb",
         {},
         false,
         DiskVerdict::Fixed},
        {"empty card reader",
         [](UDisks2Volume& v) {
             v.connectionBus = "usb";
             v.size = 0;
         },
         "sdd",
         {},
         false,
         DiskVerdict::NoMedium},
        {"removable medium on another bus",
         [](UDisks2Volume& v) { v.mediaRemovable = true; },
         "sde",
         {},
         false,
         DiskVerdict::RemovableMedium},
        {"SATA disk", [](UDisks2Volume&) {}, "sda", {}, false, DiskVerdict::Fixed},
        {"SD card",
         [](UDisks2Volume& v) { v.connectionBus = "sdio"; },
         "mmcblk0",
         {"", "SD"},
         false,
         DiskVerdict::SdCard},
        {"card of unknown type",
         [](UDisks2Volume& v) { v.connectionBus = "sdio"; },
         "mmcblk0",
         {},
         false,
         DiskVerdict::SdCard},
        {"eMMC",
         [](UDisks2Volume& v) { v.connectionBus = "sdio"; },
         "mmcblk1",
         {"", "MMC"},
         false,
         DiskVerdict::Fixed},
        {"SDIO card",
         [](UDisks2Volume& v) { v.connectionBus = "sdio"; },
         "mmcblk2",
         {"", "SDIO"},
         false,
         DiskVerdict::Fixed},
        {"USB DVD drive",
         [](UDisks2Volume& v) {
             v.connectionBus = "usb";
             v.optical = true;
         },
         "sr1",
         {},
         false,
         DiskVerdict::Optical},
        {"optical by name",
         [](UDisks2Volume& v) { v.mediaRemovable = true; },
         "sr0",
         {},
         false,
         DiskVerdict::Optical},
        {"device-mapper",
         [](UDisks2Volume& v) { v.connectionBus = "usb"; },
         "dm-0",
         {},
         true,
         DiskVerdict::Virtual},
        {"zram", [](UDisks2Volume&) {}, "zram0", {}, true, DiskVerdict::Virtual},
        {"loop device, hinted system as all are",
         [](UDisks2Volume& v) {
             v.isLoop = true;
             v.hintSystem = true;
             v.drive = "/";
         },
         "loop3",
         {},
         true,
         DiskVerdict::LoopDevice},
        {"loop device without the switch",
         [](UDisks2Volume& v) { v.isLoop = true; },
         "loop3",
         {},
         false,
         DiskVerdict::LoopExcluded},
        {"detached loop device",
         [](UDisks2Volume& v) {
             v.isLoop = true;
             v.size = 0;
         },
         "loop4",
         {},
         true,
         DiskVerdict::NoMedium},
        {"ignored loop device",
         [](UDisks2Volume& v) {
             v.isLoop = true;
             v.hintIgnore = true;
         },
         "loop5",
         {},
         true,
         DiskVerdict::Fixed},
    };
    for (const Case& c : cases) {
        UDisks2Volume v = disk(c.name);
        c.shape(v);
        // The classifier runs a second time only to print the verdict it gave when the expectation
        // fails.
        EXPECT_EQ(ClassifyUDisks2Disk(v, c.extras, c.includeLoop), c.verdict)
            << c.what << ": got "
            << DiskVerdictName(ClassifyUDisks2Disk(v, c.extras, c.includeLoop));
    }
}

TEST(UDisks2RemovableVolumes, IgnoredAndOrphanedPartitionsAreLeftOut) {
    // 1 << 20 sectors of 512 bytes make a 512 MiB stick.
    UDisks2Volume stick = Block("sdb", 8, 16, 1 << 20);
    stick.connectionBus = "usb";
    stick.hintSystem = false;
    stick.drive = "/org/freedesktop/UDisks2/drives/stick";
    UDisks2Volume shown = Partition(stick, "sdb1", 17, 1, 1 << 19);
    UDisks2Volume hidden = Partition(stick, "sdb2", 18, 2, 1 << 18);
    hidden.hintIgnore = true;  // a vendor's recovery partition, say
    // orphan names a partition table whose disk is not in the input, so it has no parent to attach
    // to.
    UDisks2Volume orphan = Partition(stick, "sdc1", 33, 1, 1 << 18);
    orphan.partitionTable = "/org/freedesktop/UDisks2/block_devices/sdc";  // gone meanwhile
    // The input order is scrambled, yet the output puts the disk first and then its partition. The
    // extras function gives "7" only for sdb, and the partition's key carries its disk's value, so
    // both keys end in "@7".
    auto volumes = UDisks2RemovableVolumes({hidden, orphan, shown, stick}, nullptr, false, {},
                                           [](const std::string& disk) {
                                               return DiskExtras{disk == "sdb" ? "7" : "", ""};
                                           });
    // Of the four inputs, only stick and shown remain: hidden is hinted ignore, and orphan's table
    // is not there.
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].key, "sdb@7");
    EXPECT_EQ(volumes[1].key, "sdb1@7");
    EXPECT_EQ(volumes[1].disk, "sdb");
}

TEST(ReadSysfsSectorSize, APartitionHasItsDisksSectorSize) {
    test::TempDir tree;
    ASSERT_TRUE(tree.Ok());
    namespace fs = std::filesystem;
    // A minimal tree: the disk with its queue directory and one partition directory, plus
    // dev/block links named major:minor.
    const fs::path disk = fs::path(tree.Path()) / "devices/usb/block/sdb";
    fs::create_directories(disk / "queue");
    fs::create_directories(disk / "sdb1");
    fs::create_directories(fs::path(tree.Path()) / "dev/block");
    ASSERT_TRUE(test::WriteWholeFile(disk / "queue/logical_block_size", "4096\n"));
    // The partition file marks sdb1 as a partition, so its sector size is read from the parent
    // disk's queue.
    ASSERT_TRUE(test::WriteWholeFile(disk / "sdb1/partition", "1\n"));
    fs::create_symlink(disk, fs::path(tree.Path()) / "dev/block/8:16");
    fs::create_symlink(disk / "sdb1", fs::path(tree.Path()) / "dev/block/8:17");
    EXPECT_EQ(ReadSysfsSectorSize(tree.Path(), 8, 16), 4096u);
    EXPECT_EQ(ReadSysfsSectorSize(tree.Path(), 8, 17), 4096u);
    // There is no 8:32 link, so there is no answer.
    EXPECT_EQ(ReadSysfsSectorSize(tree.Path(), 8, 32), std::nullopt);
    // Each value is rejected, and the partition then reads as nullopt: empty, zero, not a power of
    // two, trailing text, and 131072.
    for (const char* bad : {"", "0\n", "3000\n", "4096 bytes\n", "131072\n"}) {
        ASSERT_TRUE(test::WriteWholeFile(disk / "queue/logical_block_size", bad));
        EXPECT_EQ(ReadSysfsSectorSize(tree.Path(), 8, 17), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace kov
