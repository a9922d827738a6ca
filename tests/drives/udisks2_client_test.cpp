// The disk service client against the real system bus, udisksd and polkitd, as an unprivileged
// desktop user would meet them: ext4 loop volumes the user set up and mounted through the
// service are listed with the right record, their arrival, mounting and removal are followed
// through the service's signals, and the user unmounts, opens and mounts them again with the
// service's help, while a busy volume and a refused authorization are refused with nothing
// changed.
#include "drives/udisks2_client.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cstring>
#include <map>
#include <sstream>

#include "drives/udisks2_discovery.h"
#include "drives/volume_probe.h"
#include "support/desktop_user.h"

namespace kov {
namespace {

using namespace std::chrono_literals;

// Each loop volume made here is 64 MiB, 64 << 20 = 67108864 bytes. The listing test expects the
// service to report exactly this size, so this value and the volume creation must change together.
constexpr std::uint64_t kVolumeBytes = 64ull << 20;

// "key=value" lines as the user's child process reports them.
std::map<std::string, std::string> Fields(const std::string& text) {
    // Splits each line at its first '=', so "first=/media/u/a=b" gives key "first" and value
    // "/media/u/a=b". Lines without '=' are dropped, and a repeated key keeps its last value.
    // Tests read results with operator[], so a key the child never wrote reads as "". That is how
    // an absent "describe" line counts as success.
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

// Gives each error kind a fixed string that the child processes print and the tests compare
// against. A value outside the listed kinds prints "?", which no expectation matches.
std::string KindName(UDisks2Error::Kind kind) {
    switch (kind) {
        case UDisks2Error::Kind::None:
            return "none";
        case UDisks2Error::Kind::NoService:
            return "no-service";
        case UDisks2Error::Kind::NotAuthorized:
            return "not-authorized";
        case UDisks2Error::Kind::Dismissed:
            return "dismissed";
        case UDisks2Error::Kind::Busy:
            return "busy";
        case UDisks2Error::Kind::NotMounted:
            return "not-mounted";
        case UDisks2Error::Kind::OptionNotPermitted:
            return "option-not-permitted";
        case UDisks2Error::Kind::Failed:
            return "failed";
    }
    return "?";
}

// A user, its rule and one mounted volume of its own, with a file on it.
class DesktopVolumeTest : public ::testing::Test {
protected:
    // Each test starts from a fresh user, rule and mounted volume labelled "KOVCLIENT", and the
    // listing test expects that label back from the service. m_user and m_volume are borrowed from
    // m_desktop and stay valid only while it holds them.
    void SetUp() override {
        KOV_NEED_DISK_SERVICE();
        std::string error;
        m_desktop = test::DesktopVolume::Create("KOVCLIENT", &error);
        ASSERT_TRUE(m_desktop) << error;
        m_user = m_desktop->user.get();
        m_volume = m_desktop->volume.get();
        m_mountPoint = m_desktop->mountPoint;
    }

    // Read back after a round of unmount, open and mount. If it equals kNotes, the file written at
    // setup survived.
    std::string Notes() const { return m_desktop->Notes(); }

    // Fails the current test without stopping it when the file system check reports damage, and
    // prints the checker's output.
    void ExpectCleanFileSystem() {
        std::string output;
        EXPECT_TRUE(m_desktop->FileSystemClean(&output)) << output;
    }

    static constexpr const char* kNotes = test::DesktopVolume::kNotes;
    std::unique_ptr<test::DesktopVolume> m_desktop;
    test::DesktopUser* m_user = nullptr;
    test::ServiceLoop* m_volume = nullptr;
    std::string m_mountPoint;
};

TEST_F(DesktopVolumeTest, TheUserSeesTheVolumeWithTheRecordRootWouldProbe) {
    const std::string device = m_volume->Device();
    const std::string name = m_volume->Name();
    const std::string image = m_volume->Image();
    // Everything inside the lambda runs as the unprivileged user, who talks to the service alone.
    // It can report back only through the returned "key=value" text, so failures become lines in
    // that text rather than assertions.
    const std::string report = m_user->Run([&] {
        std::ostringstream out;
        UDisks2Error error;
        auto client = UDisks2Client::Connect(&error);
        // Each early return still yields one "key=value" line, so the parent sees why the user got
        // no further.
        if (!client)
            return "connect=" + error.message;
        auto volumes = client->Volumes(&error);
        if (!volumes)
            return "volumes=" + error.message;
        // Only the record for this test's loop device is printed; any other volumes on the machine
        // are skipped.
        for (const UDisks2Volume& v : *volumes) {
            if (v.device != device)
                continue;
            out << "loop=" << v.isLoop << "\ntype=" << v.type << "\nlabel=" << v.label
                << "\nsize=" << v.size << "\nbacking=" << v.backingFile
                << "\nmounts=" << v.mountPoints.size() << "\nfirst=" << v.mountPoints.at(0)
                << "\nnumbers=" << v.major << ":" << v.minor << "\n";
        }
        auto mounts = ReadMountInfo(nullptr);
        // Lists twice. Without the loop switch the loop device must be left out; with it, naming
        // only this loop device, it must be the one volume listed. The real mount table is passed
        // when it can be read, otherwise the service's own mount points stand in.
        for (bool include : {false, true}) {
            auto listed = UDisks2RemovableVolumes(*volumes, mounts ? &*mounts : nullptr, include,
                                                  {name}, SysfsDiskExtras("/sys"));
            out << (include ? "listed=" : "listedWithoutSwitch=") << listed.size() << "\n";
            // The describe step needs exactly one listed volume, so it runs only in the second
            // pass.
            if (!include || listed.size() != 1)
                continue;
            out << "key=" << listed[0].key << "\nroot=" << listed[0].mountPoint << "\n";
            // Finds the service record that matches the listed volume. The last match wins, and
            // only one record carries this device.
            const UDisks2Volume* service = nullptr;
            for (const UDisks2Volume& v : *volumes)
                service = v.device == device ? &v : service;
            std::string why;
            auto info = DescribeUDisks2Volume(*service, listed[0], "/sys", &why);
            // A "describe" line is written only on failure, and the ASSERT below turns it into a
            // stop that prints the whole report.
            if (!info)
                return out.str() + "describe=" + why + "\n";
            out << "fs=" << info->fileSystem << "\nrecordLabel=" << info->label
                << "\ntotal=" << info->totalBytes << "\nfree=" << info->freeBytes
                << "\nclusters=" << info->totalClusters << "\nspc=" << info->sectorsPerCluster
                << "\nbps=" << info->bytesPerSector << "\nvendor=" << info->vendor
                << "\nproduct=" << info->product << "\ndevice=" << info->device << "\n";
        }
        return out.str();
    });
    auto f = Fields(report);
    ASSERT_EQ(f["describe"], "") << report;
    EXPECT_EQ(f["loop"], "1") << report;
    EXPECT_EQ(f["type"], "ext4");
    EXPECT_EQ(f["label"], "KOVCLIENT");
    EXPECT_EQ(f["size"], std::to_string(kVolumeBytes));
    EXPECT_EQ(f["backing"], image);
    EXPECT_EQ(f["mounts"], "1");
    EXPECT_EQ(f["first"], m_mountPoint);
    EXPECT_EQ(f["listedWithoutSwitch"], "0");
    // ASSERT rather than EXPECT, because the key and root lines exist only when exactly one volume
    // was listed.
    ASSERT_EQ(f["listed"], "1") << report;
    // rfind with position 0 can only match at the start. This checks that the key begins with the
    // loop name and "@", such as "loop7@...", and leaves the rest to the identity extras.
    EXPECT_EQ(f["key"].rfind(name + "@", 0), 0u) << f["key"];
    EXPECT_EQ(f["root"], m_mountPoint);

    // What root's direct probe of the mounted volume says, field by field.
    std::string why;
    // The test process probes the mount point directly, outside the service. The user's record
    // must agree with it field by field, so the service path and the direct probe cannot drift
    // apart.
    auto probed = ProbeVolume(m_mountPoint, &why);
    ASSERT_TRUE(probed) << why;
    EXPECT_EQ(f["fs"], probed->fileSystem);
    EXPECT_EQ(f["recordLabel"], probed->label);
    EXPECT_EQ(f["total"], std::to_string(probed->totalBytes));
    EXPECT_EQ(f["free"], std::to_string(probed->freeBytes));
    EXPECT_EQ(f["clusters"], std::to_string(probed->totalClusters));
    EXPECT_EQ(f["spc"], std::to_string(probed->sectorsPerCluster));
    EXPECT_EQ(f["bps"], std::to_string(probed->bytesPerSector));
    EXPECT_EQ(f["vendor"], probed->vendor);
    EXPECT_EQ(f["product"], probed->product);
    EXPECT_EQ(f["device"], device);
}

TEST_F(DesktopVolumeTest, TheUserUnmountsOpensAndMountsAgain) {
    const std::string device = m_volume->Device();
    // Order matters. The volume must be unmounted before it can be opened exclusively, and it is
    // mounted again at the end, where the test expects it back at the volume's own mount point.
    const std::string report = m_user->Run([&] {
        std::ostringstream out;
        UDisks2Error error;
        auto client = UDisks2Client::Connect(&error);
        // If connecting fails, the lookup is skipped and the connect error's message is reported.
        auto volume = client ? client->VolumeOf(device, &error) : std::nullopt;
        if (!volume)
            return "error=" + error.message;
        out << "unmount=" << client->Unmount(volume->object, &error) << "\n";
        // A second query, rather than the earlier record, shows whether the service now sees the
        // volume as unmounted.
        out << "stillMounted=" << !client->VolumeOf(device, nullptr)->mountPoints.empty() << "\n";
        // O_EXCL on a block device fails while the volume is mounted, so a successful open here
        // also confirms that the unmount took effect.
        const int fd = client->OpenDevice(volume->object, "rw", O_EXCL | O_DIRECT, &error);
        out << "open=" << (fd >= 0) << "\nopenError=" << error.message << "\n";
        if (fd >= 0) {
            // The superblock through the descriptor: O_DIRECT wants an aligned buffer.
            void* block = nullptr;
            if (::posix_memalign(&block, 4096, 4096) == 0) {
                const bool read = ::pread(fd, block, 4096, 0) == 4096;
                const auto* bytes = static_cast<const unsigned char*>(block);
                // In ext2/3/4 the superblock starts at byte 1024 and stores its 16-bit magic
                // 0xEF53 little-endian at offset 0x38. These two bytes therefore read 0x53 and
                // then 0xEF; a failed or short read prints 0.
                out << "magic="
                    << (read && bytes[1024 + 0x38] == 0x53 && bytes[1024 + 0x39] == 0xEF) << "\n";
                std::free(block);
            }
            // Checks that the descriptor handed back still carries O_DIRECT, so the flags asked
            // for reached the open.
            out << "flags=" << ((::fcntl(fd, F_GETFL) & O_DIRECT) != 0) << "\n";
            ::close(fd);
        }
        // Empty options leave the choice of mount point to the service.
        auto at = client->Mount(volume->object, "", &error);
        out << "mountedAt=" << (at ? *at : "") << "\n";
        return out.str();
    });
    auto f = Fields(report);
    EXPECT_EQ(f["unmount"], "1") << report;
    EXPECT_EQ(f["stillMounted"], "0");
    EXPECT_EQ(f["open"], "1") << f["openError"];
    EXPECT_EQ(f["magic"], "1");
    EXPECT_EQ(f["flags"], "1");
    EXPECT_EQ(f["mountedAt"], m_volume->MountPoint());
    // The file written at setup must read the same after the round trip, and the file system check
    // must find no damage.
    EXPECT_EQ(Notes(), kNotes);
    ExpectCleanFileSystem();
}

TEST_F(DesktopVolumeTest, ABusyVolumeStaysMountedAndUnopened) {
    const std::string device = m_volume->Device();
    // A program of the machine holds a file open on the volume.
    const int held = ::open((m_mountPoint + "/notes.txt").c_str(), O_RDONLY | O_CLOEXEC);
    // The held descriptor keeps the mount in use, so the service's unmount must fail with kind
    // busy.
    ASSERT_GE(held, 0);
    std::string report = m_user->Run([&] {
        UDisks2Error error;
        auto client = UDisks2Client::Connect(&error);
        auto volume = client ? client->VolumeOf(device, &error) : std::nullopt;
        if (!volume)
            return "error=" + error.message;
        const bool unmounted = client->Unmount(volume->object, &error);
        std::string out = "unmount=" + std::to_string(unmounted) + "\nkind=" + KindName(error.kind);
        // A separate error object keeps the unmount's kind from being overwritten by the open's
        // result.
        UDisks2Error openError;
        const int fd = client->OpenDevice(volume->object, "rw", O_EXCL | O_DIRECT, &openError);
        return out + "\nopen=" + std::to_string(fd >= 0) + "\n";
    });
    ::close(held);
    auto f = Fields(report);
    EXPECT_EQ(f["unmount"], "0") << report;
    EXPECT_EQ(f["kind"], "busy");
    EXPECT_EQ(f["open"], "0") << "a mounted volume opened exclusively";
    // After the refusal the volume must still be mounted where it was.
    EXPECT_EQ(m_volume->MountPoint(), m_mountPoint);

    // Unmounted, but held exclusively by another program: the service cannot open it.
    std::string error;
    // Second half: the test process unmounts the volume itself, so only the exclusive hold below
    // stands in the way of the service.
    ASSERT_TRUE(m_volume->Unmount(&error)) << error;
    // Opening the block device with O_EXCL claims it exclusively. The service's own exclusive open
    // for the user has to fail while this descriptor stays open.
    const int exclusive = ::open(device.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    ASSERT_GE(exclusive, 0);
    report = m_user->Run([&] {
        UDisks2Error e;
        auto client = UDisks2Client::Connect(&e);
        auto volume = client ? client->VolumeOf(device, &e) : std::nullopt;
        if (!volume)
            return "error=" + e.message;
        const int fd = client->OpenDevice(volume->object, "rw", O_EXCL | O_DIRECT, &e);
        return "open=" + std::to_string(fd >= 0) + "\nmessage=" + e.message + "\n";
    });
    ::close(exclusive);
    f = Fields(report);
    EXPECT_EQ(f["open"], "0") << report;
    // This refusal is recognised by the word "busy" in the service's message rather than by an
    // error kind.
    EXPECT_NE(f["message"].find("busy"), std::string::npos) << report;
}

TEST_F(DesktopVolumeTest, ARefusedAuthorizationOpensNothing) {
    // A digest of the whole image is taken first and compared at the end, to show that neither
    // refused open wrote anything.
    const std::size_t before = m_desktop->ImageDigest();
    std::string error;
    // Switches the user's authorization rule to deny, so the service refuses the actions that need
    // an authorization.
    ASSERT_TRUE(m_user->Authorize(test::Authorization::Deny, &error)) << error;
    const std::string device = m_volume->Device();
    // Unmounting what the user mounted needs nobody's word; opening the device does, in
    // either mode.
    const std::string report = m_user->Run([&] {
        UDisks2Error error;
        auto client = UDisks2Client::Connect(&error);
        auto volume = client ? client->VolumeOf(device, &error) : std::nullopt;
        if (!volume)
            return "error=" + error.message;
        std::string out;
        for (const char* mode : {"r", "rw"}) {
            // Reset for each mode, so the kind printed for "rw" cannot be left over from "r".
            error = {};
            const int fd = client->OpenDevice(volume->object, mode, O_DIRECT, &error);
            // Each line reads "<mode>=<opened>,<kind>,<refusal>", for example
            // "r=0,not-authorized,1".
            out += std::string(mode) + "=" + std::to_string(fd >= 0) + "," + KindName(error.kind) +
                   "," + std::to_string(IsAuthorizationRefusal(error.kind)) + "\n";
        }
        return out;
    });
    auto f = Fields(report);
    EXPECT_EQ(f["r"], "0,not-authorized,1") << report;
    EXPECT_EQ(f["rw"], "0,not-authorized,1") << report;
    EXPECT_EQ(m_volume->MountPoint(), m_mountPoint);
    EXPECT_EQ(m_desktop->ImageDigest(), before) << "the image changed";
}

TEST_F(DesktopVolumeTest, TheAuthenticationAgentAsksTheUser) {
    std::string error;
    // With AskUser the rule grants only after the user answers an authentication agent. The first
    // run below has no agent and must be refused.
    ASSERT_TRUE(m_user->Authorize(test::Authorization::AskUser, &error)) << error;
    const std::string device = m_volume->Device();
    // Shared with the forked child below. It runs the full unmount, exclusive open and mount
    // sequence, and writes its lines into out rather than returning them, because the child
    // reports through a pipe.
    auto operations = [&device](std::ostringstream& out) {
        UDisks2Error error;
        auto client = UDisks2Client::Connect(&error);
        auto volume = client ? client->VolumeOf(device, &error) : std::nullopt;
        if (!volume) {
            out << "error=" << error.message << "\n";
            return;
        }
        out << "unmount=" << client->Unmount(volume->object, &error) << "\n";
        const int fd = client->OpenDevice(volume->object, "rw", O_EXCL | O_DIRECT, &error);
        out << "open=" << (fd >= 0) << "\nkind=" << KindName(error.kind) << "\n";
        if (fd >= 0)
            ::close(fd);
        auto at = client->Mount(volume->object, "", &error);
        out << "mounted=" << (at.has_value()) << "\n";
    };

    // Nobody to ask: refused.
    std::string report = m_user->Run([&] {
        UDisks2Error error;
        auto client = UDisks2Client::Connect(&error);
        auto volume = client ? client->VolumeOf(device, &error) : std::nullopt;
        if (!volume)
            return "error=" + error.message;
        // No agent is registered for this process, so even the read-only open must come back
        // not-authorized.
        const int fd = client->OpenDevice(volume->object, "r", O_DIRECT, &error);
        return "open=" + std::to_string(fd >= 0) + "\nkind=" + KindName(error.kind) + "\n";
    });
    auto f = Fields(report);
    EXPECT_EQ(f["open"], "0") << report;
    EXPECT_EQ(f["kind"], "not-authorized");

    // With an agent for the process, as the desktop's session has one: the user is asked and
    // answers with their password. The process waits until the agent is there.
    int go[2];
    // go tells the child to start once the agent is up, and result carries the child's report back
    // to the parent.
    ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
    int result[2];
    ASSERT_EQ(::pipe2(result, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    // The child drops to the user, waits for one byte on go, runs the operations and writes its
    // report. Exit status 3 means it could not become the user or was never told to go; 4 means
    // the report was not written in full.
    if (child == 0) {
        char byte;
        if (!m_user->BecomeUser() || ::read(go[0], &byte, 1) != 1)
            ::_exit(3);
        std::ostringstream out;
        operations(out);
        const std::string text = out.str();
        ::_exit(::write(result[1], text.data(), text.size()) == static_cast<ssize_t>(text.size())
                    ? 0
                    : 4);
    }
    ::close(result[1]);
    ::close(go[0]);
    // The agent is registered for the user's process only once the child is the user's.
    for (int i = 0; i < 200; ++i) {
        // Waits at most 200 rounds of 10 ms, about 2 s, for /proc/<pid> to be owned by the user's
        // uid. After that the agent is started regardless.
        struct stat st {};
        if (::stat(("/proc/" + std::to_string(child)).c_str(), &st) == 0 &&
            st.st_uid == m_user->Uid())
            break;
        std::this_thread::sleep_for(10ms);
    }
    // The agent is registered for the child's process and answers with the user's password.
    auto agent = test::PasswordAgent::Start(child, m_user->Password(), &error);
    // Without an agent, the child is killed before it is told to go, and then reaped. The test
    // fails when the disk service is required and is skipped otherwise.
    if (!agent) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (test::DiskServiceRequired())
            FAIL() << "no authentication agent can run here: " << error;
        GTEST_SKIP() << "no authentication agent can run here: " << error;
    }
    // Only now may the child start. Its first request that needs authorization is answered by the
    // agent.
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    // The parent closed its own write end of result, so reading until end of file collects
    // everything the child wrote before exiting.
    std::string text;
    char buffer[1024];
    for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    f = Fields(text);
    EXPECT_EQ(f["unmount"], "1") << text;
    EXPECT_EQ(f["open"], "1") << text;
    EXPECT_EQ(f["mounted"], "1") << text;
    // At least one question shows the agent was actually consulted rather than the actions being
    // granted outright.
    EXPECT_GE(agent->Questions(), 1);
    EXPECT_EQ(Notes(), kNotes);
}

// Waits until the client has seen a change after which done() holds, processing the
// service's signals as a program's loop would.
template <typename Done>
bool FollowUntil(UDisks2Client& client, Done done) {
    // Gives up after 30 s. Each round waits up to 200 ms for the client's descriptor to become
    // ready for the events the client asks for, then lets the client process what arrived. poll's
    // result is not checked, so Process runs on timeouts too. done() is evaluated only after a
    // round in which Process returns true.
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{client.Fd(), client.Events(), 0};
        ::poll(&p, 1, 200);
        if (client.Process() && done())
            return true;
    }
    return false;
}

TEST(UDisks2ClientSignals, ArrivalMountsAndRemovalAreFollowed) {
    KOV_NEED_DISK_SERVICE();
    std::string error;
    // Grant lets the user's rule allow the service actions outright, so the loop volume below can
    // be set up and mounted without an agent.
    auto user = test::DesktopUser::Create(test::Authorization::Grant, &error);
    ASSERT_TRUE(user) << error;
    UDisks2Error e;
    auto client = UDisks2Client::Connect(&e);
    ASSERT_TRUE(client) << e.message;
    // Watch subscribes to the service's signals, and the first Process call handles whatever is
    // already pending before the waits begin.
    ASSERT_TRUE(client->Watch(&e)) << e.message;
    client->Process();

    std::string name;
    // What the drive list would show of our loop device now.
    auto listed = [&client, &name]() -> std::vector<RemovableVolume> {
        // Reads the client's current view. Until name is set it lists nothing, and because no
        // mount table is passed, mount points come from the service.
        auto volumes = client->Volumes(nullptr);
        if (!volumes || name.empty())
            return {};
        return UDisks2RemovableVolumes(*volumes, nullptr, true, {name}, SysfsDiskExtras("/sys"));
    };
    auto volume = test::ServiceLoop::Create(*user, kVolumeBytes, "KOVSIGNAL", &error);
    ASSERT_TRUE(volume) << error;
    name = volume->Name();
    // Each step waits for the listing the signals should produce: arrival gives one volume,
    // mounting gives it a mount point, unmounting clears it and detaching removes it.
    EXPECT_TRUE(FollowUntil(*client, [&] { return listed().size() == 1; })) << "arrival";

    const std::string at = volume->Mount("", &error);
    ASSERT_FALSE(at.empty()) << error;
    EXPECT_TRUE(FollowUntil(*client, [&] {
        auto l = listed();
        return l.size() == 1 && l[0].mountPoint == at;
    })) << "mount";

    ASSERT_TRUE(volume->Unmount(&error)) << error;
    EXPECT_TRUE(FollowUntil(*client, [&] {
        auto l = listed();
        return l.size() == 1 && l[0].mountPoint.empty();
    })) << "unmount";

    // Destroying the loop object detaches the device, which the client must then see as a removal.
    volume.reset();  // detached: the stick is pulled
    EXPECT_TRUE(FollowUntil(*client, [&] { return listed().empty(); })) << "removal";
    // The connection must survive every one of these signals.
    EXPECT_TRUE(client->Connected());
}

}  // namespace
}  // namespace kov
