// kov-udisk-check --list and drive letters as targets, run as users run them: simulated drives
// through the environment, real loop volumes with the loop switch.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "drives/removable_linux.h"
#include "support/loop_device.h"
#include "support/subprocess.h"

namespace kov {
namespace {

using test::RunProcess;

const std::string kChecker = std::string(KOV_BIN_DIR) + "/kov-udisk-check";

// The commands below list the live system; a machine with a real removable drive mounted
// would add it to every listing.
std::string RealDrivesPresent() {
    // A mount table that cannot be read also skips the fixture, because the tests below could not
    // tell whether a real drive would join their listings.
    auto mounts = ReadMountInfoFile("/proc/self/mountinfo", nullptr);
    if (!mounts)
        return "the mount table cannot be read";
    // Only volumes with a mount point count here: a real removable drive that is plugged in but
    // not mounted does not skip the fixture.
    for (const RemovableVolume& v : ScanRemovableVolumes("/sys", *mounts, false)) {
        if (!v.mountPoint.empty())
            return "a removable drive is mounted here (" + v.node + ")";
    }
    // An empty reason means no real drive was found, and SetUp goes on with the test.
    return {};
}

class ListCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = RealDrivesPresent();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(m_dir.Ok());
    }
    // Each call gives a simulated model its own image file in the temporary folder, numbered by
    // the counter: the first Sim("reported=64M") yields "reported=64M,file=<dir>/0.img", the next
    // one 1.img.
    std::string Sim(const std::string& model) {
        return model + ",file=" + (m_dir / (std::to_string(m_sims++) + ".img"));
    }
    test::TempDir m_dir;
    int m_sims = 0;
};

// With no simulation variable and no real drive, the text listing leaves stdout empty and says so
// on stderr, while the JSON listing prints an empty array with a newline; both exit 0.
TEST_F(ListCommand, NoDrives) {
    auto text = RunProcess({kChecker, "--list"});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "");
    EXPECT_NE(text.err.find("No removable drive"), std::string::npos);
    auto json = RunProcess({kChecker, "--list", "--json"});
    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.out, "[]\n");
}

TEST_F(ListCommand, SimulatedDrivesAsATableAndAsJson) {
    // Two models separated by ';' get letters in order, D: for the counterfeit and E: for the
    // labelled one; having no mount point of their own, each shows its sim: string as both device
    // and mount point.
    std::string env =
        std::string("KOV_UDISK_SIMULATE=") + "counterfeit;reported=64M,label=MY STICK";
    // The CLUSTER column is in bytes, sector size times sectors per cluster: 512 × 64 = 32768 for
    // D: and 512 × 8 = 4096 for E:. CLUSTERS is size over cluster: 8 GiB / 32768 = 262144 and 64
    // MiB / 4096 = 16384. The last column is not padded.
    auto text = RunProcess({kChecker, "--list"}, {env});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // Two spaces after the widest entry of each column.
    EXPECT_EQ(text.out,
              "DRIVE  DEVICE                           MOUNT POINT                      LABEL     "
              "FS    SIZE      FREE      SECTOR  CLUSTER  CLUSTERS  VENDOR  PRODUCT\n"
              "D:     sim:counterfeit                  sim:counterfeit                  KOVSIM    "
              "vfat  8.00 GB   8.00 GB   512     32768    262144    KovSim  Counterfeit 8G\n"
              "E:     sim:reported=64M,label=MY STICK  sim:reported=64M,label=MY STICK  MY STICK  "
              "vfat  64.00 MB  64.00 MB  512     4096     16384     KovSim  Simulated Drive\n");

    auto json = RunProcess({kChecker, "--list", "--json"}, {env});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // Sizes are printed 1024-based: 8589934592 bytes is "8.00 GB" and 67108864 bytes is "64.00
    // MB". The name field joins vendor and product without a space inside the brackets.
    EXPECT_EQ(
        json.out,
        R"([{"letter":"D","name":"D:[KovSimCounterfeit 8G]","device":"sim:counterfeit",)"
        R"("root":"sim:counterfeit","label":"KOVSIM","file_system":"vfat",)"
        R"("total_bytes":8589934592,"free_bytes":8589934592,"capacity":"8.00 GB",)"
        R"("bytes_per_sector":512,"sectors_per_cluster":64,"total_clusters":262144,)"
        R"("free_clusters":262144,"vendor":"KovSim","product":"Counterfeit 8G","revision":"1.00"},)"
        R"({"letter":"E","name":"E:[KovSimSimulated Drive]",)"
        R"("device":"sim:reported=64M,label=MY STICK","root":"sim:reported=64M,label=MY STICK",)"
        R"("label":"MY STICK","file_system":"vfat","total_bytes":67108864,"free_bytes":67108864,)"
        R"("capacity":"64.00 MB","bytes_per_sector":512,"sectors_per_cluster":8,)"
        R"("total_clusters":16384,"free_clusters":16384,"vendor":"KovSim",)"
        R"("product":"Simulated Drive","revision":"1.00"}])"
        "\n");
}

TEST_F(ListCommand, UsageErrors) {
    // --list takes neither a target nor --yes, and an unknown option is refused the same way: each
    // case must exit 64 with a usage text on stderr and nothing on stdout.
    for (const std::vector<std::string>& args : {std::vector<std::string>{kChecker, "--list", "D:"},
                                                 {kChecker, "--list", "--yes"},
                                                 {kChecker, "--list", "--bogus"}}) {
        auto r = RunProcess(args);
        // args[2] is the argument that makes the line wrong, shown if the expectation fails.
        EXPECT_EQ(r.exitCode, 64) << args[2];
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
        EXPECT_TRUE(r.out.empty());
    }
    auto help = RunProcess({kChecker, "--help"});
    EXPECT_NE(help.out.find("--list"), std::string::npos);
}

TEST_F(ListCommand, DriveLetterIsATarget) {
    // The counterfeit takes D:, so this sound drive is E:; the device field in the JSON result
    // names its model string, which proves the letter reached the second drive.
    std::string sound = Sim("reported=64M");
    std::string env = "KOV_UDISK_SIMULATE=counterfeit;" + sound;
    // The letter is accepted in either case, and both runs must end CHECK_OK on the same image.
    for (const char* target : {"E:", "e:"}) {
        auto r = RunProcess({kChecker, "--yes", "--json", target}, {env});
        EXPECT_EQ(r.exitCode, 0) << target << ": " << r.err;
        EXPECT_NE(r.out.find(R"("outcome":"CHECK_OK")"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(R"("device":"sim:)" + sound + "\""), std::string::npos) << r.out;
    }
}

TEST_F(ListCommand, UnknownDriveLetterIsRefused) {
    // Only one simulated drive exists, so Q: names nothing: the run exits 2, yet still prints a
    // JSON result with CHECK_OPEN_FAILED and the target as typed.
    auto r = RunProcess({kChecker, "--yes", "--json", "Q:"},
                        {"KOV_UDISK_SIMULATE=" + Sim("reported=64M")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no removable drive Q:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--list"), std::string::npos);
    EXPECT_NE(r.out.find(R"("outcome":"CHECK_OPEN_FAILED")"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("target":"Q:")"), std::string::npos) << r.out;
}

TEST_F(ListCommand, OnlyALetterAndAColonNameADrive) {
    // Anything else is a path like any other, looked up as such.
    std::string env = "KOV_UDISK_SIMULATE=" + Sim("reported=64M");
    // "D" lacks the colon, "DD:" has two letters, "1:" is a digit and "D:/" has a character after
    // the colon. Each is looked up as a path and reported as not found, not as a missing drive,
    // although D: exists.
    for (const char* target : {"D", "DD:", "1:", "D:/"}) {
        auto r = RunProcess({kChecker, "--yes", target}, {env});
        EXPECT_EQ(r.exitCode, 2) << target;
        EXPECT_EQ(r.err.find("no removable drive"), std::string::npos) << target << ": " << r.err;
        EXPECT_NE(r.err.find("cannot find"), std::string::npos) << target << ": " << r.err;
    }
}

TEST_F(ListCommand, TableColumnsAlignByCharacters) {
    auto r = RunProcess({kChecker, "--list"},
                        {"KOV_UDISK_SIMULATE=reported=64M,label=Clé;reported=32M,label=ABC"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto column = [](const std::string& line, const std::string& what) {
        std::size_t at = line.find(what);
        EXPECT_NE(at, std::string::npos) << what << " in " << line;
        std::size_t chars = 0;
        // Bounding the loop by the line's size keeps it in range when the text was not found and
        // at is npos.
        for (std::size_t i = 0; i < at && i < line.size(); ++i)
            chars += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
        return chars;
    };
    // The first line is the header, so the D: row lies between the first and second newlines and
    // the E: row runs from the second to the end.
    std::size_t first = r.out.find('\n');
    std::size_t second = r.out.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos) << r.out;
    std::string lineD = r.out.substr(first + 1, second - first - 1);
    std::string lineE = r.out.substr(second + 1);
    // The file-system column starts at the same character after a label with an accent.
    EXPECT_EQ(column(lineD, "vfat"), column(lineE, "vfat"));
    EXPECT_EQ(column(lineD, "Clé"), column(lineE, "ABC"));
}

// Real loop volumes listed with the loop switch.
class ListLoopCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // A non-empty reason means loop devices cannot be attached here, and the test is skipped
        // rather than failed.
        std::string why = test::LoopUnsupportedReason();
        if (!why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(m_dir.Ok());
    }
    test::TempDir m_dir;
};

TEST_F(ListLoopCommand, MountedExt4VolumeAppearsAndDisappears) {
    // The accent and the space check that the label reaches the JSON and the table unchanged.
    const std::string label = "Données 2";
    std::string image = m_dir / "stick.img";
    std::string output, error;
    ASSERT_TRUE(test::CreateImage(image, 64 << 20));
    // A 4096-byte block makes 8 sectors of 512 per cluster, and the file system's block count is
    // its cluster count, as the JSON checks below expect.
    ASSERT_TRUE(test::MakeFileSystem("ext4", image, {"-b", "4096", "-L", label}, &output))
        << output;
    auto loop = test::LoopDevice::Attach(image, false, &error);
    ASSERT_TRUE(loop) << error;
    // A loop device without a file system beside it is never listed.
    std::string blankImage = m_dir / "blank.img";
    ASSERT_TRUE(test::CreateImage(blankImage, 16 << 20));
    auto blank = test::LoopDevice::Attach(blankImage, false, &error);
    ASSERT_TRUE(blank) << error;
    std::string mountPoint = m_dir / "my stick";
    ASSERT_TRUE(loop->Mount(mountPoint, "", &error)) << error;
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(mountPoint.c_str(), &vfs), 0);
    // statvfs gives the size the checker must report: blocks times fragment size.
    const std::uint64_t total = std::uint64_t{vfs.f_blocks} * vfs.f_frsize;

    // Only this test's loop devices count: others that tests beside it mount are no drives here.
    const std::string loopEnv = "KOV_UDISK_INCLUDE_LOOP=" + loop->Path() + "," + blank->Path();
    auto json = RunProcess({kChecker, "--list", "--json"}, {loopEnv});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    ASSERT_EQ(json.out.front(), '[');
    std::size_t at = json.out.find(R"("device":")" + loop->Path() + "\"");
    ASSERT_NE(at, std::string::npos) << json.out;
    std::size_t begin = json.out.rfind('{', at);
    // The object runs from the '{' before the device field to the first '}' after it, which holds
    // only while the objects contain no nested braces.
    std::string object = json.out.substr(begin, json.out.find('}', at) - begin + 1);
    EXPECT_NE(object.find(R"("root":")" + mountPoint + "\""), std::string::npos) << object;
    EXPECT_NE(object.find(R"("label":")" + label + "\""), std::string::npos) << object;
    EXPECT_NE(object.find(R"("file_system":"ext4")"), std::string::npos) << object;
    EXPECT_NE(object.find("\"total_bytes\":" + std::to_string(total) + ","), std::string::npos)
        << object;
    EXPECT_NE(object.find(R"("bytes_per_sector":512,"sectors_per_cluster":8,)"), std::string::npos)
        << object;
    EXPECT_NE(object.find("\"total_clusters\":" + std::to_string(vfs.f_blocks) + ","),
              std::string::npos)
        << object;
    EXPECT_EQ(json.out.find(R"("device":")" + blank->Path() + "\""), std::string::npos);
    // The offset 10 is the length of "letter":" including its quotes, so the substring is the one
    // character of the letter.
    std::string letter = object.substr(object.find(R"("letter":")") + 10, 1);
    // For a real volume the name is just the letter and a colon, with no bracketed vendor and
    // product.
    EXPECT_NE(object.find(R"("name":")" + letter + ":\""), std::string::npos) << object;

    auto table = RunProcess({kChecker, "--list"}, {loopEnv});
    ASSERT_EQ(table.exitCode, 0);
    // The leading newline makes the match start a row rather than the header, and the letter,
    // colon and padding pick the row of this volume.
    std::size_t line = table.out.find("\n" + letter + ":  ");
    ASSERT_NE(line, std::string::npos) << table.out;
    std::string row = table.out.substr(line + 1, table.out.find('\n', line + 1) - line - 1);
    // The offset 12 is the length of "capacity":" including its quotes.
    std::size_t capacity = object.find(R"("capacity":")") + 12;
    std::string capacityText = object.substr(capacity, object.find('"', capacity) - capacity);
    EXPECT_NE(capacityText.find(" MB"), std::string::npos) << object;
    for (const std::string& field : {loop->Path(), mountPoint, label, std::string("ext4"),
                                     capacityText, std::to_string(vfs.f_blocks)}) {
        EXPECT_NE(row.find(field), std::string::npos) << field << " in " << row;
    }

    // Without the switch loop devices are not drives.
    auto without = RunProcess({kChecker, "--list", "--json"});
    EXPECT_EQ(without.out.find(loop->Path()), std::string::npos);

    ASSERT_EQ(::umount(mountPoint.c_str()), 0);
    // Once unmounted the volume leaves the listing even with the switch, so a loop device is
    // listed only while it is mounted.
    auto after = RunProcess({kChecker, "--list", "--json"}, {loopEnv});
    ASSERT_EQ(after.exitCode, 0);
    EXPECT_EQ(after.out.find(R"("device":")" + loop->Path() + "\""), std::string::npos)
        << after.out;
}

TEST_F(ListLoopCommand, CheckByLetterOfAMountedVolume) {
    std::string image = m_dir / "stick.img";
    std::string output, error;
    ASSERT_TRUE(test::CreateImage(image, 64 << 20));
    ASSERT_TRUE(test::MakeFileSystem("ext4", image, {"-L", "BYLETTER"}, &output)) << output;
    auto loop = test::LoopDevice::Attach(image, false, &error);
    ASSERT_TRUE(loop) << error;
    std::string mountPoint = m_dir / "mnt";
    ASSERT_TRUE(loop->Mount(mountPoint, "", &error)) << error;
    // The switch names this test's volume: a volume that another test mounts meanwhile can
    // neither take its letter nor be checked in its place.
    const std::string loopEnv = "KOV_UDISK_INCLUDE_LOOP=" + loop->Path();
    auto list = RunProcess({kChecker, "--list", "--json"}, {loopEnv});
    std::size_t at = list.out.find(R"("device":")" + loop->Path() + "\"");
    ASSERT_NE(at, std::string::npos) << list.out;
    // No device field after this one and none before it: the listing holds this test's volume
    // alone.
    EXPECT_EQ(list.out.find(R"("device":)", at + 1), std::string::npos) << list.out;
    EXPECT_EQ(list.out.rfind(R"("device":)", at - 1), std::string::npos) << list.out;
    std::size_t begin = list.out.rfind('{', at);
    // The letter is read from the object of this volume, starting at its opening brace.
    std::string letter = list.out.substr(list.out.find(R"("letter":")", begin) + 10, 1);

    // The target is the letter and a colon; the result must name the loop path, proving the letter
    // resolved to this volume.
    auto check = RunProcess({kChecker, "--yes", "--json", letter + ":"}, {loopEnv});
    EXPECT_EQ(check.exitCode, 0) << check.err;
    EXPECT_NE(check.out.find(R"("outcome":"CHECK_OK")"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find(R"("device":")" + loop->Path() + "\""), std::string::npos)
        << check.out;
    // The check hands the volume back where it was.
    EXPECT_TRUE(test::LoopDevice::IsMountPoint(mountPoint));
}

}  // namespace
}  // namespace kov
