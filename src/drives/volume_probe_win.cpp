// What a volume is, on Windows: a drive named by its letter ("E:", "E:\", "\\.\E:") is
// described by what the system says of its mounted file system; a volume image file by its
// own first bytes.
#include <windows.h>

#include <vector>

#include "drives/volume_geometry.h"
#include "drives/volume_probe.h"
#include "drives/win_drive_record.h"
#include "engine/volume_device.h"
#include "engine/win_paths.h"
#include "engine/win_volume_parse.h"
#include "engine/win_wide.h"

namespace kov {

namespace {

// This is the length in wide characters of both the label buffer and the file-system-name buffer,
// passed to GetVolumeInformationW as their sizes.
constexpr DWORD kNameBuffer = 260;

std::optional<UDiskInfo> ProbeDrive(char letter, std::string* error) {
    std::uint32_t code = 0;
    const WinDriveFacts facts = QueryDriveFacts(letter, &code);
    // listedOnly is false because a drive the user named is described whether or not it is
    // removable.
    std::optional<UDiskInfo> info = WinDriveRecord(facts, false);
    if (!info) {
        *error = "no readable file system on " + DriveRootPath(letter) + ": " + WinErrorText(code);
        return std::nullopt;
    }
    StorageStrings strings = QueryStorageStrings(info->device);
    info->vendor = strings.vendor;
    info->product = strings.product;
    info->revision = strings.revision;
    return info;
}

std::optional<UDiskInfo> ProbeImage(const std::string& path, std::string* error) {
    auto wide = Wide(path);
    // A path with no wide form is reported with the no-Unicode-translation error.
    if (!wide) {
        *error = "cannot find " + path + ": " + WinErrorText(win_error::kNoUnicodeTranslation);
        return std::nullopt;
    }
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *error = "cannot find " + path + ": " + WinErrorText(::GetLastError());
        return std::nullopt;
    }
    // Drive roots were already handled by DriveLetterOfTarget, so any directory that reaches this
    // point is rejected.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        *error = path + " is neither a drive nor a volume image file";
        return std::nullopt;
    }
    // Sharing read and write lets the open succeed while other handles hold the file for reading
    // or writing.
    HANDLE h = ::CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = "cannot open " + path + ": " + WinErrorText(::GetLastError());
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    std::vector<unsigned char> head(4096);
    DWORD got = 0;
    // GetFileType answers FILE_TYPE_DISK for a disk file, so pipes and character devices are
    // refused. The size and the read are attempted only for such a file, and the handle is closed
    // before either result is judged.
    const bool isFile = ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileSizeEx(h, &size);
    const bool read =
        isFile && ::ReadFile(h, head.data(), static_cast<DWORD>(head.size()), &got, nullptr);
    ::CloseHandle(h);
    if (!isFile) {
        *error = path + " is neither a drive nor a volume image file";
        return std::nullopt;
    }
    UDiskInfo info;
    info.device = path;
    // A failed read leaves head empty and a short one trims it, so only bytes actually read reach
    // the sniffer and the geometry.
    head.resize(read ? got : 0);
    info.fileSystem = SniffFileSystemType(head.data(), head.size());
    // Images get a 512-byte sector.
    if (!SetUnmountedGeometry(&info, head.data(), head.size(),
                              static_cast<std::uint64_t>(size.QuadPart), 512, error))
        return std::nullopt;
    return info;
}

}  // namespace

WinDriveFacts QueryDriveFacts(char letter, std::uint32_t* code) {
    // An empty card reader or floppy drive would otherwise have Windows ask the user, in a
    // window of its own, to insert a disk.
    DWORD oldMode = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &oldMode);
    // A root that cannot be converted becomes an empty path, and the calls below then fail on it.
    const std::wstring root = Wide(DriveRootPath(letter)).value_or(std::wstring());
    WinDriveFacts facts;
    facts.letter = letter;
    facts.removable = ::GetDriveTypeW(root.c_str()) == DRIVE_REMOVABLE;
    wchar_t label[kNameBuffer] = {};
    wchar_t fileSystem[kNameBuffer] = {};
    DWORD serial = 0, maxComponent = 0, flags = 0;
    facts.volumeInformation =
        ::GetVolumeInformationW(root.c_str(), label, kNameBuffer, &serial, &maxComponent, &flags,
                                fileSystem, kNameBuffer) != 0;
    *code = facts.volumeInformation ? ERROR_SUCCESS : ::GetLastError();
    // When volume information failed, every field after it keeps its default, and WinDriveRecord
    // refuses such facts.
    if (facts.volumeInformation) {
        facts.label = Narrow(label);
        facts.fileSystem = Narrow(fileSystem);
        facts.serialNumber = serial;
        facts.maxComponentLength = maxComponent;
        facts.fileSystemFlags = flags;
        // The total and all free bytes of the volume, not only what this user may take.
        ULARGE_INTEGER callerFree{}, total{}, totalFree{};
        // Each success flag is kept apart from its values; a failed call leaves the
        // zero-initialised values as they were.
        facts.totals = ::GetDiskFreeSpaceExW(root.c_str(), &callerFree, &total, &totalFree) != 0;
        facts.totalBytes = total.QuadPart;
        facts.freeBytes = totalFree.QuadPart;
        DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
        facts.clusters = ::GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector,
                                             &freeClusters, &totalClusters) != 0;
        facts.sectorsPerCluster = sectorsPerCluster;
        facts.bytesPerSector = bytesPerSector;
        facts.freeClusters = freeClusters;
        facts.totalClusters = totalClusters;
    }
    ::SetThreadErrorMode(oldMode, nullptr);
    return facts;
}

// Any target that names a drive letter maps to that letter's volume device, without checking that
// a file system is mounted there.
std::optional<std::string> BlockDeviceMountedAt(const std::string& path, std::string* error) {
    if (const char letter = DriveLetterOfTarget(path))
        return VolumeDevicePath(letter);
    if (error)
        *error = path + " is not the root of a drive";
    return std::nullopt;
}

std::optional<UDiskInfo> ProbeVolume(const std::string& target, std::string* error) {
    std::string ignored;
    if (error == nullptr)
        error = &ignored;
    // Anything that is not a drive letter is tried as a volume image file.
    if (const char letter = DriveLetterOfTarget(target))
        return ProbeDrive(letter, error);
    return ProbeImage(target, error);
}

}  // namespace kov
