// Volumes on Windows: the volume device of a drive letter ("\\.\E:"), or a regular file that
// holds a volume image. Everything that parses or decides lives in win_volume_parse.cpp; this
// file makes the calls.
//
// A drive's volume is opened without the system cache and with write-through, so that every
// read reaches the device and every write leaves it before WriteFile returns. Exclusive use
// is FSCTL_LOCK_VOLUME, which Windows refuses while any program has a file or folder of the
// volume open; the volume is then dismounted, so that the file system forgets what it cached
// of the blocks the check changes and reads the volume afresh when the lock is gone. An image
// file is held by a byte-range lock far past its end, which another check of the same file
// takes as well and is refused.
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <string>

#include "engine/volume_device.h"
#include "engine/win_paths.h"
#include "engine/win_volume_parse.h"
#include "engine/win_wide.h"

namespace kov {

namespace {

// The byte an image file's lock is taken on: far past the end of any real image.
constexpr std::uint64_t kImageLockOffset = std::uint64_t{1} << 62;

// The bytes a device gave, in the thread's ANSI code page, as UTF-8.
std::string FromAnsi(const std::string& bytes) {
    if (bytes.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(),
                                        static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::u16string wide(static_cast<std::size_t>(n), u'\0');
    ::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(), static_cast<int>(bytes.size()),
                          reinterpret_cast<wchar_t*>(wide.data()), n);
    return Utf16ToUtf8(wide);
}

bool Control(HANDLE h, DWORD code, void* in = nullptr, DWORD inSize = 0, void* out = nullptr,
             DWORD outSize = 0, DWORD* returned = nullptr) {
    DWORD ignored = 0;
    return ::DeviceIoControl(h, code, in, inSize, out, outSize, returned ? returned : &ignored,
                             nullptr) != 0;
}

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(offset);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ov;
}

// The volume opened as the write-protection test and the device query open it: read and
// write, shared, no flags.
HANDLE OpenVolumeHandle(char letter) {
    const std::wstring path(Wide(VolumeDevicePath(letter)).value_or(std::wstring()));
    return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

class WinVolume final : public VolumeBackend {
public:
    static std::unique_ptr<VolumeBackend> Open(const std::string& path, VolumeError* error);
    ~WinVolume() override;

    bool Lock() override;
    void Unlock() override;
    std::string LockError() const override { return m_lockError; }
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) override;
    bool WriteAt(std::uint64_t offset, const void* buffer, std::size_t length) override;
    bool Flush() override;
    std::uint64_t Size() const override { return m_size; }
    std::size_t Alignment() const override { return m_alignment; }

private:
    WinVolume() = default;
    void FlushWrites();

    HANDLE m_handle = INVALID_HANDLE_VALUE;
    std::string m_path;
    bool m_isImage = false;
    std::uint64_t m_size = 0;
    std::size_t m_alignment = 4096;
    bool m_locked = false;
    bool m_written = false;
    std::string m_lockError;
};

std::unique_ptr<VolumeBackend> WinVolume::Open(const std::string& path, VolumeError* error) {
    auto fail = [error](std::string text, DWORD code = 0) -> std::unique_ptr<VolumeBackend> {
        if (error) {
            error->kind =
                code == ERROR_ACCESS_DENIED ? VolumeError::Kind::Denied : VolumeError::Kind::Other;
            error->text = std::move(text);
        }
        return nullptr;
    };
    if (path.empty())
        return fail("no volume named");
    std::unique_ptr<WinVolume> volume(new WinVolume());
    const char letter = DriveLetterOfTarget(path);
    volume->m_isImage = letter == 0;
    volume->m_path = letter ? VolumeDevicePath(letter) : path;

    auto wide = Wide(volume->m_path);
    if (!wide)
        return fail(OpenFailureText(path, win_error::kNoUnicodeTranslation));
    if (volume->m_isImage) {
        const DWORD attributes = ::GetFileAttributesW(wide->c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return fail(path + " is neither a drive nor a volume image file");
    }
    volume->m_handle = ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_NO_BUFFERING | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (volume->m_handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        return fail(OpenFailureText(volume->m_path, code), code);
    }

    if (volume->m_isImage) {
        LARGE_INTEGER size{};
        if (::GetFileType(volume->m_handle) != FILE_TYPE_DISK ||
            !::GetFileSizeEx(volume->m_handle, &size))
            return fail(path + " is neither a drive nor a volume image file");
        volume->m_size = static_cast<std::uint64_t>(size.QuadPart);
        // Covers the sector size of every disk an image may live on.
        volume->m_alignment = 4096;
        return volume;
    }

    GET_LENGTH_INFORMATION length{};
    if (!Control(volume->m_handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length))
        return fail("cannot read the size of " + volume->m_path + ": " +
                    WinErrorText(::GetLastError()));
    DISK_GEOMETRY geometry{};
    if (!Control(volume->m_handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry,
                 sizeof geometry))
        return fail("cannot read the sector size of " + volume->m_path + ": " +
                    WinErrorText(::GetLastError()));
    volume->m_size = static_cast<std::uint64_t>(length.Length.QuadPart);
    volume->m_alignment = VolumeAlignment(geometry.BytesPerSector);
    // The samples reach the end of the volume, which may lie past the end of its file system;
    // without this the file system would refuse those sectors.
    Control(volume->m_handle, FSCTL_ALLOW_EXTENDED_DASD_IO);
    return volume;
}

WinVolume::~WinVolume() {
    Unlock();
    FlushWrites();
    if (m_handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_handle);
}

void WinVolume::FlushWrites() {
    // Write-through bypasses the system's cache but not always the drive's own: ask the
    // device to commit what was written before anyone unplugs it.
    if (!m_written)
        return;
    ::FlushFileBuffers(m_handle);
    m_written = false;
}

bool WinVolume::Flush() {
    if (!::FlushFileBuffers(m_handle))
        return false;
    m_written = false;
    return true;
}

bool WinVolume::Lock() {
    if (m_locked)
        return true;
    m_lockError.clear();
    if (m_isImage) {
        OVERLAPPED ov = At(kImageLockOffset);
        if (!::LockFileEx(m_handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                          &ov)) {
            const DWORD code = ::GetLastError();
            m_lockError = code == ERROR_LOCK_VIOLATION ? m_path + " is in use by another check"
                                                       : LockFailureText(m_path, code);
            return false;
        }
        m_locked = true;
        return true;
    }
    if (!Control(m_handle, FSCTL_LOCK_VOLUME)) {
        m_lockError = LockFailureText(m_path, ::GetLastError());
        return false;
    }
    if (!Control(m_handle, FSCTL_DISMOUNT_VOLUME)) {
        m_lockError = LockFailureText(m_path, ::GetLastError());
        Control(m_handle, FSCTL_UNLOCK_VOLUME);
        return false;
    }
    m_locked = true;
    return true;
}

void WinVolume::Unlock() {
    if (!m_locked)
        return;
    FlushWrites();
    if (m_isImage) {
        OVERLAPPED ov = At(kImageLockOffset);
        ::UnlockFileEx(m_handle, 0, 1, 0, &ov);
    } else {
        // The file system mounts itself again at the next access to the drive.
        Control(m_handle, FSCTL_UNLOCK_VOLUME);
    }
    m_locked = false;
}

// One request per call; a transfer that moves fewer bytes than asked is a failure and is not
// continued: a partial block is never reported as read or written.
bool WinVolume::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) {
    if (length > MAXDWORD)
        return false;
    OVERLAPPED ov = At(offset);
    DWORD done = 0;
    return ::ReadFile(m_handle, buffer, static_cast<DWORD>(length), &done, &ov) && done == length;
}

bool WinVolume::WriteAt(std::uint64_t offset, const void* buffer, std::size_t length) {
    if (length > MAXDWORD)
        return false;
    OVERLAPPED ov = At(offset);
    DWORD done = 0;
    const BOOL ok = ::WriteFile(m_handle, buffer, static_cast<DWORD>(length), &done, &ov);
    if (done > 0)
        m_written = true;
    return ok && done == length;
}

}  // namespace

std::unique_ptr<VolumeBackend> OpenPlatformVolume(const std::string& volumePath,
                                                  VolumeError* error) {
    return WinVolume::Open(volumePath, error);
}

bool PlatformIsWriteProtected(const std::string& volumePath) {
    if (const char letter = DriveLetterOfTarget(volumePath)) {
        HANDLE h = OpenVolumeHandle(letter);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        const bool ok = Control(h, IOCTL_DISK_IS_WRITABLE);
        const DWORD code = ok ? ERROR_SUCCESS : ::GetLastError();
        ::CloseHandle(h);
        return IsWriteProtectedAnswer(ok, code);
    }
    // An image: a read-only file, a read-only medium or share, or one this user may not write.
    auto wide = Wide(volumePath);
    if (!wide || ::GetFileAttributesW(wide->c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    HANDLE h = ::CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return false;
    }
    return ImageOpenMeansWriteProtected(::GetLastError());
}

StorageStrings PlatformQueryStorageStrings(const std::string& volumePath) {
    const char letter = DriveLetterOfTarget(volumePath);
    if (letter == 0)
        return {};  // an image file has no device strings
    HANDLE h = OpenVolumeHandle(letter);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    unsigned char buffer[kStorageDescriptorBuffer];
    DWORD returned = 0;
    bool answered = false;
    // A device busy with its own start-up may take its time to answer.
    for (int attempt = 0; attempt < kStorageQueryAttempts && !answered; ++attempt) {
        if (attempt > 0)
            ::Sleep(kStorageQueryRetryMs);
        std::fill(std::begin(buffer), std::end(buffer), 0);
        answered = Control(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer,
                           sizeof buffer, &returned);
    }
    ::CloseHandle(h);
    if (!answered)
        return {};
    StorageStrings raw =
        ParseStorageDescriptor(buffer, std::min<std::size_t>(returned, sizeof buffer));
    return {FromAnsi(raw.vendor), FromAnsi(raw.product), FromAnsi(raw.revision)};
}

}  // namespace kov
