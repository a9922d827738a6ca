/*
 * Implements UDisks2VolumeBackend, which reaches a block device only through the disk service,
 * together with helpers for mount options and sysfs. Open connects and records the device's
 * numbers, size and sector size; reads before a lock open a read-only descriptor through the
 * service. Lock claims the storage below the device, opens it for reading so authorization is
 * asked while nothing has changed, unmounts every mount, then swaps in an exclusive read-write
 * descriptor; each failure undoes the earlier steps. Unlock syncs if anything was written, closes,
 * releases the storage and mounts again. UnmountAll leaves m_unmounted and m_remountOptions for
 * MountAgain, which drops refused options one at a time.
 */
#include "drives/udisks2_volume.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "drives/udisks2_discovery.h"
#include "engine/loop_devices.h"

namespace kov {

namespace {

// A file system is never unmounted more often than this in one lock: every bind mount and
// every mount stacked at another place is one unmount.
constexpr int kMostMounts = 16;
// Each refused option costs the service a round; a mount never has more options than this.
constexpr int kMostMountAttempts = 32;

// A missing file gives "".
std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Empty pieces are dropped: "ro,,noexec" gives {"ro", "noexec"}.
std::vector<std::string> SplitOptions(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ','))
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// {"ro", "noexec"} gives "ro,noexec"; an empty list gives "".
std::string JoinOptions(const std::vector<std::string>& options) {
    std::string text;
    for (const std::string& o : options)
        text += (text.empty() ? "" : ",") + o;
    return text;
}

// "uid=1000" gives "uid"; an option without '=' is returned whole, since substr up to npos takes
// it all.
std::string KeyOf(const std::string& option) {
    return option.substr(0, option.find('='));
}

}  // namespace

// add keeps each option once, at its first place. Example: mount options "rw,nosuid,nodev,noatime"
// and super options "rw,errors=remount-ro" give {"noatime", "errors=remount-ro"}; "rw,nosuid"
// alone gives {"strictatime"}.
std::vector<std::string> RemountOptionsFor(const MountEntry& entry) {
    std::vector<std::string> options;
    auto add = [&options](const std::string& o) {
        if (std::find(options.begin(), options.end(), o) == options.end())
            options.push_back(o);
    };
    bool atimeWord = false;
    for (const std::string& o : SplitOptions(entry.mountOptions)) {
        // relatime sets the flag before it is skipped, so a relatime mount asks for neither
        // relatime nor strictatime.
        if (o == "noatime" || o == "relatime" || o == "strictatime")
            atimeWord = true;
        // The service mounts without set-user-id and device files whatever it is told, and
        // read-write with relative atime unless told otherwise.
        if (o == "rw" || o == "nosuid" || o == "nodev" || o == "relatime")
            continue;
        add(o);
    }
    // The kernel names no atime policy for strict atime.
    if (!atimeWord)
        add("strictatime");
    for (const std::string& o : SplitOptions(entry.superOptions)) {
        if (o == "rw")
            continue;
        add(o);
    }
    return options;
}

// Takes the first backtick, else the first apostrophe, as the opening quote and the next
// apostrophe as the closing one: "Mount option `x' is not allowed" gives "x"; no quote or no
// closing quote gives "".
std::string RefusedMountOption(const std::string& message) {
    std::size_t open = message.find('`');
    if (open == std::string::npos)
        open = message.find('\'');
    if (open == std::string::npos)
        return {};
    const std::size_t close = message.find('\'', open + 1);
    if (close == std::string::npos)
        return {};
    return message.substr(open + 1, close - open - 1);
}

// Anything but exactly "1", a missing file included, reads as false.
bool SysfsReadOnly(const std::string& sysfsRoot, unsigned major, unsigned minor) {
    return ReadLine(sysfsRoot + "/dev/block/" + std::to_string(major) + ":" +
                    std::to_string(minor) + "/ro") == "1";
}

// Both failures return nullptr with *error as the client set it; the node stored is the service's
// device, not path as given.
std::unique_ptr<UDisks2VolumeBackend> UDisks2VolumeBackend::Open(const std::string& path,
                                                                 UDisks2Error* error) {
    auto client = UDisks2Client::Connect(error);
    if (!client)
        return nullptr;
    auto volume = client->VolumeOf(path, error);
    if (!volume)
        return nullptr;
    std::unique_ptr<UDisks2VolumeBackend> backend(new UDisks2VolumeBackend());
    backend->m_client = std::move(client);
    backend->m_path = volume->device;
    backend->m_object = volume->object;
    backend->m_major = volume->major;
    backend->m_minor = volume->minor;
    backend->m_size = volume->size;
    // A sector size sysfs cannot give, or outside 512..65536, leaves the alignment at 512.
    backend->m_alignment = ReadSysfsSectorSize("/sys", volume->major, volume->minor).value_or(512);
    return backend;
}

UDisks2VolumeBackend::~UDisks2VolumeBackend() {
    // Unlock mounts the volume again if it is locked; the descriptor that may be left is a
    // read-only one from reads made before any lock.
    Unlock();
    if (m_fd >= 0)
        ::close(m_fd);
}

// Returns false so callers can write return Fail(...).
bool UDisks2VolumeBackend::Fail(const UDisks2Error& error, const std::string& what) {
    m_failure = error.kind;
    m_lockError = what + ": " + error.message;
    return false;
}

// Locking twice is a no-op; each new attempt clears the failure left by the last one.
bool UDisks2VolumeBackend::Lock() {
    if (m_locked)
        return true;
    m_failure = UDisks2Error::Kind::None;
    m_lockError.clear();
    if (!ClaimStorage()) {
        // ClaimStorage has already written m_lockError; the kind is set here since it has none.
        m_failure = UDisks2Error::Kind::Busy;
        return false;
    }
    // The user's authorization first, while the volume is still mounted: a refused or
    // dismissed question then leaves everything as it was. The service asks for opening a
    // device whatever the mode, and polkit keeps the answer for the exclusive open below.
    if (m_fd < 0 && !OpenForReading()) {
        // OpenForReading has set the failure through Fail.
        ReleaseStorage();
        return false;
    }
    if (!UnmountAll()) {
        // Remounts only what UnmountAll managed to unmount before it failed.
        MountAgain();
        ReleaseStorage();
        return false;
    }
    // The read-only descriptor is replaced by the read-write one opened next.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    UDisks2Error error;
    const int fd = m_client->OpenDevice(m_object, "rw", O_EXCL | O_DIRECT, &error);
    if (fd < 0) {
        // The service could not open the device exclusively: someone holds it, as the direct
        // path's O_EXCL would have found.
        if (!IsAuthorizationRefusal(error.kind) && error.kind != UDisks2Error::Kind::NoService)
            error.kind = UDisks2Error::Kind::Busy;
        Fail(error, m_path + " cannot be opened for the check");
        MountAgain();
        ReleaseStorage();
        return false;
    }
    // The lock state is set only once every step has worked, so Unlock never undoes a half-done
    // lock.
    m_fd = fd;
    m_fdWritable = true;
    m_locked = true;
    return true;
}

// The options of the visible mount are read before anything is unmounted, since after it mountinfo
// no longer has them. Each round asks the service again and unmounts one mount, until it reports
// none.
bool UDisks2VolumeBackend::UnmountAll() {
    m_unmounted = false;
    m_remountOptions.clear();
    if (auto mounts = ReadMountInfo(nullptr)) {
        if (const MountEntry* entry = VisibleMountOf(*mounts, m_major, m_minor))
            m_remountOptions = RemountOptionsFor(*entry);
    }
    for (int round = 0; round < kMostMounts; ++round) {
        UDisks2Error error;
        auto volume = m_client->VolumeOf(m_path, &error);
        if (!volume)
            return Fail(error, "cannot ask the disk service about " + m_path);
        if (volume->mountPoints.empty())
            return true;
        if (!m_client->Unmount(m_object, &error)) {
            if (error.kind == UDisks2Error::Kind::NotMounted)
                continue;  // unmounted by someone else meanwhile
            if (error.kind == UDisks2Error::Kind::Busy)
                return Fail(error, m_path + " is in use");
            return Fail(error, "cannot unmount " + m_path);
        }
        // Set on the first unmount, so a later failure still lets MountAgain restore the volume.
        m_unmounted = true;
    }
    UDisks2Error error;
    error.kind = UDisks2Error::Kind::Busy;
    error.message = "it stays mounted";
    // Still mounted after 16 unmounts: taken as in use.
    return Fail(error, m_path + " is in use");
}

// Results are cleared first, so MountedAt is "" when nothing was unmounted; m_unmounted is reset
// so a second call does nothing.
void UDisks2VolumeBackend::MountAgain() {
    m_mountedAt.clear();
    m_refusedOptions.clear();
    m_remountError.clear();
    if (!m_unmounted)
        return;
    m_unmounted = false;
    std::vector<std::string> options = m_remountOptions;
    for (int attempt = 0; attempt < kMostMountAttempts; ++attempt) {
        UDisks2Error error;
        if (auto at = m_client->Mount(m_object, JoinOptions(options), &error)) {
            m_mountedAt = *at;
            return;
        }
        if (error.name == "org.freedesktop.UDisks2.Error.AlreadyMounted") {
            // The desktop's automounter was quicker: it is where the desktop mounts volumes.
            if (auto volume = m_client->VolumeOf(m_path, nullptr);
                volume && !volume->mountPoints.empty())
                m_mountedAt = volume->mountPoints.front();
            return;
        }
        // Only a refused option is retried, and only while options remain; any other error ends
        // the attempts with its message.
        if (error.kind != UDisks2Error::Kind::OptionNotPermitted || options.empty()) {
            m_remountError = error.message;
            return;
        }
        const std::string refused = RefusedMountOption(error.message);
        // An exact match first, then one with the same key. For example a refused "uid" drops
        // "uid=1000", and from {"noatime", "errors=remount-ro"} a refused "errors=remount-ro"
        // retries with "noatime".
        auto it = std::find(options.begin(), options.end(), refused);
        if (it == options.end()) {
            it = std::find_if(options.begin(), options.end(), [&refused](const std::string& o) {
                return !refused.empty() && KeyOf(o) == KeyOf(refused);
            });
        }
        if (it == options.end()) {
            // The service does not say which: mount with its own defaults.
            m_refusedOptions.insert(m_refusedOptions.end(), options.begin(), options.end());
            options.clear();
        } else {
            m_refusedOptions.push_back(*it);
            options.erase(it);
        }
    }
    m_remountError = "the disk service refused every way to mount it again";
}

// Does nothing unless locked; only writes made since the last Flush are synced here.
void UDisks2VolumeBackend::Unlock() {
    if (!m_locked)
        return;
    if (m_written) {
        // O_DIRECT passes the page cache, not the drive's own write cache.
        ::fdatasync(m_fd);
        m_written = false;
    }
    ::close(m_fd);
    m_fd = -1;
    m_fdWritable = false;
    ReleaseStorage();
    MountAgain();
    m_locked = false;
}

// The device is named by its block numbers; the chain found is held by m_chainHold until
// ReleaseStorage, and failures go to m_lockError.
bool UDisks2VolumeBackend::ClaimStorage() {
    const StorageId self{StorageId::Kind::Block, makedev(m_major, m_minor), 0};
    const auto chain = FreeStorageChain(self, m_path, &m_lockError);
    if (!chain)
        return false;
    return m_chainHold.Take(*chain, m_path, &m_lockError);
}

void UDisks2VolumeBackend::ReleaseStorage() {
    m_chainHold.Release();
}

// This open is where polkit asks the user; O_DIRECT matches the exclusive open made at the lock.
bool UDisks2VolumeBackend::OpenForReading() {
    UDisks2Error error;
    m_fd = m_client->OpenDevice(m_object, "r", O_DIRECT, &error);
    if (m_fd < 0)
        return Fail(error, "cannot open " + m_path);
    m_fdWritable = false;
    return true;
}

// Offsets above LLONG_MAX could not become a signed off_t. A read interrupted by a signal is
// retried; a short read is a failure.
bool UDisks2VolumeBackend::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) {
    if (offset > static_cast<std::uint64_t>(LLONG_MAX))
        return false;
    if (m_fd < 0 && !OpenForReading())
        return false;
    ssize_t done;
    do {
        done = ::pread(m_fd, buffer, length, static_cast<off_t>(offset));
    } while (done < 0 && errno == EINTR);
    return done >= 0 && static_cast<std::size_t>(done) == length;
}

// Writes are allowed only while locked, when the descriptor is read-write.
bool UDisks2VolumeBackend::WriteAt(std::uint64_t offset, const void* buffer, std::size_t length) {
    if (!m_fdWritable || offset > static_cast<std::uint64_t>(LLONG_MAX))
        return false;
    ssize_t done;
    do {
        done = ::pwrite(m_fd, buffer, length, static_cast<off_t>(offset));
    } while (done < 0 && errno == EINTR);
    // Any bytes written, even by a short write, make Unlock sync.
    if (done > 0)
        m_written = true;
    return done >= 0 && static_cast<std::size_t>(done) == length;
}

// Fails when no descriptor is open; a successful sync spares Unlock a second one.
bool UDisks2VolumeBackend::Flush() {
    if (m_fd < 0 || ::fdatasync(m_fd) != 0)
        return false;
    m_written = false;
    return true;
}

}  // namespace kov
