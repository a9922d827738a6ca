// Files on Windows. Every file is opened sharing read, write and delete, so that a check can
// rename and remove its journal while a reader looks at it, as on Linux. The whole-file lock
// is a byte-range lock far past any real end of file: Windows byte-range locks are mandatory,
// and a lock on the data itself would stop the readers that only want to know whether the
// journal is held.
#include <windows.h>

#include <sddl.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "engine/platform_file.h"
#include "engine/win_paths.h"
#include "engine/win_volume_parse.h"
#include "engine/win_wide.h"

namespace kov {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The byte the whole-file lock is taken on: far past the end of any real file.
constexpr std::uint64_t kLockOffset = std::uint64_t{1} << 62;
constexpr DWORD kChunk = 1u << 30;  // the most one ReadFile or WriteFile moves here
constexpr LONG kStatusDeletePending = static_cast<LONG>(0xC0000056);

HANDLE H(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// A file whose name was removed while others still had it open is "delete pending": Windows
// answers "access denied" when it is opened, but it is as good as gone.
bool LastErrorIsDeletePending() {
    using Fn = LONG(WINAPI*)();
    static const Fn get = reinterpret_cast<Fn>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
    return get && get() == kStatusDeletePending;
}

bool FailWith(FileError* error, DWORD code) {
    if (error) {
        FileFailure kind = FileFailureOfWinError(code);
        if (code == ERROR_ACCESS_DENIED && LastErrorIsDeletePending())
            kind = FileFailure::NotFound;
        *error = {kind, WinErrorText(code)};
    }
    return false;
}

bool FailLast(FileError* error) {
    return FailWith(error, ::GetLastError());
}

bool FailBadName(FileError* error) {
    return FailWith(error, win_error::kNoUnicodeTranslation);
}

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(offset);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return ov;
}

HANDLE OpenHandle(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
    return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
}

// A private folder's security: full control for its owner and the system, nothing for
// anyone else, inherited by what is made inside.
struct PrivateSecurity {
    PrivateSecurity() {
        if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(
                L"D:P(A;OICI;FA;;;OW)(A;OICI;FA;;;SY)", SDDL_REVISION_1, &descriptor, nullptr)) {
            attributes.nLength = sizeof attributes;
            attributes.lpSecurityDescriptor = descriptor;
        }
    }
    ~PrivateSecurity() {
        if (descriptor)
            ::LocalFree(descriptor);
    }
    SECURITY_ATTRIBUTES* get() { return descriptor ? &attributes : nullptr; }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{};
};

}  // namespace

std::unique_ptr<PlatformFile> PlatformFile::OpenRegular(const std::string& path, Access access,
                                                        FileError* error) {
    auto wide = Wide(path);
    if (!wide) {
        FailBadName(error);
        return nullptr;
    }
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        FailLast(error);
        return nullptr;
    }
    if (attributes &
        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
        if (error)
            *error = {FileFailure::NotRegular, "not a regular file"};
        return nullptr;
    }
    const DWORD rights = access == Access::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // The link itself, should one have taken the name since the look above.
    HANDLE h = OpenHandle(*wide, rights, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) {
        FailLast(error);
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        ::CloseHandle(h);
        if (error)
            *error = {FileFailure::NotRegular, "not a regular file"};
        return nullptr;
    }
    std::unique_ptr<PlatformFile> file(new PlatformFile());
    file->m_path = path;
    file->m_handle = reinterpret_cast<std::intptr_t>(h);
    return file;
}

std::unique_ptr<PlatformFile> PlatformFile::CreateNew(const std::string& path, FileError* error) {
    auto wide = Wide(path);
    if (!wide) {
        FailBadName(error);
        return nullptr;
    }
    HANDLE h = OpenHandle(*wide, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) {
        FailLast(error);
        return nullptr;
    }
    std::unique_ptr<PlatformFile> file(new PlatformFile());
    file->m_path = path;
    file->m_handle = reinterpret_cast<std::intptr_t>(h);
    return file;
}

std::unique_ptr<PlatformFile> PlatformFile::OpenAlways(const std::string& path, FileError* error) {
    auto wide = Wide(path);
    if (!wide) {
        FailBadName(error);
        return nullptr;
    }
    HANDLE h = OpenHandle(*wide, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (h == INVALID_HANDLE_VALUE) {
        FailLast(error);
        return nullptr;
    }
    const bool created = ::GetLastError() != ERROR_ALREADY_EXISTS;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(h);
        if (error)
            *error = {FileFailure::NotRegular, "not a regular file"};
        return nullptr;
    }
    if (created) {
        // Backing files of modelled drives are mostly holes; without this NTFS would reserve
        // all of it.
        DWORD ignored = 0;
        ::DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    }
    std::unique_ptr<PlatformFile> file(new PlatformFile());
    file->m_path = path;
    file->m_handle = reinterpret_cast<std::intptr_t>(h);
    return file;
}

PlatformFile::~PlatformFile() {
    if (m_handle != -1)
        ::CloseHandle(H(m_handle));
}

bool PlatformFile::ReadAllAt(void* data, std::size_t length, std::uint64_t offset) {
    auto* p = static_cast<char*>(data);
    while (length > 0) {
        OVERLAPPED ov = At(offset);
        DWORD done = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(length, kChunk));
        if (!::ReadFile(H(m_handle), p, ask, &done, &ov) || done == 0)
            return false;
        p += done;
        length -= done;
        offset += done;
    }
    return true;
}

std::optional<std::size_t> PlatformFile::ReadUpTo(void* data, std::size_t length,
                                                  std::uint64_t offset) {
    auto* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < length) {
        OVERLAPPED ov = At(offset);
        DWORD got = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(length - done, kChunk));
        if (!::ReadFile(H(m_handle), p + done, ask, &got, &ov)) {
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            return std::nullopt;
        }
        if (got == 0)
            break;
        done += got;
        offset += got;
    }
    return done;
}

bool PlatformFile::WriteAllAt(const void* data, std::size_t length, std::uint64_t offset) {
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        OVERLAPPED ov = At(offset);
        DWORD done = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(length, kChunk));
        if (!::WriteFile(H(m_handle), p, ask, &done, &ov) || done == 0)
            return false;
        p += done;
        length -= done;
        offset += done;
    }
    return true;
}

bool PlatformFile::SyncData() {
    return ::FlushFileBuffers(H(m_handle)) != 0;
}

std::optional<std::uint64_t> PlatformFile::Size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(H(m_handle), &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool PlatformFile::Resize(std::uint64_t length) {
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    return ::SetFileInformationByHandle(H(m_handle), FileEndOfFileInfo, &info, sizeof info) != 0;
}

FileIdentity PlatformFile::Identity() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(H(m_handle), &info))
        return {};
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool PlatformFile::TryLock(bool exclusive) {
    OVERLAPPED ov = At(kLockOffset);
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return ::LockFileEx(H(m_handle), flags, 0, 1, 0, &ov) != 0;
}

bool PlatformFile::HeldByAnother() const {
    OVERLAPPED ov = At(kLockOffset);
    if (!::LockFileEx(H(m_handle), LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov))
        return ::GetLastError() == ERROR_LOCK_VIOLATION;
    OVERLAPPED again = At(kLockOffset);
    ::UnlockFileEx(H(m_handle), 0, 1, 0, &again);
    return false;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> PlatformFile::DataRanges(
    std::uint64_t limit) const {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    FILE_ALLOCATED_RANGE_BUFFER query{};
    query.FileOffset.QuadPart = 0;
    query.Length.QuadPart = static_cast<LONGLONG>(limit);
    FILE_ALLOCATED_RANGE_BUFFER found[64];
    for (;;) {
        DWORD bytes = 0;
        const BOOL ok = ::DeviceIoControl(H(m_handle), FSCTL_QUERY_ALLOCATED_RANGES, &query,
                                          sizeof query, found, sizeof found, &bytes, nullptr);
        const DWORD code = ok ? ERROR_SUCCESS : ::GetLastError();
        if (!ok && code != ERROR_MORE_DATA) {
            // The file system cannot tell its holes: everything may hold data.
            ranges.assign(1, {0, limit});
            return ranges;
        }
        const DWORD count = bytes / sizeof found[0];
        for (DWORD i = 0; i < count; ++i) {
            const auto from = static_cast<std::uint64_t>(found[i].FileOffset.QuadPart);
            const auto to =
                std::min(limit, from + static_cast<std::uint64_t>(found[i].Length.QuadPart));
            if (from < to)
                ranges.emplace_back(from, to);
        }
        if (ok || count == 0)
            return ranges;
        // More ranges than the buffer held: go on after the last one.
        const LONGLONG next =
            found[count - 1].FileOffset.QuadPart + found[count - 1].Length.QuadPart;
        query.Length.QuadPart = static_cast<LONGLONG>(limit) - next;
        query.FileOffset.QuadPart = next;
        if (query.Length.QuadPart <= 0)
            return ranges;
    }
}

bool PlatformFile::RenameNoReplace(const std::string& path, FileError* error) {
    auto from = Wide(m_path);
    auto to = Wide(path);
    if (!from || !to)
        return FailBadName(error);
    // Without MOVEFILE_REPLACE_EXISTING an existing name is never replaced; write-through
    // returns once the new name is on the disk.
    if (!::MoveFileExW(from->c_str(), to->c_str(), MOVEFILE_WRITE_THROUGH))
        return FailLast(error);
    m_path = path;
    return true;
}

bool MakePrivateFolders(const std::string& path, std::string* error) {
    if (!IsAbsolutePath(path)) {
        if (error)
            *error = "\"" + path + "\" is not an absolute path";
        return false;
    }
    PrivateSecurity security;
    // The parts after the root: "C:\" or "\\server\share\" is never made.
    std::size_t pos = 3;
    if (path[1] != ':') {
        pos = path.find_first_of("\\/", 2);  // after the server
        pos = pos == std::string::npos ? pos : path.find_first_of("\\/", pos + 1);  // the share
    }
    while (pos != std::string::npos && pos < path.size()) {
        pos = path.find_first_of("\\/", pos + 1);
        const std::string partial = path.substr(0, pos);
        auto wide = Wide(partial);
        if (!wide) {
            if (error)
                *error = partial + ": " + WinErrorText(win_error::kNoUnicodeTranslation);
            return false;
        }
        if (!::CreateDirectoryW(wide->c_str(), security.get()) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS) {
            if (error)
                *error = partial + ": " + WinErrorText(::GetLastError());
            return false;
        }
    }
    if (!IsFolder(path)) {
        if (error)
            *error = path + ": not a folder";
        return false;
    }
    return true;
}

bool SyncFolder(const std::string& path) {
    auto wide = Wide(path);
    if (!wide)
        return false;
    HANDLE h =
        OpenHandle(*wide, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = ::FlushFileBuffers(h) != 0;
    const DWORD code = ok ? ERROR_SUCCESS : ::GetLastError();
    ::CloseHandle(h);
    // File systems that cannot flush a folder keep their names durable themselves (NTFS logs
    // every change of a name before it answers); the renames were written through.
    return ok || code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED;
}

bool RemoveFile(const std::string& path, FileError* error) {
    auto wide = Wide(path);
    if (!wide)
        return FailBadName(error);
    // A file that others still have open keeps its name after DeleteFileW until the last of
    // them closes it, and refuses to be opened meanwhile. Moved aside first, its name is gone
    // at once for everyone; the content goes when the last handle does.
    static std::atomic<unsigned> counter{0};
    const std::wstring aside = *wide + L".removed-" + std::to_wstring(::GetCurrentProcessId()) +
                               L"-" + std::to_wstring(counter++);
    if (::MoveFileExW(wide->c_str(), aside.c_str(), 0)) {
        ::DeleteFileW(aside.c_str());
        return true;
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
        return FailWith(error, code);
    if (::DeleteFileW(wide->c_str()))
        return true;
    return FailLast(error);
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    auto wide = Wide(path + "\\*");
    if (!wide)
        return names;
    WIN32_FIND_DATAW entry{};
    HANDLE find = ::FindFirstFileW(wide->c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = Narrow(entry.cFileName, std::wcslen(entry.cFileName));
        if (name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return names;
}

std::optional<std::string> RealPath(const std::string& path, FileError* error) {
    // A volume is named by its letter; it has no other name to resolve to.
    if (const char letter = DriveLetterOfTarget(path); letter != 0 && path.size() != 3)
        return VolumeDevicePath(letter);
    auto wide = Wide(path);
    if (!wide) {
        FailBadName(error);
        return std::nullopt;
    }
    HANDLE h = OpenHandle(*wide, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) {
        FailLast(error);
        return std::nullopt;
    }
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = ::GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    const DWORD code = ::GetLastError();
    ::CloseHandle(h);
    if (n == 0 || n >= buffer.size()) {
        FailWith(error, code);
        return std::nullopt;
    }
    return StripExtendedPrefix(Narrow(buffer.data(), n));
}

bool PathExists(const std::string& path, FileError* error) {
    auto wide = Wide(path);
    if (!wide)
        return FailBadName(error);
    if (::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    return FailLast(error);
}

bool IsFolder(const std::string& path) {
    auto wide = Wide(path);
    if (!wide)
        return false;
    const DWORD attributes = ::GetFileAttributesW(wide->c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsAbsolutePath(const std::string& path) {
    return IsAbsoluteWindowsPath(path);
}

char PathSeparator() {
    return '\\';
}

bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

std::size_t PathRootLength(const std::string& path) {
    if (!IsAbsolutePath(path))
        return 0;
    if (path[1] == ':')
        return 3;
    // "\\server\share\" or "\\?\C:\": the two parts after the leading separators.
    std::size_t pos = 2;
    for (int part = 0; part < 2 && pos != std::string::npos; ++part) {
        pos = path.find_first_of("\\/", pos);
        if (pos != std::string::npos)
            ++pos;
    }
    return pos == std::string::npos ? path.size() : pos;
}

bool IsPrivateFolder(const std::string& path, std::string* error) {
    if (IsFolder(path))
        return true;
    if (error)
        *error = path + ": not a folder";
    return false;
}

std::string UserRuntimeFolder(const std::string& name) {
    // The user's own temporary folder: private to the user, emptied by the system's clean-up.
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, buffer);
    // Without it, a relative name that folder makers refuse: never a folder others share.
    if (n == 0 || n > MAX_PATH)
        return name;
    std::string dir = Narrow(buffer, n);
    if (!IsPathSeparator(dir.back()))
        dir += '\\';
    return dir + name;
}

std::uint32_t CurrentProcessId() {
    return ::GetCurrentProcessId();
}

}  // namespace kov
