#include <windows.h>

#include "config/file_system.h"

namespace kov {
namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

}  // namespace

// The user's temporary folder lies in the user's own profile, which only the user (and the
// administrators) may write to.
bool OthersCannotReplaceNamesIn(const std::string& folder) {
    const DWORD attributes = ::GetFileAttributesW(Wide(folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

TempFileResult WriteNewPrivateFile(const std::string& path,
                                   const std::vector<unsigned char>& bytes) {
    // CREATE_NEW never opens what is there already, a link included; no other process may
    // open it while it is written.
    HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_EXISTS ? TempFileResult::NameTaken
                                                     : TempFileResult::Failed;
    bool written = true;
    std::size_t done = 0;
    while (written && done < bytes.size()) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        written = ::WriteFile(file, bytes.data() + done, chunk, &n, nullptr) && n > 0;
        done += n;
    }
    const bool closed = ::CloseHandle(file) != 0;
    if (written && closed)
        return TempFileResult::Written;
    ::DeleteFileW(Wide(path).c_str());
    return TempFileResult::Failed;
}

void RemoveTempFile(const std::string& path) {
    ::DeleteFileW(Wide(path).c_str());
}

std::filesystem::path ToFsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string FromFsPath(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

}  // namespace kov
