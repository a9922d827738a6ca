#include "winapi/windows_h.h"

#include "config/file_system.h"
#include "winapi/utf16_win.h"

namespace kov {

// The user's temporary folder lies in the user's own profile, which only the user (and the
// administrators) may write to.
bool OthersCannotReplaceNamesIn(const std::string& folder) {
    const DWORD attributes = ::GetFileAttributesW(Widen(folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

TempFileResult WriteNewPrivateFile(const std::string& path,
                                   const std::vector<unsigned char>& bytes) {
    // CREATE_NEW never opens what is there already, a link included; no other process may
    // open it while it is written.
    HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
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
    ::DeleteFileW(Widen(path).c_str());
    return TempFileResult::Failed;
}

void RemoveTempFile(const std::string& path) {
    ::DeleteFileW(Widen(path).c_str());
}

}  // namespace kov
