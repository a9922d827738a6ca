// A real kernel block device with a counterfeit's behaviour, for tests: the fakedrive tool
// serves a simulated drive as a file over FUSE, and a loop device is attached to that file.
//
//   std::string why;
//   bool environment = false;
//   auto dev = FakeBlockDevice::Start("reported=64M,real=16M,module=16M", {}, &why,
//                                     &environment);
//   if (!dev) { if (environment) GTEST_SKIP() << why; FAIL() << why; }
//   int fd = open(dev->Device().c_str(), O_RDWR | O_DIRECT);
//
// Start gives up with environment = true when the machine cannot host the rig (not root, no
// /dev/fuse, fakedrive not built, losetup refused); a failure of the rig itself leaves it
// false, so that tests fail instead of skipping past a broken rig.
//
// Teardown (Stop, or the destructor, so also when a test fails an assertion) detaches the
// loop device, unmounts, waits for fakedrive and removes the temporary folder. The loop
// device is held open with autoclear set, so a test process that dies still releases it;
// fakedrive gets SIGTERM when its parent dies and unmounts then.
//
// The drive sees the test's requests only. udevd (on a desktop, or wherever a test started
// it) probes every new block device and probes it again whenever a writer closes it; those
// reads would count among the drive's requests and meet its injected faults. So the rig
// attaches the loop device itself, holding a BSD lock on it from before the attach to after
// the detach: udevd leaves a locked block device alone (it waits for the lock, then gives
// the event up).
#pragma once

#include <fcntl.h>
#include <linux/loop.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sim/sim_model.h"

namespace kov::test {

// Request counters of fakedrive, as written to its stats file on exit.
struct FakeDriveStats {
    std::uint64_t readRequests = 0;
    std::uint64_t writeRequests = 0;
    std::uint64_t syncRequests = 0;
    std::uint64_t failedRequests = 0;
    std::uint64_t bytesRead = 0;
    std::uint64_t bytesWritten = 0;
    std::uint64_t busyUs = 0;
};

struct FakeBlockDeviceOptions {
    bool loopDirectIo = true;  // losetup --direct-io=on, buffered where the kernel refuses it
    std::string readRate;      // fakedrive --read-rate, empty for none
    std::string writeRate;     // fakedrive --write-rate
};

namespace fake_block_device_detail {

// Runs a program without a shell and returns its exit status (-1 when it could not run),
// with its stdout and stderr in *output. Candidates are tried in order (absolute paths
// first: a test's PATH may lack the sbin folders).
inline int Run(const std::vector<std::string>& candidates, const std::vector<std::string>& args,
               std::string* output) {
    int pipeFd[2];
    if (::pipe2(pipeFd, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFd[0]);
        ::close(pipeFd[1]);
        return -1;
    }
    if (pid == 0) {
        ::dup2(pipeFd[1], 1);
        ::dup2(pipeFd[1], 2);
        for (const std::string& program : candidates) {
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            if (program.find('/') != std::string::npos)
                ::execv(program.c_str(), argv.data());
            else
                ::execvp(program.c_str(), argv.data());
        }
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(pipeFd[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFd[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Attaches image to a free loop device with autoclear (and direct I/O when asked), as
// losetup would, but locked (flock) before anything is attached; *holder keeps the lock and
// the device. False with *error; *refused when the kernel refused the attach itself.
inline bool AttachLocked(const std::string& image, bool directIo, std::string* device, int* holder,
                         bool* refused, std::string* error) {
    *refused = false;
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        *refused = true;
        *error = std::string("/dev/loop-control: ") + std::strerror(errno);
        return false;
    }
    for (int attempt = 0; attempt < 32; ++attempt) {
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0) {
            *refused = true;
            *error = std::string("LOOP_CTL_GET_FREE: ") + std::strerror(errno);
            break;
        }
        const std::string node = "/dev/loop" + std::to_string(number);
        int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // node not made yet
            continue;
        }
        // Blocking: udevd may hold a shared lock for a moment while it looks at the device.
        if (::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            continue;
        }
        const int direct = directIo ? O_DIRECT : 0;
        int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC | direct);
        bool readOnly = false;
        if (backing < 0 && (errno == EROFS || errno == EACCES)) {
            // A write-protected drive: attached read-only, as losetup does.
            backing = ::open(image.c_str(), O_RDONLY | O_CLOEXEC | direct);
            readOnly = true;
        }
        if (backing < 0) {
            ::close(fd);
            *refused = directIo && errno == EINVAL;
            *error = image + ": " + std::strerror(errno);
            break;
        }
        loop_config config{};
        config.fd = static_cast<std::uint32_t>(backing);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR | (directIo ? LO_FLAGS_DIRECT_IO : 0) |
                               (readOnly ? LO_FLAGS_READ_ONLY : 0);
        std::strncpy(reinterpret_cast<char*>(config.info.lo_file_name), image.c_str(),
                     LO_NAME_SIZE - 1);
        const int rc = ::ioctl(fd, LOOP_CONFIGURE, &config);
        const int err = errno;
        ::close(backing);
        if (rc == 0) {
            ::close(control);
            *device = node;
            *holder = fd;
            return true;
        }
        ::close(fd);
        if (err == EBUSY)
            continue;  // another process took this one since it was free
        *refused = true;
        *error = node + ": LOOP_CONFIGURE: " + std::strerror(err);
        break;
    }
    if (error->empty())
        *error = "no free loop device";
    ::close(control);
    return false;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

// True when a fakedrive file system is mounted at dir (as /proc/self/mountinfo writes it).
inline bool IsMounted(const std::string& dir) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, devno, root, mountPoint;
        fields >> id >> parent >> devno >> root >> mountPoint;
        auto dash = line.find(" - ");
        if (mountPoint == dir && dash != std::string::npos &&
            line.compare(dash + 3, 15, "fuse.fakedrive ") == 0)
            return true;
    }
    return false;
}

inline std::optional<FakeDriveStats> ParseStats(const std::string& text) {
    FakeDriveStats s;
    int seen = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq);
        std::uint64_t v = std::strtoull(line.c_str() + eq + 1, nullptr, 10);
        std::uint64_t* field = key == "read_requests"     ? &s.readRequests
                               : key == "write_requests"  ? &s.writeRequests
                               : key == "sync_requests"   ? &s.syncRequests
                               : key == "failed_requests" ? &s.failedRequests
                               : key == "bytes_read"      ? &s.bytesRead
                               : key == "bytes_written"   ? &s.bytesWritten
                               : key == "busy_us"         ? &s.busyUs
                                                          : nullptr;
        if (field) {
            *field = v;
            ++seen;
        }
    }
    if (seen != 7)
        return std::nullopt;
    return s;
}

}  // namespace fake_block_device_detail

class FakeBlockDevice {
public:
    // Serves the drive `model` (a simulated drive description) and attaches a loop device.
    static std::optional<FakeBlockDevice> Start(const std::string& model,
                                                const FakeBlockDeviceOptions& options,
                                                std::string* why, bool* environment) {
        namespace d = fake_block_device_detail;
        auto give_up = [&](bool env, const std::string& reason) {
            if (why)
                *why = reason;
            if (environment)
                *environment = env;
            return std::optional<FakeBlockDevice>();
        };
        std::string error;
        auto parsed = SimModel::Parse(model, &error);
        if (!parsed)
            return give_up(false, "bad model: " + error);
        if (::geteuid() != 0)
            return give_up(true, "the fake block device needs root");
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            return give_up(true, "/dev/fuse is missing: no FUSE in this kernel or container");
        const std::string binary = KOV_BIN_DIR "/fakedrive";
        if (::access(binary.c_str(), X_OK) != 0)
            return give_up(true, binary + " is not built (libfuse3 missing at configure time)");

        FakeBlockDevice dev;
        dev.m_model = *parsed;
        const char* tmp = std::getenv("TMPDIR");
        std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/kov-fakedrive-XXXXXX";
        if (!::mkdtemp(base.data()))
            return give_up(false, "mkdtemp: " + std::string(std::strerror(errno)));
        dev.m_dir = base;
        dev.m_mountDir = base + "/mnt";
        dev.m_backing = base + "/backing.img";
        dev.m_image = dev.m_mountDir + "/disk.img";
        dev.m_statsPath = base + "/stats";
        dev.m_logPath = base + "/fakedrive.log";
        if (::mkdir(dev.m_mountDir.c_str(), 0700) != 0)
            return give_up(false, "mkdir: " + std::string(std::strerror(errno)));

        std::vector<std::string> args = {binary,      "-f",          "--model", model,
                                         "--backing", dev.m_backing, "--stats", dev.m_statsPath};
        if (!options.readRate.empty())
            args.insert(args.end(), {"--read-rate", options.readRate});
        if (!options.writeRate.empty())
            args.insert(args.end(), {"--write-rate", options.writeRate});
        args.push_back(dev.m_mountDir);
        if (!dev.Spawn(args))
            return give_up(false, "cannot start fakedrive");
        if (!dev.WaitMounted(&error))
            return give_up(false, error);

        // A kernel that refuses loop direct I/O over this file gets a buffered loop device:
        // O_DIRECT opens of the device still pass its page cache, and disk.img itself is
        // opened with FUSE direct I/O. LoopDirectIo() tells which one a test got.
        bool attached = false, refused = false;
        for (bool directIo : {options.loopDirectIo, false}) {
            error.clear();
            attached = d::AttachLocked(dev.m_image, directIo, &dev.m_device, &dev.m_holder,
                                       &refused, &error);
            if (attached)
                break;
        }
        if (!attached)
            return give_up(refused, "cannot attach a loop device: " + error);
        dev.m_directIo = d::Trim(d::ReadText(dev.SysLoopDir() + "/dio")) == "1";
        return std::optional<FakeBlockDevice>(std::move(dev));
    }

    FakeBlockDevice(FakeBlockDevice&& other) noexcept { *this = std::move(other); }
    FakeBlockDevice& operator=(FakeBlockDevice&& other) noexcept {
        if (this != &other) {
            Stop();
            m_model = std::move(other.m_model);
            m_dir = std::move(other.m_dir);
            m_mountDir = std::move(other.m_mountDir);
            m_backing = std::move(other.m_backing);
            m_image = std::move(other.m_image);
            m_statsPath = std::move(other.m_statsPath);
            m_logPath = std::move(other.m_logPath);
            m_device = std::move(other.m_device);
            m_directIo = other.m_directIo;
            m_stats = other.m_stats;
            m_pid = std::exchange(other.m_pid, -1);
            m_holder = std::exchange(other.m_holder, -1);
            other.m_dir.clear();
        }
        return *this;
    }
    FakeBlockDevice(const FakeBlockDevice&) = delete;
    FakeBlockDevice& operator=(const FakeBlockDevice&) = delete;
    ~FakeBlockDevice() { Stop(); }

    const std::string& Device() const { return m_device; }  // /dev/loopN
    const std::string& Image() const { return m_image; }    // MOUNTDIR/disk.img
    const std::string& MountDir() const { return m_mountDir; }
    const std::string& Backing() const { return m_backing; }  // the drive's real cells
    const SimModel& Model() const { return m_model; }
    bool LoopDirectIo() const { return m_directIo; }  // as the kernel set it up
    pid_t DaemonPid() const { return m_pid; }
    // Counters fakedrive wrote on exit; set by a Stop that returned true.
    const std::optional<FakeDriveStats>& Stats() const { return m_stats; }

    // Tears the rig down; false with *error when a part would not go away cleanly (it is
    // then forced). Calling it again is harmless.
    bool Stop(std::string* error = nullptr) {
        namespace d = fake_block_device_detail;
        std::string problems;
        if (m_holder >= 0) {
            // Clearing through our own descriptor cannot hit a loop device that someone else
            // has attached meanwhile; with the descriptor still open the kernel defers the
            // detach to its close.
            if (::ioctl(m_holder, LOOP_CLR_FD, 0) != 0 && errno != ENXIO)
                problems += "LOOP_CLR_FD: " + std::string(std::strerror(errno)) + "; ";
            ::close(m_holder);
            m_holder = -1;
        }
        if (m_pid > 0) {
            // The loop device lets go of disk.img a moment after its detach.
            bool unmounted = false;
            int umountErrno = 0;
            for (int i = 0; i < 500 && !unmounted; ++i) {
                unmounted = ::umount2(m_mountDir.c_str(), 0) == 0 || errno == EINVAL;
                umountErrno = errno;
                if (!unmounted)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!unmounted) {
                problems += "umount: " + std::string(std::strerror(umountErrno)) + "; ";
                ::umount2(m_mountDir.c_str(), MNT_DETACH);
            }
            if (!Reap(std::chrono::seconds(10))) {
                problems += "fakedrive did not exit; ";
                ::kill(m_pid, SIGTERM);
                if (!Reap(std::chrono::seconds(5))) {
                    ::kill(m_pid, SIGKILL);
                    Reap(std::chrono::seconds(5));
                }
            }
            m_pid = -1;
            m_stats = d::ParseStats(d::ReadText(m_statsPath));
            if (!m_stats)
                problems += "no stats from fakedrive: " + d::ReadText(m_logPath) + "; ";
        }
        if (!m_dir.empty()) {
            for (const std::string& f : {m_backing, m_statsPath, m_logPath})
                ::unlink(f.c_str());
            ::rmdir(m_mountDir.c_str());
            if (::rmdir(m_dir.c_str()) != 0)
                problems += "rmdir " + m_dir + ": " + std::strerror(errno) + "; ";
            m_dir.clear();
        }
        if (error)
            *error = problems;
        return problems.empty();
    }

private:
    FakeBlockDevice() = default;

    std::string SysLoopDir() const {
        return "/sys/block/" + m_device.substr(std::strlen("/dev/")) + "/loop";
    }

    bool Spawn(const std::vector<std::string>& args) {
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            // Should the test die, the drive must not outlive it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
            int log = ::open(m_logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (log >= 0) {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
            std::vector<char*> argv;
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return true;
    }

    bool WaitMounted(std::string* error) {
        namespace d = fake_block_device_detail;
        for (int i = 0; i < 1000; ++i) {
            if (d::IsMounted(m_mountDir))
                return true;
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                *error = "fakedrive exited before mounting: " + d::ReadText(m_logPath);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        *error = "fakedrive did not mount within 10 s: " + d::ReadText(m_logPath);
        return false;
    }

    bool Reap(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid || (r < 0 && errno == ECHILD))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    SimModel m_model;
    std::string m_dir, m_mountDir, m_backing, m_image, m_statsPath, m_logPath, m_device;
    bool m_directIo = false;
    pid_t m_pid = -1;
    int m_holder = -1;
    std::optional<FakeDriveStats> m_stats;
};

}  // namespace kov::test
