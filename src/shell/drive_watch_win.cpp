// The drive watch on Windows: the system broadcasts WM_DEVICECHANGE to every top-level
// window when a volume arrives or goes. A hidden window of its own takes the broadcasts; after
// a quiet time (a stick announces several volumes in a burst) the drive list is read again
// and the volumes that came and went since the last reading are one batch.
#include "winapi/windows_h.h"

#include <dbt.h>

#include <set>

#include "drives/udisk_info_list.h"
#include "shell/drive_watch.h"

namespace kov {
namespace {

// The window class of the hidden window that receives the device broadcasts.
constexpr wchar_t kClass[] = L"KovDriveWatch";
// The id of the single timer that holds the quiet time.
constexpr UINT_PTR kQuietTimer = 1;

// The root of every drive in the list. A set makes the later comparison by value and merges any
// duplicates.
std::set<std::string> CurrentRoots(UDiskInfoList& list) {
    std::set<std::string> roots;
    for (int i = 0; i < list.GetCount(); ++i)
        if (const UDiskInfo* drive = list.GetAt(i))
            roots.insert(drive->root);
    return roots;
}

}  // namespace

class DriveWatch::Platform {
public:
    // The quiet time is options.quiet counted as milliseconds and narrowed to UINT for SetTimer.
    Platform(Handler handler, DriveMonitor::Options options)
        : m_handler(std::move(handler)), m_quietMs(static_cast<UINT>(options.quiet.count())) {}
    ~Platform() { Stop(); }

    // A repeated Start registers the class again, which fails because the class already exists.
    // That result is not checked, and the window is made from the existing class.
    bool Start(std::string* error) {
        Stop();
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kClass;
        ::RegisterClassExW(&wc);
        // A top-level window (never shown): message-only windows get no broadcast.
        m_window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                     nullptr, wc.hInstance, this);
        if (!m_window) {
            if (error)
                *error = "no window for the device broadcasts";
            return false;
        }
        // The starting roots come from the list as it stands, without a rescan, so only later
        // changes are reported.
        m_roots = CurrentRoots(UDiskInfoList::Instance());
        return true;
    }

    // Destroying the window also ends its timer. m_roots keeps the last reading.
    void Stop() {
        if (m_window) {
            ::DestroyWindow(m_window);
            m_window = nullptr;
        }
    }

    bool IsRunning() const { return m_window != nullptr; }
    // The source is always "broadcast" on this platform.
    const std::string& Source() const { return m_source; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        // WM_NCCREATE comes before the other creation messages. It stores the Platform pointer
        // passed to CreateWindowExW, and messages before it find no self and go to DefWindowProcW.
        if (msg == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Platform*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && msg == WM_DEVICECHANGE &&
            (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE)) {
            const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
            // SetTimer with the same id restarts the timer, so each volume broadcast in a burst
            // pushes the comparison to quiet milliseconds after the last one.
            if (header && header->dbch_devicetype == DBT_DEVTYP_VOLUME)
                ::SetTimer(hwnd, kQuietTimer, self->m_quietMs, nullptr);
            // TRUE is returned for every arrival and removal, including those that are not
            // volumes.
            return TRUE;
        }
        if (self && msg == WM_TIMER && wParam == kQuietTimer) {
            ::KillTimer(hwnd, kQuietTimer);
            self->Compare();
            return 0;
        }
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    }

    // Rescans the list and compares the new roots with the last reading, removals first. For
    // example, a last reading of {A, B} and a new one of {B, C} give Removal A and then Arrival C.
    void Compare() {
        UDiskInfoList& list = UDiskInfoList::Instance();
        list.Rescan();
        const std::set<std::string> now = CurrentRoots(list);
        std::vector<DriveEvent> batch;
        for (const std::string& root : m_roots)
            if (!now.count(root))
                batch.push_back(Event(DriveEvent::Kind::Removal, root));
        for (const std::string& root : now)
            if (!m_roots.count(root))
                batch.push_back(Event(DriveEvent::Kind::Arrival, root));
        // The new reading replaces the old one even when the batch is empty or there is no
        // handler.
        m_roots = now;
        if (!batch.empty() && m_handler)
            m_handler(batch);
    }

    // device is set to the root as well, and the letter is the root's first character, or 0 for an
    // empty root.
    static DriveEvent Event(DriveEvent::Kind kind, const std::string& root) {
        DriveEvent event;
        event.kind = kind;
        event.root = root;
        event.device = root;
        event.letter = root.empty() ? 0 : root[0];
        return event;
    }

    Handler m_handler;
    UINT m_quietMs;
    HWND m_window = nullptr;
    std::set<std::string> m_roots;
    std::string m_source = "broadcast";
};

DriveWatch::DriveWatch(Handler handler, DriveMonitor::Options options)
    : m_platform(std::make_unique<Platform>(std::move(handler), std::move(options))) {}

DriveWatch::~DriveWatch() = default;

bool DriveWatch::Start(std::string* error) {
    return m_platform->Start(error);
}

void DriveWatch::Stop() {
    m_platform->Stop();
}

bool DriveWatch::IsRunning() const {
    return m_platform->IsRunning();
}

const std::string& DriveWatch::Source() const {
    return m_platform->Source();
}

}  // namespace kov
