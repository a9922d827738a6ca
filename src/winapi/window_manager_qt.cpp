/*
 * Keeps the table that turns the program's window handles into Qt widgets, window objects and
 * placement info, plus a reverse map from widget to handle, both guarded by one mutex. Posting a
 * message wraps it in a custom QEvent queued to the widget, which is why it works from any thread.
 * Removal collects the objects to detach while holding the lock and calls their DetachFromWindow
 * only after releasing it. The file also holds the quit request, the depth of modal loops and the
 * registry of window class names, none of which the mutex guards.
 */
#include "winapi/window_manager_qt.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <map>

#include "winapi/window.h"

namespace kov {

WindowMessageEvent::WindowMessageEvent(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
    : QEvent(EventType()) {
    message.hwnd = hwnd;
    message.message = msg;
    message.wParam = wParam;
    message.lParam = lParam;
}

QEvent::Type WindowMessageEvent::EventType() {
    // The static local registers the type once; every call of registerEventType hands out a new
    // number, and posters and receivers must agree on a single one.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

WindowManager& WindowManager::Instance() {
    static WindowManager manager;
    return manager;
}

MessagePoster* WindowMessagePoster() {
    return &WindowManager::Instance();
}

WindowHandle WindowManager::Add(QWidget* widget, CWindowBase* object, const WindowInfo& info) {
    // A null widget, or one already in the table, yields handle 0, so a widget never carries two
    // handles.
    if (!widget)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_byWidget.count(widget))
        return 0;
    // The counter only grows, so a removed handle is never handed out again and a stale one fails
    // every lookup.
    const WindowHandle hwnd = m_next++;
    Entry& e = m_windows[hwnd];
    e.widget = widget;
    e.object = object;
    e.info = info;
    // The map keeps no order, so this sequence number is what Children and TopLevels sort on to
    // return windows in creation order.
    e.order = m_order++;
    m_byWidget[widget] = hwnd;
    return hwnd;
}

// Caller holds m_mutex. Objects are only collected here, not called: DetachFromWindow runs
// OnFinalMessage, which may call back into the manager and would block on the non-recursive mutex.
void WindowManager::DetachLocked(WindowHandle hwnd, std::vector<CWindowBase*>* detached) {
    auto it = m_windows.find(hwnd);
    if (it == m_windows.end())
        return;
    if (it->second.object)
        detached->push_back(it->second.object);
    m_byWidget.erase(it->second.widget);
    m_windows.erase(it);
}

void WindowManager::ForgetWidget(const QWidget* widget) {
    std::vector<CWindowBase*> detached;
    WindowHandle hwnd = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_byWidget.find(widget);
        if (it == m_byWidget.end())
            return;
        hwnd = it->second;
        // Only this widget's own entry goes; windows whose parent field names it stay in the
        // table.
        DetachLocked(hwnd, &detached);
    }
    for (CWindowBase* object : detached)
        object->DetachFromWindow(hwnd);
}

std::vector<WindowHandle> WindowManager::RemoveTree(WindowHandle hwnd) {
    std::vector<WindowHandle> removed;
    std::vector<std::pair<WindowHandle, CWindowBase*>> detached;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_windows.count(hwnd))
            return removed;
        removed.push_back(hwnd);
        // Breadth-first walk by index, since push_back may move the elements. Each pass scans the
        // whole table and matches the parent field whether it holds a parent or an owner. Example:
        // A with children B and C, and B with child D, gives A, B, C, D.
        for (std::size_t i = 0; i < removed.size(); ++i) {
            for (const auto& [h, e] : m_windows)
                if (e.info.parent == removed[i])
                    removed.push_back(h);
        }
        for (WindowHandle h : removed) {
            auto it = m_windows.find(h);
            // Every handle in removed was found in m_windows under this same lock, so find cannot
            // miss here.
            if (it->second.object)
                detached.emplace_back(h, it->second.object);
            m_byWidget.erase(it->second.widget);
            m_windows.erase(it);
        }
    }
    for (auto& [h, object] : detached)
        object->DetachFromWindow(h);
    return removed;
}

bool WindowManager::IsWindow(WindowHandle hwnd) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return hwnd != 0 && m_windows.count(hwnd) != 0;
}

bool WindowManager::PostMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The widget cannot go away while we hold the lock: windows leave the table (under this
    // lock) before their widgets are deleted, and Qt drops events still queued for a
    // deleted object.
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_windows.find(hwnd);
    if (hwnd == 0 || it == m_windows.end())
        return false;
    // Qt takes ownership of the event and deletes it after delivery, or drops it with a deleted
    // receiver.
    QCoreApplication::postEvent(it->second.widget,
                                new WindowMessageEvent(hwnd, msg, wParam, lParam));
    return true;
}

QWidget* WindowManager::Widget(WindowHandle hwnd) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : it->second.widget;
}

CWindowBase* WindowManager::Object(WindowHandle hwnd) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : it->second.object;
}

WindowHandle WindowManager::FromWidget(const QWidget* widget) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_byWidget.find(widget);
    return it == m_byWidget.end() ? 0 : it->second;
}

bool WindowManager::Info(WindowHandle hwnd, WindowInfo* info) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_windows.find(hwnd);
    if (it == m_windows.end())
        return false;
    *info = it->second.info;
    return true;
}

namespace {
// Pairs sort on the creation number first; those numbers are unique, so the handle never decides
// the order.
template <class Pred>
std::vector<WindowHandle> Ordered(const auto& windows, Pred pred) {
    std::vector<std::pair<std::uint64_t, WindowHandle>> found;
    for (const auto& [h, e] : windows)
        if (pred(e))
            found.emplace_back(e.order, h);
    std::sort(found.begin(), found.end());
    std::vector<WindowHandle> out;
    for (const auto& f : found)
        out.push_back(f.second);
    return out;
}
}  // namespace

std::vector<WindowHandle> WindowManager::Children(WindowHandle parent) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Requiring the child flag leaves out pop-ups whose owner is stored in the parent field.
    return Ordered(m_windows,
                   [parent](const Entry& e) { return e.info.child && e.info.parent == parent; });
}

std::vector<WindowHandle> WindowManager::TopLevels() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return Ordered(m_windows, [](const Entry& e) { return !e.info.child; });
}

std::size_t WindowManager::WindowCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_windows.size();
}

// ---- quit request and nested loops ----

namespace {

struct QuitState {
    bool pending = false;
    int code = 0;
};
// Plain globals read and written on the UI thread; no lock protects them.
QuitState g_quit;
int g_modalDepth = 0;

QEvent::Type QuitWakeType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostQuitWake() {
    // Low priority puts the wake behind normal-priority events already queued, so those are
    // handled before the loop sees the quit.
    QCoreApplication::postEvent(ThreadMessageTarget(), new QEvent(QuitWakeType()),
                                Qt::LowEventPriority);
}

}  // namespace

QObject* ThreadMessageTarget() {
    // QPointer goes null if the object is deleted, and a new one is made on the next call;
    // parenting to the application deletes it along with the application.
    static QPointer<QObject> target;
    if (!target)
        target = new QObject(QCoreApplication::instance());
    return target;
}

QEvent::Type QuitWakeEventType() {
    return QuitWakeType();
}

void PostQuitMessage(int exitCode) {
    // A second call overwrites the exit code. The wake event is what rouses a loop blocked waiting
    // for events, so it can check QuitRequested.
    g_quit.pending = true;
    g_quit.code = exitCode;
    PostQuitWake();
}

bool QuitRequested(int* exitCode) {
    // exitCode may be null; it is written only while a request is pending.
    if (exitCode && g_quit.pending)
        *exitCode = g_quit.code;
    return g_quit.pending;
}

void ClearQuitRequest() {
    g_quit = QuitState{};
}

int ModalDepth() {
    return g_modalDepth;
}

ModalLoopScope::ModalLoopScope() {
    ++g_modalDepth;
}

ModalLoopScope::~ModalLoopScope() {
    // A quit request that arrived inside the nested loop is handed on to the loop below.
    if (--g_modalDepth == 0 && g_quit.pending)
        PostQuitWake();
}

// ---- window classes ----

namespace {
std::map<std::string, std::string>& Classes() {
    static std::map<std::string, std::string> classes;
    return classes;
}
}  // namespace

bool RegisterWindowClass(const std::string& className, const std::string& baseClass) {
    if (className.empty())
        return false;
    // emplace never overwrites: registering a name again answers false and keeps the first base
    // class; an empty name is refused.
    return Classes().emplace(className, baseClass).second;
}

bool IsWindowClassRegistered(const std::string& className) {
    return Classes().count(className) != 0;
}

}  // namespace kov
