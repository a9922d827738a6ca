/*
 * Parses /proc/self/mountinfo into MountEntry records, maps their option strings back to mount(2)
 * flags and data, and reads a disk's vendor, model and revision from sysfs. ReadMountInfo reads
 * the whole file and hands it to ParseMountInfo, which parses each line with ParseMountInfoLine.
 * MountsOfDevice and FindMountAt then search the parsed list. The sysfs readers stand apart and
 * share only TrimSysfsString.
 */
#include "engine/mountinfo.h"

#include <sys/mount.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kov {

namespace {

// Splits at each separator and keeps empty parts: "a,,b," gives "a", "", "b", "", and empty text
// gives one empty part.
std::vector<std::string_view> SplitOn(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Splits on runs of spaces; mountinfo never has empty fields because the kernel escapes
// every space inside a field.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i == line.size())
            break;
        std::size_t end = line.find(' ', i);
        if (end == std::string_view::npos)
            end = line.size();
        fields.push_back(line.substr(i, end - i));
        i = end;
    }
    return fields;
}

template <typename T>
bool ParseNumber(std::string_view text, T* value) {
    if (text.empty())
        return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

}  // namespace

std::string UnescapeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        // An escape needs three octal digits after the backslash, all inside the field.
        if (field[i] == '\\' && i + 3 < field.size() && IsOctal(field[i + 1]) &&
            IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
            // "\040" gives 0*64 + 4*8 + 0 = 32, a space. "\777" gives 511, which does not fit a
            // byte, so the backslash is copied as it is.
            int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            if (value <= 0xFF) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::optional<MountEntry> ParseMountInfoLine(std::string_view line) {
    // A trailing newline is dropped so it does not stick to the last field.
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    std::vector<std::string_view> fields = Fields(line);
    // Six fixed fields, the optional ones, the "-" separator, then three more.
    if (fields.size() < 10)
        return std::nullopt;
    // Optional fields start at index 6 and end at the "-" field.
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-")
        ++separator;
    // The separator must be followed by type, source and super options. When there is no "-",
    // separator reaches fields.size() and the line is refused.
    if (separator + 3 >= fields.size())
        return std::nullopt;

    MountEntry entry;
    if (!ParseNumber(fields[0], &entry.mountId) || !ParseNumber(fields[1], &entry.parentId)) {
        return std::nullopt;
    }
    std::size_t colon = fields[2].find(':');
    // The third field is decimal major:minor, such as "8:1".
    if (colon == std::string_view::npos || !ParseNumber(fields[2].substr(0, colon), &entry.major) ||
        !ParseNumber(fields[2].substr(colon + 1), &entry.minor)) {
        return std::nullopt;
    }
    entry.root = UnescapeMountField(fields[3]);
    entry.mountPoint = UnescapeMountField(fields[4]);
    entry.mountOptions = UnescapeMountField(fields[5]);
    // Optional fields are kept without unescaping.
    for (std::size_t i = 6; i < separator; ++i)
        entry.optionalFields.emplace_back(fields[i]);
    entry.fsType = UnescapeMountField(fields[separator + 1]);
    entry.source = UnescapeMountField(fields[separator + 2]);
    entry.superOptions = UnescapeMountField(fields[separator + 3]);
    return entry;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    // Each line is parsed on its own; the empty piece after a final newline fails the shape check
    // and is dropped.
    for (std::string_view line : SplitOn(text, '\n')) {
        if (auto entry = ParseMountInfoLine(line))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

std::vector<MountEntry> MountsOfDevice(const std::vector<MountEntry>& entries, unsigned major,
                                       unsigned minor) {
    std::vector<MountEntry> mounts;
    for (const MountEntry& entry : entries) {
        if (entry.major == major && entry.minor == minor)
            mounts.push_back(entry);
    }
    return mounts;
}

const MountEntry* FindMountAt(const std::vector<MountEntry>& entries, std::string_view mountPoint) {
    // The last match wins, because a later mount at the same point covers the earlier ones.
    const MountEntry* found = nullptr;
    for (const MountEntry& entry : entries) {
        if (entry.mountPoint == mountPoint)
            found = &entry;
    }
    return found;
}

MountRequest TranslateMountOptions(std::string_view mountOptions, std::string_view superOptions) {
    MountRequest request;
    bool atimeGiven = false;
    // Only the per-mount words listed here become flags; any other word is ignored.
    for (std::string_view option : SplitOn(mountOptions, ',')) {
        if (option == "ro") {
            request.flags |= MS_RDONLY;
        } else if (option == "nosuid") {
            request.flags |= MS_NOSUID;
        } else if (option == "nodev") {
            request.flags |= MS_NODEV;
        } else if (option == "noexec") {
            request.flags |= MS_NOEXEC;
        } else if (option == "noatime") {
            request.flags |= MS_NOATIME;
            atimeGiven = true;
        } else if (option == "relatime") {
            request.flags |= MS_RELATIME;
            atimeGiven = true;
        } else if (option == "nodiratime") {
            request.flags |= MS_NODIRATIME;
        } else if (option == "nosymfollow") {
            request.flags |= MS_NOSYMFOLLOW;
        }
        // "rw" is the absence of MS_RDONLY; anything else (idmapped, ...) is not a flag
        // mount(2) can set.
    }
    // Without noatime or relatime, strict atime is asked for; an explicit "strictatime" word ends
    // up the same way.
    if (!atimeGiven)
        request.flags |= MS_STRICTATIME;

    for (std::string_view option : SplitOn(superOptions, ',')) {
        // Empty pieces and "rw" add nothing. A superblock "ro" also makes the mount read-only.
        if (option.empty() || option == "rw")
            continue;
        if (option == "ro") {
            request.flags |= MS_RDONLY;
        } else if (option == "sync") {
            request.flags |= MS_SYNCHRONOUS;
        } else if (option == "dirsync") {
            request.flags |= MS_DIRSYNC;
        } else if (option == "mand") {
            request.flags |= MS_MANDLOCK;
        } else if (option == "lazytime") {
            request.flags |= MS_LAZYTIME;
        } else {
            // Every other word goes to the file system in order:
            // "rw,errors=remount-ro,data=ordered" gives data "errors=remount-ro,data=ordered".
            if (!request.data.empty())
                request.data.push_back(',');
            request.data.append(option);
        }
    }
    return request;
}

std::optional<std::vector<MountEntry>> ReadMountInfo(std::string* error) {
    std::ifstream in("/proc/self/mountinfo");
    if (!in) {
        if (error)
            *error = "cannot read /proc/self/mountinfo";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Malformed lines are dropped by ParseMountInfo, so failing to open the file is the only
    // failure.
    return ParseMountInfo(text.str());
}

std::string TrimSysfsString(std::string_view content) {
    // Only one trailing newline is dropped. The appended NUL marks the end for
    // TrimDescriptorString, as a descriptor's terminator would.
    if (!content.empty() && content.back() == '\n')
        content.remove_suffix(1);
    std::string terminated(content);
    terminated.push_back('\0');
    return TrimDescriptorString(terminated.data(), terminated.size());
}

namespace {

// Reads a sysfs attribute; nullopt when it is missing or unreadable.
std::optional<std::string> ReadAttribute(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // A read error during the copy counts as unreadable, while an empty attribute still comes back
    // as an empty string.
    if (in.bad())
        return std::nullopt;
    return text.str();
}

}  // namespace

StorageStrings ReadSysfsStorageStrings(const std::string& sysfsRoot, unsigned major,
                                       unsigned minor) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path link = fs::path(sysfsRoot) / "dev" / "block" /
                    (std::to_string(major) + ":" + std::to_string(minor));
    // canonical follows the dev/block link to the device's own folder; an unknown device yields
    // all-empty strings.
    fs::path dir = fs::canonical(link, ec);
    if (ec)
        return {};
    // The descriptor strings belong to the disk; a partition's folder sits inside its disk's.
    if (fs::exists(dir / "partition", ec))
        dir = dir.parent_path();

    // If the partition test itself fails, the folder is kept as it is. Each attribute is read on
    // its own, so a missing one leaves only its string empty.
    StorageStrings strings;
    if (auto text = ReadAttribute(dir / "device" / "vendor"))
        strings.vendor = TrimSysfsString(*text);
    if (auto text = ReadAttribute(dir / "device" / "model"))
        strings.product = TrimSysfsString(*text);
    if (auto text = ReadAttribute(dir / "device" / "rev"))
        strings.revision = TrimSysfsString(*text);
    return strings;
}

}  // namespace kov
