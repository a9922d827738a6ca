// Capped reads on Windows: the file is opened for reading with every sharing mode, so that a
// reader never stands in another program's way, and only a disk file is read.
#include <windows.h>

#include <string>

#include "base/capped_file.h"

namespace kov {

namespace {

// The path as the wide string of the system's calls; empty for text that is not UTF-8.
std::wstring WidePath(const std::string& path) {
    if (path.empty())
        return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                        static_cast<int>(path.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                          wide.data(), n);
    return wide;
}

}  // namespace

CappedRead ReadCappedFile(const std::string& path, std::size_t maxBytes, std::string* bytes) {
    bytes->clear();
    const std::wstring wide = WidePath(path);
    if (wide.empty())
        return CappedRead::Refused;
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? CappedRead::Missing
                                                                            : CappedRead::Refused;
    }
    LARGE_INTEGER size{};
    bool ok = ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileSizeEx(h, &size) &&
              size.QuadPart >= 0 && static_cast<unsigned long long>(size.QuadPart) <= maxBytes;
    while (ok) {
        char buf[65536];
        DWORD n = 0;
        if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        bytes->append(buf, n);
        ok = bytes->size() <= maxBytes;  // the file may grow while it is read
    }
    ::CloseHandle(h);
    if (!ok)
        bytes->clear();
    return ok ? CappedRead::Read : CappedRead::Refused;
}

}  // namespace kov
