#include "engine/loop_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>

#include "engine/open_linux.h"

namespace kov {

namespace {

std::string NumbersOf(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool ParseNumbers(const std::string& text, dev_t* device) {
    unsigned ma = 0, mi = 0;
    char colon = 0;
    std::istringstream in(text);
    if (!(in >> ma >> colon >> mi) || colon != ':')
        return false;
    *device = makedev(ma, mi);
    return true;
}

// A device number as loop_info64 gives it (the kernel's huge_encode_dev).
dev_t KernelDevice(std::uint64_t encoded) {
    return makedev(static_cast<unsigned>((encoded & 0xfff00) >> 8),
                   static_cast<unsigned>((encoded & 0xff) | ((encoded >> 12) & 0xfff00)));
}

// What the loop device at node is attached to, as the kernel says; None when the device
// cannot be opened or is no longer the one sysfs listed.
StorageId KernelBacking(const std::string& node, dev_t device) {
    const int fd = OpenNoEintr(node, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    StorageId backing;
    struct stat st {};
    loop_info64 info {};
    if (::fstat(fd, &st) == 0 && st.st_rdev == device &&
        ::ioctl(fd, LOOP_GET_STATUS64, &info) == 0) {
        if (info.lo_rdevice != 0)
            backing = {StorageId::Kind::Block, KernelDevice(info.lo_rdevice), 0};
        else
            backing = {StorageId::Kind::File, KernelDevice(info.lo_device),
                       static_cast<ino_t>(info.lo_inode)};
    }
    ::close(fd);
    return backing;
}

}  // namespace

StorageId IdentityOf(const struct stat& st) {
    if (S_ISBLK(st.st_mode))
        return {StorageId::Kind::Block, st.st_rdev, 0};
    if (S_ISREG(st.st_mode))
        return {StorageId::Kind::File, st.st_dev, st.st_ino};
    return {};
}

std::string SysfsBlockAttribute(dev_t device, const std::string& name) {
    return ReadLine("/sys/dev/block/" + NumbersOf(device) + "/" + name);
}

std::string NodeOf(dev_t device) {
    std::ifstream in("/sys/dev/block/" + NumbersOf(device) + "/uevent");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("DEVNAME=", 0) != 0)
            continue;
        const std::string node = "/dev/" + line.substr(8);
        struct stat st {};
        if (::stat(node.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device)
            return node;
    }
    return {};
}

dev_t WholeDiskOf(dev_t device) {
    const std::string dir = "/sys/dev/block/" + NumbersOf(device);
    if (::access((dir + "/partition").c_str(), F_OK) != 0)
        return device;
    dev_t whole = device;
    return ParseNumbers(ReadLine(dir + "/../dev"), &whole) ? whole : device;
}

bool Overlap(const StorageId& a, const StorageId& b) {
    if (a.kind != b.kind || a.kind == StorageId::Kind::None)
        return false;
    if (a.kind == StorageId::Kind::File)
        return a == b;
    return a.device == b.device || WholeDiskOf(a.device) == b.device ||
           WholeDiskOf(b.device) == a.device;
}

std::vector<AttachedLoop> AttachedLoops() {
    std::vector<AttachedLoop> loops;
    DIR* dir = ::opendir("/sys/block");
    if (!dir)
        return loops;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("loop", 0) != 0)
            continue;
        const std::string sys = "/sys/block/" + name;
        AttachedLoop loop;
        loop.backingPath = ReadLine(sys + "/loop/backing_file");
        if (loop.backingPath.empty() || !ParseNumbers(ReadLine(sys + "/dev"), &loop.device))
            continue;  // nothing attached
        loop.node = "/dev/" + name;
        loop.backing = KernelBacking(loop.node, loop.device);
        struct stat st {};
        if (loop.backing.kind == StorageId::Kind::None && ::stat(loop.backingPath.c_str(), &st) == 0)
            loop.backing = IdentityOf(st);
        loops.push_back(std::move(loop));
    }
    ::closedir(dir);
    return loops;
}

int HoldBackingFile(const AttachedLoop& loop, const std::string& volumePath, std::string* error) {
    const int fd =
        OpenNoEintr(loop.backingPath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !(IdentityOf(st) == loop.backing)) {
        if (fd >= 0)
            ::close(fd);
        *error = "cannot lock the backing file of " + loop.node + " (" + loop.backingPath + ")";
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        *error = volumePath + " is in use: its backing file " + loop.backingPath +
                 " is in use by another check";
        return -1;
    }
    return fd;
}

}  // namespace kov
