// The checker's system on Linux: signals counted by a handler, terminals by isatty, device
// permissions by access(2).
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "cli/cli_platform.h"
#include "drives/volume_probe.h"

namespace kov {

namespace {

volatile std::sig_atomic_t* g_counter = nullptr;

// The handler only adds to the volatile sig_atomic_t, the one kind of object a signal handler may
// change. It does nothing while no counter has been installed.
void OnInterrupt(int) {
    if (g_counter)
        *g_counter = *g_counter + 1;
}

}  // namespace

void InstallInterruptHandlers(volatile std::sig_atomic_t* counter) {
    g_counter = counter;
    // sa_flags stays 0, so SA_RESTART is not set: a blocking call cut short by one of these
    // signals returns EINTR instead of resuming. sa_mask is empty, so no other signal is blocked
    // while the handler runs.
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

// Terminals take UTF-8 as it is.
void PrepareConsole() {}

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) != 0;
}

// Linux hands the arguments over as bytes. They are copied as they are, without any check that
// they are UTF-8.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::string LocalTimeText(std::uint64_t secondsSinceEpoch) {
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    // "?" is what is returned when localtime_r fails. The 32 bytes easily hold the 16 characters
    // of "YYYY-MM-DD HH:MM" and the terminating null.
    char text[32] = "?";
    if (::localtime_r(&t, &tm))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

// Raw access needs read and write permission on the device or image (a mount point is
// looked at through its device later).
bool CanReadWrite(const std::string& path, std::string* error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    // errno is read only when access failed. A path that does not exist passes here, and is
    // reported later when the volume is probed.
    if (::access(path.c_str(), R_OK | W_OK) == 0 || errno == ENOENT)
        return true;
    *error = path + ": " + std::strerror(errno);
    if (errno == EACCES || errno == EPERM)
        *error += " (run as root, or as a member of the group that owns the device)";
    return false;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool NoRoomBeside(const std::string& path) {
    struct statvfs fs {};
    // f_bavail counts the blocks free to unprivileged users, so a file system with only root's
    // reserved blocks left counts as full. A failing statvfs gives false.
    return ::statvfs(path.c_str(), &fs) == 0 && fs.f_bavail == 0;
}

bool NeedsDiskAccess(const std::string& volume) {
    std::string device = volume, ignored;
    struct stat st {};
    // A folder stands for the block device mounted there. A folder with nothing mounted on it
    // gives false, as do a missing path and any target that is not a block device, such as an
    // image file.
    if (::stat(volume.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        auto node = BlockDeviceMountedAt(volume, &ignored);
        if (!node)
            return false;
        device = *node;
    }
    if (::stat(device.c_str(), &st) != 0 || !S_ISBLK(st.st_mode))
        return false;
    // True only when access is refused for lack of permission. Any other failure of access gives
    // false.
    return ::access(device.c_str(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

std::optional<std::string> DeviceOfTarget(const std::string& target, std::string* error) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        *error = "cannot find " + target + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode))
        return BlockDeviceMountedAt(target, error);
    if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode)) {
        *error = target + " is neither a block device, a mount point nor a volume image file";
        return std::nullopt;
    }
    // The target is returned as given, without resolving links or relative parts.
    return target;
}

}  // namespace kov
