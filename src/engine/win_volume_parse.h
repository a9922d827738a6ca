// What the Windows volume backend decides, kept apart from the calls that fetch it so that it
// is built and tested on every platform: how a target names a drive, what the storage
// descriptor's strings are, the alignment a volume's sector size asks for, and what a
// Windows error code means to a check. The Windows files only make the calls and hand the
// numbers and bytes they get to these functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/volume_device.h"

namespace kov {

// The letter of the drive a volume target names, upper case: "E:", "e:", "E:\", "E:/",
// "\\.\E:", "\\?\E:", "//./E:" and each of the last three with a separator after it ("\\.\E:\",
// the root of the volume) all name drive E. 0 for anything else, an image file's path such as
// "E:\image.img" or "\\.\E:\image.img" included. The one parse of what names a drive: the
// checker holds every such target to the drive list, and the volume backend opens only
// these as a drive.
char DriveLetterOfTarget(std::string_view target);

// "\\.\E:": the volume device of a drive letter, opened for raw access.
std::string VolumeDevicePath(char letter);
// "E:\": the root folder of a drive letter, where the file system is asked about itself.
std::string DriveRootPath(char letter);

// STORAGE_DEVICE_DESCRIPTOR: the byte offsets of the vendor, product and revision strings
// sit at bytes 12, 16 and 20 (little-endian). Each string is cut by TrimDescriptorString
// without reading past the returned bytes; an offset of 0 (the device gives no such string),
// or one that does not point inside the returned bytes, gives an empty string. The bytes are
// passed on as the device gave them: turning them into text is the caller's.
StorageStrings ParseStorageDescriptor(const unsigned char* data, std::size_t returned);

// Alignment of unbuffered I/O on a volume whose sectors are sectorBytes long (from
// IOCTL_DISK_GET_DRIVE_GEOMETRY): the sector size when it is a power of two from 512 to
// 64 KiB, else 4096, which every real sector size divides.
std::size_t VolumeAlignment(std::uint32_t sectorBytes);

// Windows error codes the backend meets (GetLastError values).
namespace win_error {
constexpr std::uint32_t kFileNotFound = 2;
constexpr std::uint32_t kPathNotFound = 3;
constexpr std::uint32_t kAccessDenied = 5;
constexpr std::uint32_t kInvalidDrive = 15;
constexpr std::uint32_t kWriteProtect = 19;
constexpr std::uint32_t kNotReady = 21;
constexpr std::uint32_t kCrc = 23;
constexpr std::uint32_t kSectorNotFound = 27;
constexpr std::uint32_t kGenFailure = 31;
constexpr std::uint32_t kSharingViolation = 32;
constexpr std::uint32_t kLockViolation = 33;
constexpr std::uint32_t kNotSupported = 50;
constexpr std::uint32_t kInvalidParameter = 87;
constexpr std::uint32_t kDiskFull = 112;
constexpr std::uint32_t kInvalidName = 123;
constexpr std::uint32_t kBusy = 170;
constexpr std::uint32_t kFileExists = 80;
constexpr std::uint32_t kAlreadyExists = 183;
constexpr std::uint32_t kNoSuchDevice = 433;
constexpr std::uint32_t kDeviceHardwareError = 483;
constexpr std::uint32_t kMediaChanged = 1110;
constexpr std::uint32_t kIoDevice = 1117;
constexpr std::uint32_t kDeviceNotConnected = 1167;
constexpr std::uint32_t kNoUnicodeTranslation = 1113;
}  // namespace win_error

// What an error code means for a check.
enum class WinErrorKind {
    Missing,         // no such volume, drive or file
    NoMedium,        // the drive is there, its medium is not
    AccessDenied,    // raw access needs an administrator console
    InUse,           // another program holds the volume or files on it
    WriteProtected,  // the medium refuses writes
    Gone,            // the device went away during the run
    DeviceError,     // the medium failed a transfer
    Other,
};
WinErrorKind ClassifyWinError(std::uint32_t code);

// The program's own words for an error code, with the number: "access is denied (Windows
// error 5)". Never the system's message text, which follows the user's language.
std::string WinErrorText(std::uint32_t code);

// Why CreateFileW on a volume or image failed, for the command line: the path, the error,
// and what to do where there is something to do ("run kov-udisk-check from an administrator
// console" when access is denied).
std::string OpenFailureText(const std::string& path, std::uint32_t code);

// Why FSCTL_LOCK_VOLUME (or the dismount after it) failed. A volume with a file or folder
// open in another program refuses the lock with "access denied": that is "in use", and the
// text says so.
std::string LockFailureText(const std::string& path, std::uint32_t code);

// The answer of IOCTL_DISK_IS_WRITABLE: write-protected only when it failed with
// ERROR_WRITE_PROTECT; success or any other failure is not.
bool IsWriteProtectedAnswer(bool succeeded, std::uint32_t code);

// The same test for a volume image: opening it for writing failed with code. A read-only
// file, a read-only share or medium, or a file this user may not write is write-protected.
bool ImageOpenMeansWriteProtected(std::uint32_t code);

// IOCTL_STORAGE_QUERY_PROPERTY: a device that does not answer is asked again after 100 ms,
// 106 requests in all (about 10.5 s) before its strings are taken as empty.
constexpr int kStorageQueryAttempts = 106;
constexpr std::uint32_t kStorageQueryRetryMs = 100;
// The output buffer the descriptor is returned into.
constexpr std::size_t kStorageDescriptorBuffer = 1000;

}  // namespace kov
