/*
 * Turns what the Windows volume backend gets from the system into decisions and text without
 * making any call itself. It works out which drive letter a target names and the device and root
 * paths for it, and reads the vendor, product and revision strings inside a storage descriptor. It
 * also gives the I/O alignment for a sector size and the class and wording of a Windows error
 * code. OpenFailureText and LockFailureText build on ClassifyWinError, WinErrorText and
 * DriveLetterOfTarget, so changing those mappings changes the messages too.
 */
#include "engine/win_volume_parse.h"

namespace kov {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Reads four bytes as a little-endian value whatever the host's byte order; the caller must have
// checked that all four lie inside the buffer.
std::uint32_t Le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The string at a descriptor offset, cut within the returned bytes.
std::string DescriptorField(const unsigned char* data, std::size_t returned, std::size_t at) {
    // The four offset bytes must lie inside the returned bytes; a short answer from the device
    // gives an empty string instead of a read past the end.
    if (at + 4 > returned)
        return {};
    const std::uint32_t offset = Le32(data + at);
    // 0: the device has no such string. An offset past the returned bytes points at nothing.
    if (offset == 0 || offset >= returned)
        return {};
    // At least one byte remains here because offset is below returned, and the trim is bounded by
    // that count.
    return TrimDescriptorString(reinterpret_cast<const char*>(data) + offset, returned - offset);
}

}  // namespace

char DriveLetterOfTarget(std::string_view target) {
    // "\\.\E:", "\\?\E:" and their forward-slash spellings name the volume itself; with a
    // separator after them, its root, as "E:\" does.
    if (target.size() >= 4 && IsSeparator(target[0]) && IsSeparator(target[1]) &&
        (target[2] == '.' || target[2] == '?') && IsSeparator(target[3]))
        target.remove_prefix(4);
    // After any prefix, only "E:" or "E:" plus one separator names a drive: "\\.\E:\" loses four
    // characters, leaving "E:\" and giving 'E', while "E:\image.img" is longer than three
    // characters and gives 0.
    if (target.size() < 2 || target.size() > 3 || !IsAsciiLetter(target[0]) || target[1] != ':')
        return 0;
    if (target.size() == 3 && !IsSeparator(target[2]))
        return 0;
    return Upper(target[0]);
}

std::string VolumeDevicePath(char letter) {
    return std::string("\\\\.\\") + Upper(letter) + ":";
}

std::string DriveRootPath(char letter) {
    return std::string(1, Upper(letter)) + ":\\";
}

StorageStrings ParseStorageDescriptor(const unsigned char* data, std::size_t returned) {
    // A null buffer gives three empty strings; returned bounds every read, so a buffer shorter
    // than 24 bytes leaves the later fields empty (below 24 no revision, below 20 no product).
    if (data == nullptr)
        return {};
    return {DescriptorField(data, returned, 12), DescriptorField(data, returned, 16),
            DescriptorField(data, returned, 20)};
}

std::size_t VolumeAlignment(std::uint32_t sectorBytes) {
    // The zero test comes first because 0 & (0 - 1) is 0; for example 512 and 4096 are kept, while
    // 520, 0 or 131072 fall back to 4096.
    const bool powerOfTwo = sectorBytes != 0 && (sectorBytes & (sectorBytes - 1)) == 0;
    if (powerOfTwo && sectorBytes >= 512 && sectorBytes <= 65536)
        return sectorBytes;
    return 4096;
}

WinErrorKind ClassifyWinError(std::uint32_t code) {
    namespace e = win_error;
    // Unlike FileFailureOfWinError, an invalid name counts as missing here, and failures are split
    // into medium, sharing, removal and transfer classes; codes worded only in WinErrorText, such
    // as not supported or disk full, are Other.
    switch (code) {
        case e::kFileNotFound:
        case e::kPathNotFound:
        case e::kInvalidDrive:
        case e::kInvalidName:
            return WinErrorKind::Missing;
        case e::kNotReady:
            return WinErrorKind::NoMedium;
        case e::kAccessDenied:
            return WinErrorKind::AccessDenied;
        case e::kSharingViolation:
        case e::kLockViolation:
        case e::kBusy:
            return WinErrorKind::InUse;
        case e::kWriteProtect:
            return WinErrorKind::WriteProtected;
        case e::kNoSuchDevice:
        case e::kDeviceNotConnected:
        case e::kMediaChanged:
            return WinErrorKind::Gone;
        case e::kCrc:
        case e::kSectorNotFound:
        case e::kGenFailure:
        case e::kIoDevice:
        case e::kDeviceHardwareError:
            return WinErrorKind::DeviceError;
        default:
            return WinErrorKind::Other;
    }
}

std::string WinErrorText(std::uint32_t code) {
    namespace e = win_error;
    const char* what = nullptr;
    switch (code) {
        case e::kFileNotFound:
            what = "not found";
            break;
        case e::kPathNotFound:
            what = "the path does not exist";
            break;
        case e::kAccessDenied:
            what = "access is denied";
            break;
        case e::kInvalidDrive:
            what = "there is no such drive";
            break;
        case e::kWriteProtect:
            what = "the medium is write-protected";
            break;
        case e::kNotReady:
            what = "there is no medium in the drive";
            break;
        case e::kCrc:
            what = "the medium returned a data error";
            break;
        case e::kSectorNotFound:
            what = "the medium cannot find a sector";
            break;
        case e::kGenFailure:
            what = "the device does not work";
            break;
        case e::kSharingViolation:
            what = "another program is using it";
            break;
        case e::kLockViolation:
            what = "another program has locked part of it";
            break;
        case e::kNotSupported:
            what = "the request is not supported";
            break;
        case e::kInvalidParameter:
            what = "the request was refused as invalid";
            break;
        case e::kDiskFull:
            what = "the disk is full";
            break;
        case e::kInvalidName:
            what = "the name is not valid";
            break;
        case e::kBusy:
            what = "the device is busy";
            break;
        case e::kFileExists:
        case e::kAlreadyExists:
            what = "it already exists";
            break;
        case e::kNoSuchDevice:
            what = "the device is gone";
            break;
        case e::kDeviceHardwareError:
            what = "the device reported a hardware error";
            break;
        case e::kMediaChanged:
            what = "the medium was changed";
            break;
        case e::kIoDevice:
            what = "an I/O error occurred on the device";
            break;
        case e::kDeviceNotConnected:
            what = "the device is not connected";
            break;
        case e::kNoUnicodeTranslation:
            what = "the name is not valid UTF-8";
            break;
        default:
            break;
    }
    // A code with no wording of its own gives just the number, "Windows error 1234"; with wording,
    // the number follows in parentheses.
    const std::string number = "Windows error " + std::to_string(code);
    return what ? std::string(what) + " (" + number + ")" : number;
}

std::string OpenFailureText(const std::string& path, std::uint32_t code) {
    std::string text = "cannot open " + path + ": " + WinErrorText(code);
    // The administrator hint is added only when access was denied on a target that names a drive;
    // an image file path gives 0 from DriveLetterOfTarget and gets no hint.
    if (ClassifyWinError(code) == WinErrorKind::AccessDenied && DriveLetterOfTarget(path) != 0)
        text +=
            " (raw access to a drive needs an administrator: run kov-udisk-check from an "
            "administrator console)";
    return text;
}

std::string LockFailureText(const std::string& path, std::uint32_t code) {
    // Sharing, lock and busy codes share the in-use text with access denied; every other code gets
    // the general wording with its number.
    switch (ClassifyWinError(code)) {
        case WinErrorKind::AccessDenied:
        case WinErrorKind::InUse:
            return path + " is in use: another program has a file or folder on it open";
        default:
            return "cannot lock " + path + ": " + WinErrorText(code);
    }
}

bool IsWriteProtectedAnswer(bool succeeded, std::uint32_t code) {
    return !succeeded && code == win_error::kWriteProtect;
}

bool ImageOpenMeansWriteProtected(std::uint32_t code) {
    return code == win_error::kAccessDenied || code == win_error::kWriteProtect;
}

}  // namespace kov
