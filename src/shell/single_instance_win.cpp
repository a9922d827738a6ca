// One instance per session on Windows: the named mutex, held for the process's life (the
// system drops it when the process ends, even when it is killed), and the main window found
// by its class, which takes a later start's requests itself: restored and raised by the later
// start, and WM_COPYDATA sent to it across the processes.
#include "winapi/windows_h.h"

#include <algorithm>

#include "shell/single_instance.h"
#include "winapi/utf16_win.h"

namespace kov {
namespace {

HWND FindMainWindow(int waitMs) {
    const std::wstring className = Widen(kMainWindowClass);
    // The first instance may not have made its window yet: wait for it a little.
    for (int waited = 0;; waited += 50) {
        if (HWND hwnd = ::FindWindowW(className.c_str(), nullptr))
            return hwnd;
        if (waited >= waitMs)
            return nullptr;
        ::Sleep(50);
    }
}

}  // namespace

class SingleInstance::Platform {
public:
    HANDLE mutex = nullptr;
};

bool GetInstancePaths(InstancePaths* paths) {
    // The objects have names, not paths: the mutex and the window class.
    paths->lockFile = kInstanceMutexName;
    paths->socket = kMainWindowClass;
    return true;
}

SingleInstance::SingleInstance() : m_platform(std::make_unique<Platform>()) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Outcome SingleInstance::Check() {
    m_unavailable = false;
    GetInstancePaths(&m_paths);
    if (!m_platform->mutex) {
        m_platform->mutex = ::CreateMutexW(nullptr, FALSE, Widen(kInstanceMutexName).c_str());
        if (!m_platform->mutex) {
            // Without a mutex there is no way to tell; run as the only instance.
            m_unavailable = true;
            return Outcome::OnlyInstance;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            return Outcome::OnlyInstance;
        ::CloseHandle(m_platform->mutex);
        m_platform->mutex = nullptr;
    }
    // Whether or not the first instance has its window (yet, or still), this start ends.
    if (HWND first = FindMainWindow(kInstanceRequestTimeoutMs)) {
        if (::IsIconic(first))
            ::ShowWindow(first, SW_RESTORE);
        else
            ::ShowWindow(first, SW_SHOW);
        ::SetForegroundWindow(first);
    }
    return Outcome::AnotherRuns;
}

bool SingleInstance::Serve() {
    // The main window answers WM_COPYDATA itself; there is nothing else to serve.
    return m_platform->mutex != nullptr;
}

void SingleInstance::StopServing() {}

void SingleInstance::Release() {
    if (m_platform->mutex) {
        ::CloseHandle(m_platform->mutex);
        m_platform->mutex = nullptr;
    }
}

bool RequestSkinReload(const std::string& data, std::int32_t* answer) {
    HWND first = FindMainWindow(0);
    if (!first)
        return false;
    ::COPYDATASTRUCT cds{};
    cds.dwData = kSkinReloadCopyData;
    cds.cbData = static_cast<DWORD>(std::min<std::size_t>(data.size(), 4096));
    cds.lpData = cds.cbData ? const_cast<char*>(data.data()) : nullptr;
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                               SMTO_ABORTIFHUNG, kInstanceRequestTimeoutMs, &result))
        return false;
    if (answer)
        *answer = static_cast<std::int32_t>(result);
    return true;
}

}  // namespace kov
