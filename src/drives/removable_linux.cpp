/*
 * Decides which block devices under a sysfs tree are removable drives and lists their volumes with
 * the mount through which each is visible. ScanRemovableVolumes lists the block folder in name
 * order, gathers each disk's facts with ReadDiskFacts, judges them with ClassifyDisk and keeps
 * what IsTaken accepts. For each kept disk it reads the disk and then its partitions through
 * ReadVolume and attaches the mount chosen by VisibleMountOf. All file reading goes through
 * ReadAttribute, so an unreadable or vanished entry becomes nullopt and is skipped rather than
 * ending the scan. The parsers work on text alone, and FromEnvironment turns the loop switch into
 * includeLoop and onlyLoops.
 */
#include "drives/removable_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "drives/disk_service.h"
#include "engine/volume_kinds.h"

namespace kov {

namespace fs = std::filesystem;

namespace {

// Only one trailing newline is removed, so "1\n\n" keeps a newline and every parser below rejects
// it.
std::string_view WithoutNewline(std::string_view text) {
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    return text;
}

template <typename T>
bool ParseWhole(std::string_view text, T* value) {
    if (text.empty())
        return false;
    // from_chars takes no sign, spaces or '+' for an unsigned T; it reports an error on overflow.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    // The parse must use every character: "512" gives 512, but "512 " and "12x" give false.
    return ec == std::errc() && end == text.data() + text.size();
}

// Sysfs attributes are small; anything that cannot be opened or read whole (a missing file,
// a folder, a device that went away between listing and reading) is no answer. Reading stops
// after limit bytes.
std::optional<std::string> ReadAttribute(const fs::path& path, std::size_t limit = 1u << 16) {
    // O_NONBLOCK keeps open from waiting, as it would on a FIFO that has no writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is tried again rather than taken as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // errno is saved across close so that a caller such as ReadMountInfoFile can still
            // report why the read failed.
            int saved = errno;
            ::close(fd);
            errno = saved;
            return std::nullopt;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        // The limit is checked after each append, so the text can pass it by up to one buffer less
        // a byte; with a limit of npos the loop runs to end of file.
        if (text.size() >= limit)
            break;
    }
    ::close(fd);
    return text;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr clamps to the text, so a prefix longer than the text yields false instead of
    // throwing.
    return text.substr(0, prefix.size()) == prefix;
}

// Whether a USB interface is among the devices that hold the disk folder, up to (not
// including) the devices folder of the tree.
bool HasUsbInterfaceAncestor(const fs::path& diskDir, const fs::path& devicesDir) {
    // The trailing slash confines the walk to folders strictly inside the devices folder: the
    // devices folder itself, or a sibling sharing its prefix, ends the climb. This relies on
    // diskDir being canonical, a path under devices.
    const std::string top = devicesDir.string() + "/";
    for (fs::path dir = diskDir.parent_path(); StartsWith(dir.string(), top);
         dir = dir.parent_path()) {
        auto uevent = ReadAttribute(dir / "uevent");
        // A folder whose uevent cannot be read is passed over and the walk keeps climbing.
        if (!uevent)
            continue;
        auto values = ParseUevent(*uevent);
        auto type = values.find("DEVTYPE");
        if (type != values.end() && type->second == "usb_interface")
            return true;
    }
    return false;
}

struct Partition {
    std::string name;
    std::uint64_t number = 0;
    fs::path dir;
};

// Only child folders with a readable numeric "partition" attribute count; others such as queue or
// holders fail the read and are skipped.
std::vector<Partition> PartitionsOf(const fs::path& diskDir) {
    std::vector<Partition> partitions;
    std::error_code ec;
    // A listing error ends the loop quietly, keeping the partitions read so far.
    for (fs::directory_iterator it(diskDir, ec), end; !ec && it != end; it.increment(ec)) {
        auto number = ReadAttribute(it->path() / "partition");
        if (!number)
            continue;
        auto value = ParseSysfsNumber(*number);
        if (!value)
            continue;
        partitions.push_back({it->path().filename().string(), *value, it->path()});
    }
    // Directory order is unspecified, so partitions are sorted by number: sdb2 comes before sdb10.
    std::sort(partitions.begin(), partitions.end(),
              [](const Partition& a, const Partition& b) { return a.number < b.number; });
    return partitions;
}

// A volume from its sysfs folder; nullopt when its dev numbers cannot be read.
std::optional<RemovableVolume> ReadVolume(const fs::path& dir, const std::string& name,
                                          const std::string& disk, const std::string& sequence) {
    // Without readable dev numbers there is nothing to identify the volume by, so it is dropped.
    auto dev = ReadAttribute(dir / "dev");
    if (!dev)
        return std::nullopt;
    auto numbers = ParseDevNumbers(*dev);
    if (!numbers)
        return std::nullopt;
    RemovableVolume volume;
    volume.name = name;
    volume.disk = disk;
    volume.major = numbers->first;
    volume.minor = numbers->second;
    // The kernel name is the fallback node; a usable DEVNAME from uevent replaces it.
    volume.node = "/dev/" + name;
    if (auto uevent = ReadAttribute(dir / "uevent")) {
        auto values = ParseUevent(*uevent);
        auto devName = values.find("DEVNAME");
        // DEVNAME is relative to /dev; a value that climbs out of it is not taken.
        if (devName != values.end() && !devName->second.empty() &&
            devName->second.find("..") == std::string::npos && devName->second[0] != '/') {
            volume.node = "/dev/" + devName->second;
        }
    }
    // The sequence number is the disk's, shared by all its partitions: with diskseq 42 partition
    // sdb1 gets "sdb1@42"; without it, "sdb1@8:17" from its dev numbers.
    volume.key =
        name + "@" +
        (sequence.empty() ? std::to_string(volume.major) + ":" + std::to_string(volume.minor)
                          : sequence);
    return volume;
}

}  // namespace

// Lines split at '\n'; a last line without one still counts. The value is all text after the first
// '=', so "A=b=c" maps A to "b=c"; "=x" has an empty key and is skipped; a repeated key keeps its
// last value.
std::map<std::string, std::string> ParseUevent(std::string_view text) {
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        std::size_t equals = line.find('=');
        if (equals != std::string_view::npos && equals > 0)
            values[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
        start = end + 1;
    }
    return values;
}

// Only "0" or "1", with at most one newline, are a flag; "2" or " 1" give nullopt.
std::optional<bool> ParseSysfsFlag(std::string_view text) {
    text = WithoutNewline(text);
    if (text == "0")
        return false;
    if (text == "1")
        return true;
    return std::nullopt;
}

std::optional<std::uint64_t> ParseSysfsNumber(std::string_view text) {
    std::uint64_t value = 0;
    if (!ParseWhole(WithoutNewline(text), &value))
        return std::nullopt;
    return value;
}

// "8:17\n" gives (8, 17); "8:" or ":17" fail because an empty side cannot be parsed.
std::optional<std::pair<unsigned, unsigned>> ParseDevNumbers(std::string_view text) {
    text = WithoutNewline(text);
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    unsigned major = 0, minor = 0;
    if (!ParseWhole(text.substr(0, colon), &major) || !ParseWhole(text.substr(colon + 1), &minor))
        return std::nullopt;
    return std::make_pair(major, minor);
}

DiskVerdict ClassifyDisk(const DiskFacts& facts, bool includeLoop) {
    std::string_view name = facts.name;
    // The order of the tests matters: device-mapper and zram are rejected first, and loop devices
    // are settled before the USB and removable tests can take them.
    if (StartsWith(name, "zram") || StartsWith(name, "dm-") || facts.deviceMapper)
        return DiskVerdict::Virtual;
    if (facts.loop || StartsWith(name, "loop")) {
        if (!includeLoop)
            return DiskVerdict::LoopExcluded;
        // An empty loop device becomes NoMedium only when loops are wanted at all.
        return facts.sizeSectors == 0 ? DiskVerdict::NoMedium : DiskVerdict::LoopDevice;
    }
    // Optical drives say removable = 1 and often sit behind USB; they are not drives this
    // program can check (no writable volume on a pressed or burnt disc).
    if (StartsWith(name, "sr"))
        return DiskVerdict::Optical;

    // The size test below applies to the taken kinds only: a USB disk of 0 sectors becomes
    // NoMedium, while a fixed disk of 0 sectors stays Fixed.
    DiskVerdict verdict = DiskVerdict::Fixed;
    if (facts.usbInterfaceAncestor) {
        verdict = DiskVerdict::UsbDisk;
    } else if (StartsWith(name, "mmcblk")) {
        // eMMC is soldered in and SDIO is not storage; an unknown card type is taken as the
        // SD card an mmcblk disk usually is.
        if (facts.mmcCardType != "MMC" && facts.mmcCardType != "SDIO")
            verdict = DiskVerdict::SdCard;
    } else if (facts.removable.value_or(false)) {
        // An unreadable removable attribute counts as not removable.
        verdict = DiskVerdict::RemovableMedium;
    }
    if (verdict != DiskVerdict::Fixed && facts.sizeSectors == 0)
        return DiskVerdict::NoMedium;
    return verdict;
}

// True for the four verdicts that count as drives; every other verdict passes the disk over.
bool IsTaken(DiskVerdict verdict) {
    switch (verdict) {
        case DiskVerdict::UsbDisk:
        case DiskVerdict::SdCard:
        case DiskVerdict::RemovableMedium:
        case DiskVerdict::LoopDevice:
            return true;
        default:
            return false;
    }
}

const char* DiskVerdictName(DiskVerdict verdict) {
    switch (verdict) {
        case DiskVerdict::UsbDisk:
            return "usb";
        case DiskVerdict::SdCard:
            return "sd-card";
        case DiskVerdict::RemovableMedium:
            return "removable";
        case DiskVerdict::LoopDevice:
            return "loop";
        case DiskVerdict::NoMedium:
            return "no-medium";
        case DiskVerdict::LoopExcluded:
            return "loop-excluded";
        case DiskVerdict::Virtual:
            return "virtual";
        case DiskVerdict::Optical:
            return "optical";
        case DiskVerdict::Fixed:
            return "fixed";
    }
    // Reached only for a value outside the named cases.
    return "fixed";
}

const MountEntry* VisibleMountOf(const std::vector<MountEntry>& mounts, unsigned major,
                                 unsigned minor) {
    const MountEntry* part = nullptr;
    for (const MountEntry& entry : mounts) {
        if (entry.major != major || entry.minor != minor)
            continue;
        // An entry is kept when the mount found at its mount point is this entry or another mount
        // of the same device; a mount of a different device there covers it.
        const MountEntry* top = FindMountAt(mounts, entry.mountPoint);
        if (top != &entry && (top == nullptr || top->major != major || top->minor != minor))
            continue;  // something else was mounted over it
        // A mount of the whole file system wins at once; e.g. 8:17 at /media/a with root "/sub"
        // and at /mnt/b with root "/" gives /mnt/b.
        if (entry.root == "/")
            return &entry;
        if (part == nullptr)
            part = &entry;
    }
    return part;
}

std::optional<DiskFacts> ReadDiskFacts(const std::string& sysfsRoot, const std::string& name) {
    std::error_code ec;
    // The root is made canonical so the resolved disk folder and the devices prefix used by the
    // ancestor walk agree.
    fs::path root = fs::canonical(sysfsRoot, ec);
    if (ec)
        return std::nullopt;
    // Resolving the block entry yields its real folder under devices, whose parents are the device
    // chain the USB test climbs.
    fs::path dir = fs::canonical(root / "block" / name, ec);
    if (ec || !fs::is_directory(dir, ec))
        return std::nullopt;

    DiskFacts facts;
    facts.name = name;
    if (auto text = ReadAttribute(dir / "removable"))
        facts.removable = ParseSysfsFlag(*text);
    if (auto text = ReadAttribute(dir / "size"))
        facts.sizeSectors = ParseSysfsNumber(*text).value_or(0);
    // An error here just reads as false; ec is shared and not checked afterwards.
    facts.deviceMapper = fs::is_directory(dir / "dm", ec);
    facts.loop = fs::is_directory(dir / "loop", ec);
    facts.usbInterfaceAncestor = HasUsbInterfaceAncestor(dir, root / "devices");
    // The card type is read only for mmcblk disks; it stays "" otherwise or when unreadable.
    if (StartsWith(name, "mmcblk")) {
        if (auto text = ReadAttribute(dir / "device" / "type"))
            facts.mmcCardType = std::string(WithoutNewline(*text));
    }
    return facts;
}

std::vector<RemovableVolume> ScanRemovableVolumes(const std::string& sysfsRoot,
                                                  const std::vector<MountEntry>& mounts,
                                                  bool includeLoop,
                                                  const std::vector<std::string>& onlyLoops) {
    std::vector<std::string> disks;
    std::error_code ec;
    // A block folder that cannot be listed yields no volumes.
    for (fs::directory_iterator it(fs::path(sysfsRoot) / "block", ec), end; !ec && it != end;
         it.increment(ec)) {
        disks.push_back(it->path().filename().string());
    }
    // Sorting gives the scan a stable order by disk name.
    std::sort(disks.begin(), disks.end());

    std::vector<RemovableVolume> volumes;
    for (const std::string& disk : disks) {
        auto facts = ReadDiskFacts(sysfsRoot, disk);
        if (!facts)
            continue;  // vanished since the folder was listed
        DiskVerdict verdict = ClassifyDisk(*facts, includeLoop);
        if (!IsTaken(verdict))
            continue;
        // onlyLoops narrows loop devices only; other taken disks pass untouched, and an empty list
        // admits every loop.
        if (verdict == DiskVerdict::LoopDevice && !onlyLoops.empty() &&
            std::find(onlyLoops.begin(), onlyLoops.end(), disk) == onlyLoops.end())
            continue;
        // The folder is resolved again for reading, since the facts carry no path; a disk gone by
        // now is skipped.
        fs::path dir = fs::canonical(fs::path(sysfsRoot) / "block" / disk, ec);
        if (ec)
            continue;
        std::string sequence;
        // Without a readable diskseq the sequence stays empty and keys fall back to dev numbers.
        if (auto text = ReadAttribute(dir / "diskseq")) {
            if (auto value = ParseSysfsNumber(*text))
                sequence = std::to_string(*value);
        }

        // The whole disk comes first, then its partitions in number order.
        std::vector<std::pair<fs::path, std::string>> members{{dir, disk}};
        for (const Partition& partition : PartitionsOf(dir))
            members.emplace_back(partition.dir, partition.name);
        for (const auto& [memberDir, memberName] : members) {
            auto volume = ReadVolume(memberDir, memberName, disk, sequence);
            if (!volume)
                continue;
            // Partitions inherit the verdict of their disk.
            volume->verdict = verdict;
            if (const MountEntry* mount = VisibleMountOf(mounts, volume->major, volume->minor)) {
                volume->mountPoint = mount->mountPoint;
                volume->fsType = mount->fsType;
            }
            // Unmounted volumes are listed too, with an empty mount point.
            volumes.push_back(std::move(*volume));
        }
    }
    return volumes;
}

DriveSources DriveSources::FromEnvironment() {
    DriveSources sources;
    const char* loop = std::getenv(kIncludeLoopEnv);
    // Exactly "1" admits all loop devices; any other non-empty value is read as a list of names.
    sources.includeLoop = loop != nullptr && std::strcmp(loop, "1") == 0;
    if (loop != nullptr && !sources.includeLoop && *loop) {
        std::string names = loop;
        // Using <= visits the empty piece after a trailing comma, which is then dropped; at
        // becomes size + 1 after the last piece, ending the loop. E.g. "/dev/loop3,loop7,sda"
        // gives loop3 and loop7, and sda is dropped.
        for (std::size_t at = 0; at <= names.size();) {
            std::size_t end = names.find(',', at);
            if (end == std::string::npos)
                end = names.size();
            std::string name = names.substr(at, end - at);
            if (StartsWith(name, "/dev/"))
                name = name.substr(5);
            if (StartsWith(name, "loop"))
                sources.onlyLoops.push_back(name);
            at = end + 1;
        }
        // A list naming no loop device, such as "0", leaves loops excluded.
        sources.includeLoop = !sources.onlyLoops.empty();
    }
    sources.simulated = ListedTargets();
    sources.service = DriveListService();
    return sources;
}

std::optional<std::vector<MountEntry>> ReadMountInfoFile(const std::string& path,
                                                         std::string* error) {
    // The mount table has no size limit of its own: read all of it.
    auto text = ReadAttribute(path, std::string::npos);
    if (!text) {
        if (error)
            *error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    return ParseMountInfo(*text);
}

}  // namespace kov
