// A desktop user's side of the machine for tests of the disk service path: the system's disk
// service and its companions (the system bus, udevd, polkitd, udisksd, started through
// tools/daemons.sh), an unprivileged user with a polkit rule about the service's actions, and
// ext4 loop volumes that this user set up and mounted through the service, as a desktop does
// with a stick.
//
// The user and the rule are machine-wide and named: kovudisk-test and
// /etc/polkit-1/rules.d/49-kov-udisk-test.rules. A test that uses them holds an exclusive lock
// on /run/kov-udisk-test-desktop.lock from creating them to removing them, so tests of any
// build tree take turns; whatever a killed test left behind (its loop devices, its folder) is
// swept away by the next one.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/loop_device.h"

namespace kov::test {

constexpr const char* kDesktopUserName = "kovudisk-test";
constexpr const char* kDesktopRulePath = "/etc/polkit-1/rules.d/49-kov-udisk-test.rules";
constexpr const char* kDesktopLockPath = "/run/kov-udisk-test-desktop.lock";
constexpr const char* kServiceLoopPrefix = "/tmp/kov-udisks2-test-";

// Set (to anything but "0") where the disk service must be tested, as CI sets it: a test that
// cannot reach the service then fails instead of skipping.
constexpr const char* kRequireDiskServiceEnv = "KOV_TEST_REQUIRE_DISK_SERVICE";

inline bool DiskServiceRequired() {
    const char* value = std::getenv(kRequireDiskServiceEnv);
    return value && *value && std::string(value) != "0";
}

// Starts the disk service and its companions where they do not run yet. "" when they answer;
// otherwise why they cannot run here.
inline std::string DiskServiceUnsupportedReason() {
    if (::geteuid() != 0)
        return "needs root to start the system services and to make a test user";
    for (const char* tool : {"udisksctl", "pkcheck", "useradd", "userdel", "mkfs.ext4"}) {
        if (!HaveProgram(tool))
            return std::string("missing tool ") + tool;
    }
    const std::string script = std::string(KOV_TEST_DATA_DIR) + "/../../tools/daemons.sh";
    std::string output;
    if (RunProgram({"bash", script, "start"}, &output) != 0)
        return "the disk service cannot run here: " + output;
    return {};
}

// What the user's polkit rule answers for the disk service's actions.
enum class Authorization {
    Grant,    // yes, without asking
    Deny,     // no
    AskUser,  // only after the user has given their own password to an authentication agent
};

// Leaves the test, as a skip with the reason where the disk service cannot run here, or as a
// failure where it must (DiskServiceRequired).
#define KOV_NEED_DISK_SERVICE()                                                                    \
    do {                                                                                           \
        if (std::string kov_why = ::kov::test::DiskServiceUnsupportedReason(); !kov_why.empty()) { \
            if (::kov::test::DiskServiceRequired())                                                \
                FAIL() << "the disk service is required here ("                                    \
                       << ::kov::test::kRequireDiskServiceEnv << "): " << kov_why;                 \
            GTEST_SKIP() << kov_why;                                                               \
        }                                                                                          \
    } while (false)

class DesktopUser {
public:
    // Waits for the machine-wide lock, then makes the user (or takes the one a killed test
    // left) and writes its rule. nullptr with *error when that fails.
    static std::unique_ptr<DesktopUser> Create(Authorization authorization, std::string* error) {
        std::unique_ptr<DesktopUser> user(new DesktopUser());
        user->m_lock = ::open(kDesktopLockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (user->m_lock < 0 || ::flock(user->m_lock, LOCK_EX) != 0) {
            *error = std::string("cannot lock ") + kDesktopLockPath;
            return nullptr;
        }
        SweepLeftovers();
        if (::getpwnam(kDesktopUserName) == nullptr) {
            std::string output;
            if (RunProgram({"useradd", "--system", "--no-create-home", "--home-dir", "/nonexistent",
                            "--shell", "/usr/sbin/nologin", kDesktopUserName},
                           &output) != 0) {
                *error = "useradd failed: " + output;
                return nullptr;
            }
        }
        const passwd* entry = ::getpwnam(kDesktopUserName);
        if (entry == nullptr) {
            *error = "the test user does not exist after useradd";
            return nullptr;
        }
        user->m_uid = entry->pw_uid;
        user->m_gid = entry->pw_gid;
        if (!user->Authorize(authorization, error))
            return nullptr;
        return user;
    }

    ~DesktopUser() {
        std::error_code ec;
        std::filesystem::remove(kDesktopRulePath, ec);
        if (m_uid != 0) {
            // Every process of the user was the test's own and has been waited for.
            RunProgram({"userdel", kDesktopUserName});
            std::filesystem::remove(std::string("/media/") + kDesktopUserName, ec);
        }
        if (m_lock >= 0)
            ::close(m_lock);
    }
    DesktopUser(const DesktopUser&) = delete;
    DesktopUser& operator=(const DesktopUser&) = delete;

    uid_t Uid() const { return m_uid; }
    gid_t Gid() const { return m_gid; }
    const std::string& Password() const { return m_password; }

    // Writes the rule and waits until polkit answers by it (it reloads its rules when the folder
    // changes, a moment later).
    bool Authorize(Authorization authorization, std::string* error) {
        const char* result = authorization == Authorization::Grant  ? "YES"
                             : authorization == Authorization::Deny ? "NO"
                                                                    : "AUTH_SELF";
        if (authorization == Authorization::AskUser && !SetPassword(error))
            return false;
        std::string rule =
            "// kov-udisk tests: the disk service's actions for the test user alone.\n"
            "polkit.addRule(function(action, subject) {\n"
            "    if (action.id.indexOf(\"org.freedesktop.udisks2.\") == 0 &&\n"
            "        subject.user == \"" +
            std::string(kDesktopUserName) +
            "\")\n"
            "        return polkit.Result." +
            result +
            ";\n"
            "});\n";
        const std::string temporary = std::string(kDesktopRulePath) + ".new";
        if (!WriteWholeFile(temporary, rule) || ::chmod(temporary.c_str(), 0644) != 0 ||
            ::rename(temporary.c_str(), kDesktopRulePath) != 0) {
            *error = std::string("cannot write ") + kDesktopRulePath;
            return false;
        }
        // pkcheck: 0 authorized, 1 not, 2 only after authentication.
        const int expected = authorization == Authorization::Grant  ? 0
                             : authorization == Authorization::Deny ? 1
                                                                    : 2;
        for (int i = 0; i < 300; ++i) {
            if (PolkitAnswer() == expected)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        *error = "polkit does not answer by the new rule within 30 s";
        return false;
    }

    // Runs fn in a child process that is the user (its own group only) and returns what fn
    // returned, or a text starting with "child failed" when the child did not end normally.
    std::string Run(const std::function<std::string()>& fn) const {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return "child failed: no pipe";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(out[0]);
            if (!BecomeUser())
                ::_exit(3);
            const std::string text = fn();
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t n = ::write(out[1], text.data() + done, text.size() - done);
                if (n <= 0)
                    ::_exit(4);
                done += static_cast<std::size_t>(n);
            }
            ::_exit(0);
        }
        ::close(out[1]);
        const std::string text = ReadAll(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "child failed with status " + std::to_string(status) + ": " + text;
        return text;
    }

    // Runs a program as the user; its exit status, with its output in *output.
    int RunProgramAs(const std::vector<std::string>& argv, std::string* output) const {
        std::vector<std::string> full{"setpriv", "--reuid=" + std::to_string(m_uid),
                                      "--regid=" + std::to_string(m_gid), "--clear-groups"};
        full.insert(full.end(), argv.begin(), argv.end());
        return RunProgram(full, output);
    }

    // Gives up the root of this (child) process for the user's.
    bool BecomeUser() const {
        return ::setgroups(0, nullptr) == 0 && ::setresgid(m_gid, m_gid, m_gid) == 0 &&
               ::setresuid(m_uid, m_uid, m_uid) == 0;
    }

private:
    DesktopUser() = default;

    static std::string ReadAll(int fd) {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0)
                text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return text;
    }

    // Loop devices and folders of tests that were killed before they could clean up.
    static void SweepLeftovers() {
        const std::string prefix = kServiceLoopPrefix;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/sys/block", ec)) {
            const std::string name = entry.path().filename().string();
            const std::string backing = ReadWholeFile(entry.path() / "loop" / "backing_file");
            if (name.rfind("loop", 0) != 0 || backing.rfind(prefix, 0) != 0)
                continue;
            if (OwnerAlive(backing.substr(prefix.size())))
                continue;
            for (const std::string& line : MountInfoLinesOf("/dev/" + name)) {
                std::istringstream fields(line);
                std::string parent, device, root, point;
                fields >> parent >> device >> root >> point;
                ::umount2(point.c_str(), MNT_DETACH);
            }
            RunProgram({"losetup", "--detach", "/dev/" + name});
        }
        for (const auto& entry : std::filesystem::directory_iterator("/tmp", ec)) {
            const std::string path = entry.path().string();
            if (path.rfind(prefix, 0) == 0 && !OwnerAlive(path.substr(prefix.size())))
                std::filesystem::remove_all(path, ec);
        }
    }

    // Folders are named after the test process that made them: prefix, pid, "-", random.
    static bool OwnerAlive(const std::string& rest) {
        const pid_t pid = static_cast<pid_t>(std::atoi(rest.c_str()));
        return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
    }

    bool SetPassword(std::string* error) {
        unsigned char bytes[12];
        if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
            *error = "no random bytes for a password";
            return false;
        }
        m_password.clear();
        for (unsigned char b : bytes)
            m_password += "abcdefghijkmnpqrstuvwxyz23456789"[b % 32];
        // chpasswd reads name:password from its input; nothing shows it on a command line.
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return false;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::execlp("chpasswd", "chpasswd", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        const std::string line = std::string(kDesktopUserName) + ":" + m_password + "\n";
        const bool written =
            ::write(in[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(in[1]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            *error = "chpasswd failed for the test user";
            return false;
        }
        return true;
    }

    // What pkcheck answers for a process of the user about opening a device.
    int PolkitAnswer() const {
        const pid_t child = ::fork();
        if (child == 0) {
            if (BecomeUser())
                ::pause();
            ::_exit(0);
        }
        // The subject must be the user's already: wait until the child has switched.
        for (int i = 0; i < 100; ++i) {
            struct stat st {};
            if (::stat(("/proc/" + std::to_string(child)).c_str(), &st) == 0 && st.st_uid == m_uid)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::string output;
        const int answer =
            RunProgram({"pkcheck", "--action-id", "org.freedesktop.udisks2.open-device",
                        "--process", std::to_string(child)},
                       &output);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return answer;
    }

    int m_lock = -1;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    std::string m_password;
};

// An ext4 volume in an image file the user owns, attached as a loop device and mounted by the
// user through the disk service (udisksctl), as a desktop does with a stick it sees arrive.
class ServiceLoop {
public:
    static std::unique_ptr<ServiceLoop> Create(const DesktopUser& user, std::uint64_t bytes,
                                               const std::string& label, std::string* error) {
        std::unique_ptr<ServiceLoop> loop(new ServiceLoop(user));
        std::string pattern = kServiceLoopPrefix + std::to_string(::getpid()) + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr || ::chmod(pattern.c_str(), 0755) != 0) {
            *error = "cannot make a folder for the image";
            return nullptr;
        }
        loop->m_dir = pattern;
        loop->m_image = pattern + "/volume.img";
        std::string output;
        if (!CreateImage(loop->m_image, bytes) ||
            // Inode tables and journal written now, not by the kernel in the background
            // after the first mount: the tests compare the image before and after.
            !MakeFileSystem("ext4", loop->m_image,
                            {"-L", label, "-E", "lazy_itable_init=0,lazy_journal_init=0"},
                            &output) ||
            ::chown(loop->m_image.c_str(), user.Uid(), user.Gid()) != 0) {
            *error = "cannot make the ext4 image: " + output;
            return nullptr;
        }
        // The service takes the first free loop device and fails when another program (a
        // test running beside this one) attaches it first; losetup tries again, so does this.
        int status = 0;
        for (int attempt = 0; attempt < 8; ++attempt) {
            status = user.RunProgramAs(
                {"udisksctl", "loop-setup", "--no-user-interaction", "-f", loop->m_image}, &output);
            if (status == 0 || output.find("Device or resource busy") == std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100 * (attempt + 1)));
        }
        if (status != 0) {
            *error = "udisksctl loop-setup failed: " + output;
            return nullptr;
        }
        // "Mapped file <image> as /dev/loopN."
        const std::size_t at = output.rfind(" as /dev/");
        if (at == std::string::npos) {
            *error = "udisksctl loop-setup said: " + output;
            return nullptr;
        }
        loop->m_device = output.substr(at + 4);
        while (!loop->m_device.empty() &&
               (loop->m_device.back() == '.' || loop->m_device.back() == '\n'))
            loop->m_device.pop_back();
        RunProgram({"udevadm", "settle", "--timeout=30"});
        return loop;
    }

    ~ServiceLoop() {
        if (!m_device.empty()) {
            for (int i = 0; i < 8 && !MountPoint().empty(); ++i) {
                const std::string point = MountPoint();
                if (::umount2(point.c_str(), 0) != 0)
                    ::umount2(point.c_str(), MNT_DETACH);
            }
            RunProgram({"losetup", "--detach", m_device});
        }
        std::error_code ec;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }
    ServiceLoop(const ServiceLoop&) = delete;
    ServiceLoop& operator=(const ServiceLoop&) = delete;

    const std::string& Device() const { return m_device; }
    const std::string& Image() const { return m_image; }
    // "loop7"
    std::string Name() const { return m_device.substr(m_device.rfind('/') + 1); }

    // Mounts the volume as the user through the service, with the given options ("" for the
    // service's defaults); where it went, or "" with *error.
    std::string Mount(const std::string& options, std::string* error) const {
        std::vector<std::string> argv{"udisksctl", "mount", "--no-user-interaction", "-b",
                                      m_device};
        if (!options.empty())
            argv.insert(argv.end(), {"-o", options});
        std::string output;
        if (m_user.RunProgramAs(argv, &output) != 0) {
            *error = "udisksctl mount failed: " + output;
            return {};
        }
        RunProgram({"udevadm", "settle", "--timeout=30"});
        return MountPoint();
    }

    bool Unmount(std::string* error) const {
        std::string output;
        if (m_user.RunProgramAs({"udisksctl", "unmount", "--no-user-interaction", "-b", m_device},
                                &output) != 0) {
            *error = "udisksctl unmount failed: " + output;
            return false;
        }
        return true;
    }

    // Where the volume is visibly mounted now, per this process's mount table; "" when not.
    std::string MountPoint() const {
        for (const std::string& line : MountInfoLinesOf(m_device)) {
            std::istringstream fields(line);
            std::string parent, device, root, point;
            fields >> parent >> device >> root >> point;
            if (root == "/")
                return Unescape(point);
        }
        return {};
    }

    // The per-mount options of that mount ("rw,nosuid,nodev,relatime").
    std::string MountOptions() const {
        for (const std::string& line : MountInfoLinesOf(m_device)) {
            std::istringstream fields(line);
            std::string parent, device, root, point, options;
            fields >> parent >> device >> root >> point >> options;
            if (root == "/")
                return options;
        }
        return {};
    }

private:
    explicit ServiceLoop(const DesktopUser& user) : m_user(user) {}

    static std::string Unescape(const std::string& field) {
        std::string out;
        for (std::size_t i = 0; i < field.size(); ++i) {
            if (field[i] == '\\' && i + 3 < field.size()) {
                out.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
                i += 3;
            } else {
                out.push_back(field[i]);
            }
        }
        return out;
    }

    const DesktopUser& m_user;
    std::string m_dir;
    std::string m_image;
    std::string m_device;
};

// What most tests start from: the user with its rule, and one volume of its own mounted where
// the service put it, holding one file.
struct DesktopVolume {
    static constexpr const char* kNotes = "the user's own file\n";

    static std::unique_ptr<DesktopVolume> Create(const std::string& label, std::string* error,
                                                 std::uint64_t bytes = 64ull << 20) {
        auto made = std::make_unique<DesktopVolume>();
        made->user = DesktopUser::Create(Authorization::Grant, error);
        if (!made->user)
            return nullptr;
        made->volume = ServiceLoop::Create(*made->user, bytes, label, error);
        if (!made->volume)
            return nullptr;
        made->mountPoint = made->volume->Mount("", error);
        if (made->mountPoint.empty())
            return nullptr;
        if (!WriteWholeFile(made->mountPoint + "/notes.txt", kNotes)) {
            *error = "cannot write on the volume";
            return nullptr;
        }
        ::sync();
        return made;
    }

    // The file, read wherever the volume is mounted now; "" when it is not mounted.
    std::string Notes() const {
        const std::string at = volume->MountPoint();
        return at.empty() ? std::string() : ReadWholeFile(at + "/notes.txt");
    }

    // A fingerprint of the whole image, to tell whether anything wrote to the volume. What
    // the mounted file system still holds back (a mount's own superblock update, an access
    // time from reading the notes) is written first: it commits on its own a few seconds
    // later, and would otherwise land between two fingerprints.
    std::size_t ImageDigest() const {
        ::sync();
        return std::hash<std::string>{}(ReadWholeFile(volume->Image()));
    }

    // Unmounts the volume and has e2fsck look at it without repairing: true when it finds
    // nothing wrong.
    bool FileSystemClean(std::string* output) const {
        const std::string at = volume->MountPoint();
        if (!at.empty() && ::umount2(at.c_str(), 0) != 0) {
            *output = "cannot unmount " + at;
            return false;
        }
        return RunProgram({"e2fsck", "-fn", volume->Device()}, output) == 0;
    }

    std::unique_ptr<DesktopUser> user;
    std::unique_ptr<ServiceLoop> volume;
    std::string mountPoint;
};

// A polkit authentication agent for one process, as the desktop runs one for its session:
// pkttyagent on a terminal of its own, answering every question with the user's password.
class PasswordAgent {
public:
    // Registers the agent for process pid and returns once polkit knows it; nullptr with
    // *error when pkttyagent cannot run here.
    static std::unique_ptr<PasswordAgent> Start(pid_t pid, std::string password,
                                                std::string* error) {
        if (!HaveProgram("pkttyagent")) {
            *error = "missing tool pkttyagent";
            return nullptr;
        }
        int notify[2];
        if (::pipe(notify) != 0) {
            *error = "no pipe";
            return nullptr;
        }
        std::unique_ptr<PasswordAgent> agent(new PasswordAgent());
        agent->m_password = std::move(password);
        agent->m_pid = ::forkpty(&agent->m_terminal, nullptr, nullptr, nullptr);
        if (agent->m_pid == 0) {
            ::close(notify[0]);
            const std::string fd = std::to_string(notify[1]);
            ::execlp("pkttyagent", "pkttyagent", "--process", std::to_string(pid).c_str(),
                     "--notify-fd", fd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(notify[1]);
        if (agent->m_pid < 0) {
            ::close(notify[0]);
            *error = "forkpty failed";
            return nullptr;
        }
        // The agent closes the notify descriptor once it is registered.
        pollfd p{notify[0], POLLIN, 0};
        const bool ready = ::poll(&p, 1, 30000) > 0;
        char byte;
        while (ready && ::read(notify[0], &byte, 1) > 0) {
        }
        ::close(notify[0]);
        if (!ready) {
            *error = "pkttyagent did not register within 30 s";
            return nullptr;
        }
        agent->m_thread = std::thread([a = agent.get()] { a->Answer(); });
        return agent;
    }

    ~PasswordAgent() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_terminal >= 0)
            ::close(m_terminal);
    }
    PasswordAgent(const PasswordAgent&) = delete;
    PasswordAgent& operator=(const PasswordAgent&) = delete;

    // How many times the agent was asked for the password.
    int Questions() const { return m_questions.load(); }

private:
    PasswordAgent() = default;

    void Answer() {
        std::string seen;
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(m_terminal, buffer, sizeof buffer);
            if (n <= 0)
                return;  // the agent is gone
            seen.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t at; (at = seen.find("Password:")) != std::string::npos;) {
                seen.erase(0, at + 9);
                ++m_questions;
                // The agent turns echo off after its prompt and drops whatever was typed
                // ahead: answer once it listens.
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                const std::string line = m_password + "\n";
                if (::write(m_terminal, line.data(), line.size()) < 0)
                    return;
            }
        }
    }

    pid_t m_pid = -1;
    int m_terminal = -1;
    std::string m_password;
    std::atomic<int> m_questions{0};
    std::thread m_thread;
};

}  // namespace kov::test
