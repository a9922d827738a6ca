// The command-line checker as a user runs it: arguments, refusals, verdicts, JSON and exit
// status, Ctrl-C, and what is left on the drive.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <filesystem>
#include <fstream>

#include "engine/journal.h"
#include "engine/sample_plan.h"
#include "sim/sim_store.h"
#include "support/subprocess.h"

namespace kov {
namespace {

namespace fs = std::filesystem;
using test::RunProcess;

// The tests run the built checker binary as a subprocess, from the folder that the KOV_BIN_DIR
// build definition names.
const std::string kChecker = std::string(KOV_BIN_DIR) + "/kov-udisk-check";

// Each test gets a scratch folder named by process id and test name, and its own journal folder,
// so that no test sees another's drive image or journals.
class CheckCommand : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("kov-cli-test-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left under the same name by an earlier run that never reached TearDown.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // Journals of this test's runs only: one left by a pulled drive must not meet the
        // next test's drive.
        ::setenv("KOV_UDISK_STATE_DIR", (m_dir / "journals").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("KOV_UDISK_STATE_DIR");
        fs::remove_all(m_dir);
    }

    // Every call in one test names the same drive.img. Only the model settings differ, so cases
    // reuse the file unless they remove it.
    std::string Sim(const std::string& model) {
        return std::string(kSimPrefix) + model + ",file=" + (m_dir / "drive.img").string();
    }
    // Writes a known content over the whole simulated drive before a run. It returns the digest,
    // so a test can prove the checker put every byte back. It parses the target without its first
    // four characters, the prefix that Sim adds.
    std::uint64_t Fill(const std::string& sim) {
        auto store = SimStore::Open(*SimModel::Parse(sim.substr(4), nullptr), nullptr);
        EXPECT_TRUE(store->FillPhysical(9, store->Model().PhysicalSize() > 256 * kMiB ? kMiB : 0));
        return store->PhysicalDigest();
    }
    // Opens the image again and digests what the checker left on it.
    std::uint64_t Digest(const std::string& sim) {
        return SimStore::Open(*SimModel::Parse(sim.substr(4), nullptr), nullptr)->PhysicalDigest();
    }

    fs::path m_dir;
};

// Each malformed command line exits with 64 and prints usage on stderr only, so stdout stays empty
// for a JSON reader. "--json" alone is malformed because it names no target.
TEST_F(CheckCommand, UsageErrors) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{kChecker},
                                                 {kChecker, "--bogus", "x"},
                                                 {kChecker, "a", "b"},
                                                 {kChecker, "--json"}}) {
        auto r = RunProcess(args);
        EXPECT_EQ(r.exitCode, 64) << args.back();
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
        EXPECT_TRUE(r.out.empty());
    }
    auto help = RunProcess({kChecker, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("TARGET"), std::string::npos);
}

// Exit 0 means the drive holds its capacity, 1 means it shrank, and 2 means the check could not
// finish. Worked example: 8 GiB sampled every 40 MiB gives 204 samples, since 8192/40 is 204.8.
// The measured 2139095040 bytes are 8 MiB under 2 GiB, which prints as "1.99 GB".
TEST_F(CheckCommand, VerdictsAndExitStatus) {
    struct Case {
        const char* model;
        int exitCode;
        const char* json;
        const char* text;
    } cases[] = {
        {"reported=64M", 0,
         R"("outcome":"CHECK_OK","code":0,"shrunk":false,"nominal_bytes":67108864,"real_bytes":67108864,"spacing_bytes":1048576,"samples":64)",
         "Normal: the drive holds its capacity (64.00 MB measured of 64.00 MB)"},
        {"reported=8G,real=2G,module=2G", 1,
         R"("outcome":"CHECK_OK","code":0,"shrunk":true,"nominal_bytes":8589934592,"real_bytes":2139095040,"spacing_bytes":41943040,"samples":204,"wrap_module_bytes":2147483648)",
         "Shrunk: the drive really holds 1.99 GB of the 8.00 GB it reports; 6.00 GB are missing."},
        {"reported=64M,ro", 2, R"("outcome":"CHECK_WRITE_PROTECTED","code":6)", "write-protected"},
        {"reported=64M,busy", 2, R"("outcome":"CHECK_LOCK_FAILED","code":3)", "in use"},
        {"reported=1M", 2, R"("outcome":"CHECK_TOO_SMALL","code":9)", "too small"},
        {"reported=64M,vanish=40", 2, R"("outcome":"CHECK_IO_ERROR","code":7)",
         "could not be put back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const std::string sim = Sim(c.model);
        const std::uint64_t before = Fill(sim);
        auto r = RunProcess({kChecker, "--yes", "--json", sim});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.out.find(c.json), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
        // Whatever the outcome, stdout holds exactly one line: the JSON object.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one JSON object, one line";
        // The vanishing drive is expected to fail before its blocks are put back, so only the
        // other cases must keep their digest.
        if (std::string(c.model).find("vanish") == std::string::npos) {
            EXPECT_EQ(Digest(sim), before);
        }
        // Removes the image so that the next case's model starts from a fresh file.
        fs::remove(m_dir / "drive.img");
    }
}

// A counterfeit whose cache hides its lost writes, checked with the default limit, a limit
// below its cache and none; the limit's own usage errors.
TEST_F(CheckCommand, CacheLimit) {
    // Reports 1 GiB, holds 256 MiB and has a 24 MiB cache. With the default limit the check finds
    // the loss, at 250 MiB real. A 16 MiB limit, under the cache, lets the drive pass. The "=0"
    // form shows that both flag spellings are accepted, and 0 reports no cache and zero speeds.
    const std::string sim = Sim("reported=1G,real=256M,cache=24M");
    const std::uint64_t before = Fill(sim);
    struct Case {
        std::vector<std::string> limit;
        int exitCode;
        const char* json;
        const char* text;
    } cases[] = {
        {{},
         1,
         R"("shrunk":true,"nominal_bytes":1073741824,"real_bytes":262144000)",
         "Drive cache: about "},
        {{"--cache-limit", "16M"},
         0,
         R"("shrunk":false)",
         "Drive cache: none hid lost writes (16 MiB"},
        {{"--cache-limit=0"},
         0,
         R"("cache_bytes":0,"read_mbps":0,"write_mbps":0)",
         "Drive cache: not looked for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit.empty() ? "default" : c.limit.back());
        std::vector<std::string> args = {kChecker, "--yes", "--json"};
        args.insert(args.end(), c.limit.begin(), c.limit.end());
        args.push_back(sim);
        auto r = RunProcess(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.out.find(c.json), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
        // The cache and speed keys appear in every case, even when no cache was looked for.
        for (const char* key : {"\"cache_bytes\":", "\"read_mbps\":", "\"write_mbps\":"})
            EXPECT_NE(r.out.find(key), std::string::npos) << key;
        EXPECT_EQ(Digest(sim), before);
    }
    // Each bad limit must exit with 64 and name the flag. "2G" is refused because it is more than
    // the 1 GiB volume.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--cache-limit", "lots"},
                                                {"--cache-limit", "-1"},
                                                {"--cache-limit", "5T"},
                                                {"--cache-limit"},
                                                {"--cache-limit", "2G"}}) {
        std::vector<std::string> args = {kChecker, "--yes"};
        args.insert(args.end(), bad.begin(), bad.end());
        // With the flag given last and no value, no target follows, so the drive path cannot be
        // read as the limit's value.
        if (bad.size() > 1)
            args.push_back(sim);
        auto r = RunProcess(args);
        EXPECT_EQ(r.exitCode, 64) << bad.back() << ": " << r.err;
        EXPECT_NE(r.err.find("cache-limit"), std::string::npos) << r.err;
    }
    // None of the refused runs wrote to the drive.
    EXPECT_EQ(Digest(sim), before);
}

// Without --yes and with no one to ask, the run exits with 2 as REFUSED and points to the flag,
// and the drive is untouched.
TEST_F(CheckCommand, RefusesToWriteWithoutConfirmation) {
    const std::string sim = Sim("reported=64M");
    const std::uint64_t before = Fill(sim);
    auto r = RunProcess({kChecker, "--json", sim});  // stdin is /dev/null: nobody to ask
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find(R"("outcome":"REFUSED")"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("--yes"), std::string::npos);
    EXPECT_EQ(Digest(sim), before);
}

// A missing path, a bad setting value and an unknown setting all end as CHECK_OPEN_FAILED with
// exit 2. In each, stderr names the part at fault.
TEST_F(CheckCommand, MissingAndMalformedTargets) {
    struct Case {
        std::string target;
        const char* message;
    } cases[] = {
        {(m_dir / "nothing-here").string(), "nothing-here"},
        {"sim:reported=lots", "bad value for 'reported'"},
        {"sim:colour=blue", "unknown setting 'colour'"},
    };
    for (const auto& c : cases) {
        auto r = RunProcess({kChecker, "--yes", "--json", c.target});
        EXPECT_EQ(r.exitCode, 2) << c.target;
        EXPECT_NE(r.out.find(R"("outcome":"CHECK_OPEN_FAILED")"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// A cancel after writes began must still restore everything: zero unrestored samples and the same
// digest as before.
TEST_F(CheckCommand, InterruptPutsEveryBlockBack) {
    // Interrupted while the drive holds a write of the second batch of samples.
    const std::string hold = (m_dir / "hold").string();
    const std::string sim = Sim("reported=64M,hold_at=100,hold=" + hold);
    const std::uint64_t before = Fill(sim);
    auto r = RunProcess({kChecker, "--yes", "--json", sim}, {}, std::nullopt,
                        test::SignalAtHold{SIGINT, hold});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.out.find(R"("outcome":"CHECK_CANCELLED","code":1)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"("unrestored_samples":0)"), std::string::npos);
    EXPECT_NE(r.err.find("putting the sample blocks back"), std::string::npos) << r.err;
    EXPECT_EQ(Digest(sim), before);
}

// The image is 32 MiB, so a volume read as the whole file gives real_bytes 33554432.
TEST_F(CheckCommand, VolumeImageFile) {
    // An unformatted image: the whole file is the volume.
    const fs::path image = m_dir / "volume.img";
    {
        std::ofstream f(image, std::ios::binary);
        std::string block(1 << 20, '\0');
        for (int mib = 0; mib < 32; ++mib) {
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(mib)) & 0xFF);
            f.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    auto digest = [&] {
        std::ifstream f(image, std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        return std::hash<std::string>()(all);
    };
    const auto before = digest();
    auto r = RunProcess({kChecker, "--yes", "--json", image.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_NE(r.out.find(R"("real_bytes":33554432)"), std::string::npos) << r.out;
    EXPECT_EQ(digest(), before);
}

// Names are bytes: one that is not UTF-8 (a name in another encoding) keeps the JSON valid as
// U+FFFD, and control characters in it neither reach the terminal nor break the JSON.
TEST_F(CheckCommand, NamesThatAreNotUtf8OrHoldControlsStayInert) {
    const std::string odd =
        "\xE9-\x1b]0;owned\x07-\xC2\x9B"
        "2J";
    struct Case {
        const char* name;
        std::string file;
        bool made;
        int exitCode;
        const char* json;      // in stdout
        const char* terminal;  // in stderr
    } cases[] = {
        {"a checked image", "stick-" + odd + ".img", true, 0,
         R"("device":")"
         "%s"
         R"(stick-\ufffd-\u001b]0;owned\u0007-)"
         "\xC2\x9B"
         R"(2J.img")",
         "Normal:"},
        {"a missing target", "gone-" + odd, false, 2,
         R"("target":")"
         "%s"
         R"(gone-\ufffd)",
         R"(gone-\xe9-\x1b]0;owned\x07-\xc2\x9b2J)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (m_dir / c.file).string();
        if (c.made) {
            std::ofstream f(path, std::ios::binary);
            const std::string block(1 << 20, '\x5A');
            for (int mib = 0; mib < 8; ++mib)
                f.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        // A cache limit of 0 skips the cache search, so only the handling of names is in play.
        auto r = RunProcess({kChecker, "--yes", "--json", "--cache-limit", "0", path});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        char json[512];
        std::snprintf(json, sizeof json, c.json, (m_dir.string() + "/").c_str());
        EXPECT_NE(r.out.find(json), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.terminal), std::string::npos) << r.err;
        // Neither stream may carry these bytes raw.
        for (const char raw : {'\xE9', '\x1b', '\x07'}) {
            EXPECT_EQ(r.out.find(raw), std::string::npos) << "stdout holds byte " << int(raw);
            EXPECT_EQ(r.err.find(raw), std::string::npos) << "stderr holds byte " << int(raw);
        }
        EXPECT_EQ(r.err.find("\xC2\x9B"), std::string::npos) << "a C1 control on the terminal";
    }
}

// Texts say what happened: a limit past every capacity is written as the number it is, and an
// image file whose file system is full is no drive that came loose.
TEST_F(CheckCommand, TextsSayWhatHappened) {
    // This refusal needs no root, so it runs before the skip below.
    auto r = RunProcess(
        {kChecker, "--yes", "--cache-limit", "18446744073709551615", Sim("reported=64M")});
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_NE(r.err.find("--cache-limit 18446744073709551615 B is more than the volume"),
              std::string::npos)
        << r.err;

    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    const std::string full = (m_dir / "full").string();
    fs::create_directories(full);
    // A 4 MiB tmpfs is far smaller than the 32 MiB image, so the image's holes cannot all be
    // filled.
    ASSERT_EQ(::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=4m"), 0) << std::strerror(errno);
    const std::string image = full + "/stick.img";
    {
        // A sparse image: its holes need room the file system no longer has.
        std::ofstream(image).close();
        fs::resize_file(image, 32 << 20);
        std::ofstream filler(full + "/filler", std::ios::binary);
        const std::string block(1 << 16, 'f');
        // Writes 64 KiB blocks until a write or flush fails, which leaves the file system full.
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
               filler.flush()) {
        }
    }
    // The checker's writes into the holes then fail for lack of room. The message must blame the
    // file system, not a drive that came loose or was unplugged.
    r = RunProcess({kChecker, "--yes", "--json", "--cache-limit", "0", image});
    ::umount2(full.c_str(), MNT_DETACH);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("the file system that holds it is full"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("come loose"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("plug the drive in"), std::string::npos) << r.err;
}

TEST_F(CheckCommand, UserWithoutAccessIsToldWhy) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the checker as another user";
    if (::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "setpriv is not installed";
    const fs::path image = m_dir / "private.img";
    // The comma expression creates an empty file before resize_file extends it to 8 MiB.
    fs::resize_file((std::ofstream(image), image), 8 << 20);
    // Only the owner, root, may open the image, while the folder is open to all. The refusal then
    // comes from the image's own mode, not from the path to it.
    fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(m_dir, fs::perms::all);
    auto r = RunProcess({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                         kChecker, "--yes", image.string()});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("run as root"), std::string::npos) << r.err;
}

// A signal that comes while the target is still being looked at (here: a folder of journals
// of other volumes, each matched against the drive) ends the checker with status 2, like one
// during the check, and nothing is written.
TEST_F(CheckCommand, EarlySignalsEndWithStatusTwo) {
    // The drive holds the first read of it, which looks for journals of this volume.
    const std::string hold = (m_dir / "hold").string();
    // hold_at=1 holds the first read of the drive, before any write.
    const std::string sim = Sim("reported=64M,hold_at=1,hold=" + hold);
    const std::uint64_t before = Fill(sim);
    const std::string journals = (m_dir / "journals").string();
    // Eight journals of other volumes, with region values that differ per journal. Each is matched
    // against the drive while the signal comes, and none may be removed.
    for (int i = 0; i < 8; ++i) {
        VolumeIdentity other;
        other.devicePath = sim;
        other.volumeSize = 64 * kMiB;
        for (std::uint32_t& crc : other.regionCrc)
            crc = 0x1234u + static_cast<std::uint32_t>(i);
        std::string error;
        auto writer = JournalWriter::Create(journals, other, 4096, 1, &error);
        ASSERT_TRUE(writer) << error;
    }
    // Each of the three signals ends the run the same way on the same drive: cancelled, nothing
    // written, and all eight journals left.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        auto r = RunProcess({kChecker, "--yes", "--json", sim}, {}, std::nullopt,
                            test::SignalAtHold{signal, hold});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.out.find(R"("outcome":"CHECK_CANCELLED")"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
        EXPECT_EQ(Digest(sim), before);
        EXPECT_EQ(ListJournals(journals).size(), 8u);
    }
}

}  // namespace
}  // namespace kov
