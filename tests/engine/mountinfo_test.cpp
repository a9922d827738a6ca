/*
 * Tests the layer that reads the kernel's mount table and sysfs. Single lines are parsed into
 * fields with octal escapes decoded, and malformed lines are rejected. Whole recorded tables are
 * searched by device number and by mount point. Mount and superblock options are turned into the
 * flag mask and data string that mount(2) takes. Vendor, model and revision strings are found by
 * following sysfs links from a device number, with padding and over-long values trimmed.
 */
#include "engine/mountinfo.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/loop_device.h"

namespace kov {
namespace {

// Reads a recorded table from KOV_TEST_DATA_DIR/mountinfo; if the file cannot be opened the result
// is an empty string, so the count assertions in the callers fail instead of the test crashing.
std::string Sample(const std::string& name) {
    std::ifstream in(std::string(KOV_TEST_DATA_DIR) + "/mountinfo/" + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fields come in the kernel's order: mount ID, parent ID, major:minor, root, mount point,
// mount options, zero or more optional fields, a lone "-", then file system type, source and
// superblock options.
TEST(ParseMountInfoLine, ReadsEveryField) {
    auto entry = ParseMountInfoLine(
        "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->mountId, 36);
    EXPECT_EQ(entry->parentId, 35);
    EXPECT_EQ(entry->major, 98u);
    EXPECT_EQ(entry->minor, 0u);
    EXPECT_EQ(entry->root, "/mnt1");
    EXPECT_EQ(entry->mountPoint, "/mnt2");
    EXPECT_EQ(entry->mountOptions, "rw,noatime");
    // Optional fields are the tagged words between the mount options and the "-" separator, kept
    // as separate strings.
    EXPECT_EQ(entry->optionalFields, std::vector<std::string>{"master:1"});
    EXPECT_EQ(entry->fsType, "ext3");
    EXPECT_EQ(entry->source, "/dev/root");
    EXPECT_EQ(entry->superOptions, "rw,errors=continue");
}

// With no optional fields the "-" follows the mount options directly; with several, they are kept
// in line order.
TEST(ParseMountInfoLine, OptionalFieldsMayBeAbsentOrSeveral) {
    auto none = ParseMountInfoLine("29 1 259:2 / / rw,relatime - ext4 /dev/nvme0n1p2 rw");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->optionalFields.empty());
    EXPECT_EQ(none->fsType, "ext4");

    auto two = ParseMountInfoLine(
        "656 655 8:17 /DCIM /mnt/stack rw,relatime shared:470 master:12 - vfat /dev/sdb1 rw");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->optionalFields, (std::vector<std::string>{"shared:470", "master:12"}));
    EXPECT_EQ(two->source, "/dev/sdb1");
    EXPECT_EQ(two->major, 8u);
    EXPECT_EQ(two->minor, 17u);
}

// \040 is a space, \011 a tab, \012 a newline and \134 a backslash, and they are decoded in every
// path-like field and in the options.
TEST(ParseMountInfoLine, DecodesEscapesInPathsAndOptions) {
    auto entry = ParseMountInfoLine(
        R"(46 28 7:0 /a\134b /media/My\040Passport\011x rw - fuse.my\040fs src\012line o\040p)");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->root, "/a\\b");
    EXPECT_EQ(entry->mountPoint, "/media/My Passport\tx");
    EXPECT_EQ(entry->fsType, "fuse.my fs");
    EXPECT_EQ(entry->source, "src\nline");
    EXPECT_EQ(entry->superOptions, "o p");
}

struct MalformedCase {
    const char* name;
    const char* line;
};

class MalformedLineTest : public ::testing::TestWithParam<MalformedCase> {};

// Each line lacks one thing a valid line needs, and the parser must return an empty result rather
// than a partly filled entry.
TEST_P(MalformedLineTest, IsRejected) {
    EXPECT_FALSE(ParseMountInfoLine(GetParam().line));
}

// SeparatorWithoutTail has only two fields after "-" where three are needed, and TooFewFields has
// only four before it. NegativeMajor checks that the unsigned major number refuses a minus sign.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedLineTest,
    ::testing::Values(MalformedCase{"Empty", ""},
                      MalformedCase{"NoSeparator",
                                    "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 ext3 /dev/root rw"},
                      MalformedCase{"SeparatorWithoutTail",
                                    "36 35 98:0 /mnt1 /mnt2 rw master:1 - ext3 /dev/root"},
                      MalformedCase{"TooFewFields", "36 35 98:0 /mnt1 - ext3 /dev/root rw"},
                      MalformedCase{"IdNotANumber", "x 35 98:0 / /mnt rw - ext3 /dev/root rw"},
                      MalformedCase{"DeviceWithoutColon",
                                    "36 35 980 / /mnt rw - ext3 /dev/root rw"},
                      MalformedCase{"DeviceNotNumeric", "36 35 98:a / /mnt rw - ext3 /dev/root rw"},
                      MalformedCase{"NegativeMajor", "36 35 -1:0 / /mnt rw - ext3 /dev/root rw"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) {
        // The case name becomes the test's suffix, so it must be a plain identifier without
        // spaces.
        return std::string(info.param.name);
    });

struct UnescapeCase {
    const char* name;
    std::string field;
    std::string expect;
};

class UnescapeTest : public ::testing::TestWithParam<UnescapeCase> {};

// Only a backslash followed by exactly three octal digits whose value fits in a byte is decoded.
// Anything else stays verbatim: \777 is 511, above 255, and \04 is too short.
TEST_P(UnescapeTest, Decodes) {
    EXPECT_EQ(UnescapeMountField(GetParam().field), GetParam().expect);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnescapeTest,
    ::testing::Values(UnescapeCase{"Space", R"(/media/a\040b)", "/media/a b"},
                      UnescapeCase{"TabNewlineBackslash", R"(\011\012\134)", "\t\n\\"},
                      UnescapeCase{"NotOctalKept", R"(/a\x41)", R"(/a\x41)"},
                      UnescapeCase{"TooShortKept", R"(/a\04)", R"(/a\04)"},
                      UnescapeCase{"TrailingBackslashKept", R"(/a\)", R"(/a\)"},
                      UnescapeCase{"AboveByteKept", R"(\777)", R"(\777)"},
                      UnescapeCase{"Plain", "/mnt/usb", "/mnt/usb"}),
    [](const ::testing::TestParamInfo<UnescapeCase>& info) {
        return std::string(info.param.name);
    });

// Recorded on a test machine with a loop volume mounted at a folder with a space, read-only,
// bind-mounted, at a folder with a backslash, and a tmpfs at a folder with a tab.
TEST(ParseMountInfo, RecordedLoopMounts) {
    // The count covers every line of the recording, so a line dropped by the parser shows up here
    // first.
    std::vector<MountEntry> entries = ParseMountInfo(Sample("loop_mounts.txt"));
    ASSERT_EQ(entries.size(), 24u);

    // Matching is by major and minor number and keeps file order. The bind mount's root
    // "/lost+found" shows it exposes a folder inside the volume, not its top.
    std::vector<MountEntry> loop0 = MountsOfDevice(entries, 7, 0);
    ASSERT_EQ(loop0.size(), 3u);
    EXPECT_EQ(loop0[0].mountPoint, "/tmp/rec/usb stick");
    EXPECT_EQ(loop0[0].root, "/");
    EXPECT_EQ(loop0[0].mountOptions, "rw,nosuid,nodev,noatime");
    EXPECT_EQ(loop0[0].superOptions, "rw,errors=remount-ro,commit=7");
    EXPECT_EQ(loop0[1].mountPoint, "/tmp/rec/bind");
    EXPECT_EQ(loop0[1].root, "/lost+found");
    EXPECT_EQ(loop0[2].mountPoint, "/tmp/rec/back\\slash");

    std::vector<MountEntry> loop1 = MountsOfDevice(entries, 7, 1);
    ASSERT_EQ(loop1.size(), 1u);
    EXPECT_EQ(loop1[0].mountOptions, "ro,noexec,relatime");
    EXPECT_EQ(loop1[0].superOptions, "ro");

    // The lookup compares against the decoded mount point, so the tab must be a real tab
    // character, not \011.
    const MountEntry* tab = FindMountAt(entries, "/tmp/rec/tab\tdir");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->fsType, "tmpfs");
    EXPECT_EQ(tab->source, "kovtmp");
    // A device number with no mounts gives an empty vector, not an error.
    EXPECT_TRUE(MountsOfDevice(entries, 7, 2).empty());
}

TEST(ParseMountInfo, RecordedDesktopWithUsbSticks) {
    std::vector<MountEntry> entries = ParseMountInfo(Sample("desktop_usb.txt"));
    ASSERT_EQ(entries.size(), 15u);

    const MountEntry* stick = FindMountAt(entries, "/media/lee/KINGSTON");
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->source, "/dev/sdb1");
    EXPECT_EQ(stick->optionalFields, std::vector<std::string>{"shared:470"});

    const MountEntry* passport = FindMountAt(entries, "/media/lee/My Passport");
    ASSERT_NE(passport, nullptr);
    EXPECT_EQ(passport->fsType, "exfat");

    // Two mounts at one place: the one mounted last is what the path shows.
    const MountEntry* stacked = FindMountAt(entries, "/mnt/stack");
    ASSERT_NE(stacked, nullptr);
    // Mount 656 is the later of the two stacked mounts, which is why it wins. MountsOfDevice still
    // reports both mounts of 8:17.
    EXPECT_EQ(stacked->mountId, 656);
    EXPECT_EQ(stacked->root, "/DCIM");
    EXPECT_EQ(MountsOfDevice(entries, 8, 17).size(), 2u);

    // Lookup is by exact string: a parent folder of a mount point, or the mount point with a
    // trailing slash, finds nothing.
    EXPECT_EQ(FindMountAt(entries, "/media/lee"), nullptr);
    EXPECT_EQ(FindMountAt(entries, "/media/lee/KINGSTON/"), nullptr);
}

// Blank and unparseable lines are dropped silently, and the valid entries keep their relative
// order.
TEST(ParseMountInfo, SkipsMalformedLinesAndKeepsOrder) {
    auto entries = ParseMountInfo(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "garbage\n"
        "\n"
        "2 1 8:2 / /home rw - ext4 /dev/sda2 rw");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mountPoint, "/");
    EXPECT_EQ(entries[1].mountPoint, "/home");
}

// flags is the expected mount(2) bit mask and data is the expected comma-joined option string.
struct OptionsCase {
    const char* name;
    const char* mountOptions;
    const char* superOptions;
    unsigned long flags;
    const char* data;
};

class TranslateOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

// Known words from both option lists become MS_ flags and "rw" adds nothing. Unknown words in the
// mount options are ignored, while superblock words that are not flags pass through in order as
// data.
TEST_P(TranslateOptionsTest, GivesMountArguments) {
    const OptionsCase& c = GetParam();
    MountRequest request = TranslateMountOptions(c.mountOptions, c.superOptions);
    EXPECT_EQ(request.flags, c.flags);
    EXPECT_EQ(request.data, c.data);
}

// Two cases show how the lists combine. "ro,noexec" has neither relatime nor noatime, so the
// expected result adds MS_STRICTATIME. A superblock "ro" sets MS_RDONLY even when the mount side
// says rw.
INSTANTIATE_TEST_SUITE_P(
    Table, TranslateOptionsTest,
    ::testing::Values(
        OptionsCase{"Defaults", "rw,relatime", "rw", MS_RELATIME, ""},
        OptionsCase{"RecordedLoop", "rw,nosuid,nodev,noatime", "rw,errors=remount-ro,commit=7",
                    MS_NOSUID | MS_NODEV | MS_NOATIME, "errors=remount-ro,commit=7"},
        OptionsCase{"NoAtimeWordIsStrictAtime", "ro,noexec", "ro",
                    MS_RDONLY | MS_NOEXEC | MS_STRICTATIME, ""},
        OptionsCase{"ReadOnlySuperblock", "rw,relatime", "ro", MS_RDONLY | MS_RELATIME, ""},
        OptionsCase{"SuperblockFlags", "rw,relatime", "rw,sync,dirsync,mand,lazytime",
                    MS_RELATIME | MS_SYNCHRONOUS | MS_DIRSYNC | MS_MANDLOCK | MS_LAZYTIME, ""},
        OptionsCase{"DirAtimeAndSymlinks", "rw,nodiratime,relatime,nosymfollow", "rw",
                    MS_NODIRATIME | MS_RELATIME | MS_NOSYMFOLLOW, ""},
        OptionsCase{"UsbStick", "rw,nosuid,nodev,relatime",
                    "rw,fmask=0022,dmask=0022,codepage=437,iocharset=ascii,shortname=mixed,"
                    "showexec,utf8,flush,errors=remount-ro",
                    MS_NOSUID | MS_NODEV | MS_RELATIME,
                    "fmask=0022,dmask=0022,codepage=437,iocharset=ascii,shortname=mixed,showexec,"
                    "utf8,flush,errors=remount-ro"},
        OptionsCase{"UnknownMountWordIgnored", "rw,idmapped,noatime", "rw", MS_NOATIME, ""}),
    [](const ::testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

// Reads the live table of the running process, so it only assumes that something is mounted at
// "/".
TEST(ReadMountInfo, SeesTheRootFileSystem) {
    std::string error;
    auto entries = ReadMountInfo(&error);
    ASSERT_TRUE(entries) << error;
    EXPECT_NE(FindMountAt(*entries, "/"), nullptr);
}

struct SysfsCase {
    const char* name;
    std::string content;
    std::string expect;
};

class TrimSysfsTest : public ::testing::TestWithParam<SysfsCase> {};

// Per the table, a single trailing space before the newline survives ("SanDisk "), a run of
// padding spaces is cut, text of only padding becomes empty, and a 120-character value is dropped
// entirely.
TEST_P(TrimSysfsTest, Cuts) {
    EXPECT_EQ(TrimSysfsString(GetParam().content), GetParam().expect);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrimSysfsTest,
    ::testing::Values(SysfsCase{"VendorKeepsItsSpace", "SanDisk \n", "SanDisk "},
                      SysfsCase{"ModelPadding", "Cruzer Blade    \n", "Cruzer Blade"},
                      SysfsCase{"Revision", "1.00\n", "1.00"},
                      SysfsCase{"NoNewline", "1.00", "1.00"}, SysfsCase{"OnlyNewline", "\n", ""},
                      SysfsCase{"Empty", "", ""}, SysfsCase{"AllPadding", "        \n", ""},
                      SysfsCase{"TooLong", std::string(120, 'x') + "\n", ""}),
    [](const ::testing::TestParamInfo<SysfsCase>& info) { return std::string(info.param.name); });

// A sysfs tree laid out as the kernel does for a USB disk sdb with a partition sdb1 and for a
// disk without a device folder.
class SysfsTreeTest : public ::testing::Test {
protected:
    // Under the temporary root, dev/block/<major>:<minor> links lead to a block folder. The disk
    // folder's "device" link leads to the SCSI folder holding vendor, model and rev. The partition
    // folder holds a "partition" file, and loop3 has no device link at all.
    void SetUp() override {
        ASSERT_TRUE(m_dir.Ok());
        namespace fs = std::filesystem;
        const std::string& root = m_dir.Path();
        std::string usb = root + "/devices/pci0000:00/usb2/2-1/host6/target6:0:0/6:0:0:0";
        fs::create_directories(usb + "/block/sdb/sdb1");
        fs::create_directories(root + "/devices/virtual/block/loop3");
        fs::create_directories(root + "/dev/block");
        ASSERT_TRUE(test::WriteWholeFile(usb + "/vendor", "SanDisk \n"));
        ASSERT_TRUE(test::WriteWholeFile(usb + "/model", "Cruzer Blade    \n"));
        ASSERT_TRUE(test::WriteWholeFile(usb + "/rev", "1.00\n"));
        ASSERT_TRUE(test::WriteWholeFile(usb + "/block/sdb/sdb1/partition", "1\n"));
        ASSERT_TRUE(test::WriteWholeFile(usb + "/block/sdb/sdb1/uevent", "DEVNAME=sdb1\n"));
        // The disk's "device" link points back to the SCSI device folder, as in sysfs.
        fs::create_directory_symlink("../../../6:0:0:0", usb + "/block/sdb/device");
        // 8:16 is the disk sdb, 8:17 its partition sdb1 and 7:3 is loop3. Each target is relative
        // and resolves from root/dev/block.
        fs::create_directory_symlink(
            "../../devices/pci0000:00/usb2/2-1/host6/target6:0:0/6:0:0:0/block/sdb",
            root + "/dev/block/8:16");
        fs::create_directory_symlink(
            "../../devices/pci0000:00/usb2/2-1/host6/target6:0:0/6:0:0:0/block/sdb/sdb1",
            root + "/dev/block/8:17");
        fs::create_directory_symlink("../../devices/virtual/block/loop3", root + "/dev/block/7:3");
    }
    test::TempDir m_dir;
};

TEST_F(SysfsTreeTest, WholeDiskGivesItsStrings) {
    // The sysfs root is passed in, so the reader works on this temporary tree in place of /sys.
    // The model's padding is trimmed but the vendor's single space is kept.
    StorageStrings s = ReadSysfsStorageStrings(m_dir.Path(), 8, 16);
    EXPECT_EQ(s.vendor, "SanDisk ");
    EXPECT_EQ(s.product, "Cruzer Blade");
    EXPECT_EQ(s.revision, "1.00");
}

// A partition number gives its parent disk's strings, because the partition folder itself has no
// device link.
TEST_F(SysfsTreeTest, PartitionGivesItsDisksStrings) {
    StorageStrings s = ReadSysfsStorageStrings(m_dir.Path(), 8, 17);
    EXPECT_EQ(s.vendor, "SanDisk ");
    EXPECT_EQ(s.product, "Cruzer Blade");
    EXPECT_EQ(s.revision, "1.00");
}

TEST_F(SysfsTreeTest, DiskWithoutDeviceOrUnknownNumberGivesNothing) {
    // 7:3 resolves to a folder without a device link, and 8:32 has no dev/block entry. Both cases
    // give all three strings empty rather than failing.
    for (auto [major, minor] : {std::pair{7u, 3u}, std::pair{8u, 32u}}) {
        StorageStrings s = ReadSysfsStorageStrings(m_dir.Path(), major, minor);
        EXPECT_EQ(s.vendor, "") << major << ":" << minor;
        EXPECT_EQ(s.product, "") << major << ":" << minor;
        EXPECT_EQ(s.revision, "") << major << ":" << minor;
    }
}

}  // namespace
}  // namespace kov
