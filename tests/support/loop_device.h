// Test fixtures for real block devices: temporary folders, volume images made by the
// system's own mkfs tools, loop devices attached with losetup, and mounts made with mount(8).
// Everything a fixture sets up it takes down in its destructor, so a failing assertion that
// leaves a test early still unmounts and detaches. Programs are run without a shell.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kov::test {

// Runs argv[0] (looked up in PATH) with its arguments; the exit status, or -1 when it could not
// be started. Standard output and error go to *output when given.
inline int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return -1;
    }
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HaveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
    dirs += ":/usr/sbin:/sbin";
    std::stringstream in(dirs);
    std::string dir;
    while (std::getline(in, dir, ':')) {
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Why loop-device tests cannot run here, or "" when they can.
inline std::string LoopUnsupportedReason() {
    if (::geteuid() != 0)
        return "needs root to attach loop devices and mount";
    if (::access("/dev/loop-control", F_OK) != 0)
        return "no loop device support (/dev/loop-control)";
    for (const char* tool : {"losetup", "mount", "umount", "mkfs.ext4"}) {
        if (!HaveProgram(tool))
            return std::string("missing tool ") + tool;
    }
    return {};
}

// A fresh folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kov-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~TempDir() {
        if (m_path.empty())
            return;
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool Ok() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A sparse file of the given size.
inline bool CreateImage(const std::string& path, std::uint64_t bytes) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    ::close(fd);
    return ok;
}

// Formats an image or device with mkfs.<type>; extra options go before the target.
inline bool MakeFileSystem(const std::string& type, const std::string& target,
                           const std::vector<std::string>& options, std::string* output) {
    std::vector<std::string> argv{"mkfs." + type};
    if (type.rfind("ext", 0) == 0)
        argv.insert(argv.end(), {"-q", "-F"});
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(target);
    return RunProgram(argv, output) == 0;
}

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool WriteWholeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    return static_cast<bool>(out);
}

// A loop device over an image file, and the mounts made on it through this fixture.
class LoopDevice {
public:
    // Attaches image with losetup (read-only with readOnly, from byte offset on); nullptr
    // with *error on failure.
    static std::unique_ptr<LoopDevice> Attach(const std::string& image, bool readOnly,
                                              std::string* error, std::uint64_t offset = 0) {
        std::vector<std::string> argv{"losetup", "--find", "--show"};
        if (readOnly)
            argv.push_back("--read-only");
        if (offset)
            argv.insert(argv.end(), {"--offset", std::to_string(offset)});
        argv.push_back(image);
        std::string output;
        if (RunProgram(argv, &output) != 0) {
            if (error)
                *error = "losetup failed: " + output;
            return nullptr;
        }
        while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) {
            output.pop_back();
        }
        return std::unique_ptr<LoopDevice>(new LoopDevice(output));
    }

    ~LoopDevice() {
        // Newest first, so a bind mount goes before the mount it was made from. A mount that a
        // test left busy is detached lazily rather than left behind.
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it) {
            while (IsMountPoint(*it)) {
                if (::umount2(it->c_str(), 0) != 0 && ::umount2(it->c_str(), MNT_DETACH) != 0) {
                    break;
                }
            }
        }
        RunProgram({"losetup", "--detach", m_path});
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const std::string& Path() const { return m_path; }

    // mount(8) of the device at mountPoint (created when missing) with the given options.
    bool Mount(const std::string& mountPoint, const std::string& options, std::string* error) {
        std::error_code ec;
        std::filesystem::create_directories(mountPoint, ec);
        std::vector<std::string> argv{"mount"};
        if (!options.empty())
            argv.insert(argv.end(), {"-o", options});
        argv.insert(argv.end(), {m_path, mountPoint});
        return Record(argv, mountPoint, error);
    }

    // A bind mount of a folder of a mounted file system at another place.
    bool BindMount(const std::string& from, const std::string& mountPoint, std::string* error) {
        std::error_code ec;
        std::filesystem::create_directories(mountPoint, ec);
        return Record({"mount", "--bind", from, mountPoint}, mountPoint, error);
    }

    // Whether anything is mounted exactly at path, per /proc/self/mountinfo.
    static bool IsMountPoint(const std::string& path) {
        std::ifstream in("/proc/self/mountinfo");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string id, parent, device, root, point;
            fields >> id >> parent >> device >> root >> point;
            if (Unescape(point) == path)
                return true;
        }
        return false;
    }

private:
    explicit LoopDevice(std::string path) : m_path(std::move(path)) {}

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

    bool Record(const std::vector<std::string>& argv, const std::string& mountPoint,
                std::string* error) {
        std::string output;
        if (RunProgram(argv, &output) != 0) {
            if (error)
                *error = argv[0] + " failed: " + output;
            return false;
        }
        m_mounts.push_back(mountPoint);
        return true;
    }

    std::string m_path;
    std::vector<std::string> m_mounts;
};

// The lines of /proc/self/mountinfo for block device "major:minor", each without its mount id
// (the one field a new mount of the same file system always changes).
inline std::vector<std::string> MountInfoLinesOf(const std::string& path) {
    struct stat st {};
    std::vector<std::string> lines;
    if (::stat(path.c_str(), &st) != 0)
        return lines;
    std::string wanted =
        " " + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)) + " ";
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::size_t space = line.find(' ');
        if (space == std::string::npos)
            continue;
        std::string rest = line.substr(space);
        std::size_t secondSpace = rest.find(' ', 1);
        if (secondSpace != std::string::npos &&
            rest.compare(secondSpace, wanted.size(), wanted) == 0) {
            lines.push_back(rest.substr(1));
        }
    }
    return lines;
}

}  // namespace kov::test
