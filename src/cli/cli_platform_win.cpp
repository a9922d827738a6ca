// The checker's system on Windows: Ctrl-C and console closes through a console control
// handler, UTF-8 on the console and in the arguments, drives named by their letters.
#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <cstdlib>
#include <ctime>

#include "cli/cli_platform.h"
#include "engine/win_volume_parse.h"
#include "engine/win_wide.h"

namespace kov {

namespace {

volatile std::sig_atomic_t* g_counter = nullptr;
HANDLE g_exited = nullptr;  // set when the process exits: a held close may go on

void ReleaseHold() {
    if (g_exited)
        ::SetEvent(g_exited);
}

// Runs on a thread of its own. Ctrl-C and Ctrl-Break are only counted; a close, a log-off or
// a shutdown ends the process as soon as this returns, so it waits for the checker to exit
// (having put every block back), as long as the system lets it.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (g_counter)
        *g_counter = *g_counter + 1;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        if (g_exited)
            ::WaitForSingleObject(g_exited, INFINITE);
    }
    return TRUE;
}

DWORD Attributes(const std::string& path) {
    const auto wide = Wide(path);
    return wide ? ::GetFileAttributesW(wide->c_str()) : INVALID_FILE_ATTRIBUTES;
}

}  // namespace

void InstallInterruptHandlers(volatile std::sig_atomic_t* counter) {
    g_counter = counter;
    g_exited = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atexit(ReleaseHold);
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void PrepareConsole() {
    ::SetConsoleOutputCP(CP_UTF8);
}

bool IsTerminal(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i)
        args.push_back(Narrow(wide[i]));
    ::LocalFree(wide);
    return args;
}

std::string LocalTimeText(std::uint64_t secondsSinceEpoch) {
    const std::time_t t = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm tm{};
    char text[32] = "?";
    if (::localtime_s(&tm, &t) == 0)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

// Opening for reading and writing is the only true test: a volume's rights are not those of
// a file.
bool CanReadWrite(const std::string& path, std::string* error) {
    const DWORD attributes = Attributes(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    const auto wide = Wide(path);
    if (!wide) {
        *error = OpenFailureText(path, win_error::kNoUnicodeTranslation);
        return false;
    }
    HANDLE h =
        ::CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return true;
    }
    const DWORD code = ::GetLastError();
    if (ClassifyWinError(code) == WinErrorKind::Missing)
        return true;  // said when it is probed
    *error = OpenFailureText(path, code);
    return false;
}

bool IsRegularFile(const std::string& path) {
    if (DriveLetterOfTarget(path) != 0)
        return false;
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool NoRoomBeside(const std::string& path) {
    // The question is asked of a folder: the one that holds the file.
    std::string folder = path;
    const std::size_t slash = folder.find_last_of("\\/");
    if (slash != std::string::npos)
        folder.resize(slash + 1);
    const auto wide = Wide(folder);
    ULARGE_INTEGER available{};
    return wide && ::GetDiskFreeSpaceExW(wide->c_str(), &available, nullptr, nullptr) &&
           available.QuadPart == 0;
}

// There is no disk service to turn to here: a volume the user may not open is refused when it
// is opened, with the system's reason.
bool NeedsDiskAccess(const std::string&) {
    return false;
}

std::optional<std::string> DeviceOfTarget(const std::string& target, std::string* error) {
    if (const char letter = DriveLetterOfTarget(target))
        return VolumeDevicePath(letter);
    const DWORD attributes = Attributes(target);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *error = "cannot find " + target + ": " + WinErrorText(::GetLastError());
        return std::nullopt;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        *error = target + " is neither a drive nor a volume image file";
        return std::nullopt;
    }
    return target;
}

}  // namespace kov
