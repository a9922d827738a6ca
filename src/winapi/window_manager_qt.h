// The Qt window layer's handle table behind every window of the program. A handle is an opaque
// number that is never reused while the process runs, so a stale handle can always be recognised:
// IsWindow answers false and a message posted to it is dropped. Posting works from any
// thread (the worker of a check posts its progress); everything else happens on the
// thread that runs the windows.
#pragma once

#include <QEvent>

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "winapi/message_poster.h"
#include "winapi/win_types.h"
#include "winapi/window_state.h"

class QObject;
class QWidget;

namespace kov {

class CWindowBase;

// A message posted to a window, travelling as a Qt event to the window's widget.
class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static QEvent::Type EventType();
    MSG message;
};

class WindowManager final : public MessagePoster {
public:
    static WindowManager& Instance();

    // UI thread. Adds a window whose widget stays alive until Remove or ForgetWidget.
    WindowHandle Add(QWidget* widget, CWindowBase* object, const WindowInfo& info);
    // UI thread. Takes a widget out of the table when it is deleted behind our back.
    void ForgetWidget(const QWidget* widget);

    bool IsWindow(WindowHandle hwnd) const override;
    bool PostMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    // UI thread lookups; null or 0 for a handle that is not a window.
    QWidget* Widget(WindowHandle hwnd) const;
    CWindowBase* Object(WindowHandle hwnd) const;
    WindowHandle FromWidget(const QWidget* widget) const;
    bool Info(WindowHandle hwnd, WindowInfo* info) const;
    std::vector<WindowHandle> Children(WindowHandle parent) const;  // in creation order
    std::vector<WindowHandle> TopLevels() const;                    // in creation order

    // UI thread. Takes the window and every window below or owned by it out of the table
    // and detaches their objects; the widgets are left to the caller.
    std::vector<WindowHandle> RemoveTree(WindowHandle hwnd);

    std::size_t WindowCount() const;

private:
    struct Entry {
        QWidget* widget = nullptr;
        CWindowBase* object = nullptr;
        WindowInfo info;
        std::uint64_t order = 0;
    };
    void DetachLocked(WindowHandle hwnd, std::vector<CWindowBase*>* detached);

    mutable std::mutex m_mutex;
    std::unordered_map<WindowHandle, Entry> m_windows;
    std::unordered_map<const QWidget*, WindowHandle> m_byWidget;
    WindowHandle m_next = 0x10010;
    std::uint64_t m_order = 0;
};

// The object that receives the wake-up events of quit requests.
QObject* ThreadMessageTarget();
QEvent::Type QuitWakeEventType();

}  // namespace kov
