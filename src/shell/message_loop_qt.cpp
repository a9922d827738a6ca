// The message loop on Qt's loop: messages are Qt events. The loop watches every event of
// the application (an event filter on it) to offer the program's messages to the filters,
// and Qt's announcement that the loop is about to wait to find when the queue runs empty.
#include "shell/message_loop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "winapi/qt_bridge.h"
#include "winapi/window.h"
#include "winapi/window_manager_qt.h"

namespace kov {
namespace {

// Whether an event stands for a message taken from the queue, which arms idle processing
// again: posted window messages, input, timers, socket and queued-call activity and what
// the window system reports. Pointer movement and painting do not count (WM_MOUSEMOVE,
// WM_NCMOUSEMOVE, WM_PAINT, WM_SYSTIMER): they come in streams while nothing happens, and
// would call the idle handlers over and over; nor does Qt's own bookkeeping (child objects,
// polishing), which stands for no message at all.
bool IsActivity(const QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseMove:
        case QEvent::HoverMove:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Paint:
        case QEvent::UpdateRequest:
        case QEvent::UpdateLater:
            return false;
        case QEvent::Timer:
        case QEvent::SockAct:
        case QEvent::SockClose:
        case QEvent::MetaCall:
            return true;
        default:
            return e->type() == WindowMessageEvent::EventType() || e->isInputEvent() ||
                   e->spontaneous();
    }
}

// The message a Qt event stands for, when it is one the filters are offered.
bool ToMessage(QObject* watched, QEvent* e, MSG* msg) {
    if (e->type() == WindowMessageEvent::EventType()) {
        *msg = static_cast<WindowMessageEvent*>(e)->message;
        return true;
    }
    if (!watched->isWidgetType())
        return false;
    const WindowHandle hwnd = HandleFromWidget(static_cast<QWidget*>(watched));
    if (!hwnd)
        return false;
    switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            msg->hwnd = hwnd;
            msg->message = e->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
            msg->wParam = static_cast<WPARAM>(static_cast<QKeyEvent*>(e)->key());
            msg->lParam = 0;
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            const bool press = e->type() == QEvent::MouseButtonPress;
            if (me->button() == Qt::LeftButton)
                msg->message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            else if (me->button() == Qt::RightButton)
                msg->message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            else
                return false;
            const QPoint p = me->position().toPoint();
            msg->hwnd = hwnd;
            msg->wParam = 0;
            msg->lParam = MAKELPARAM_XY(p.x(), p.y());
            return true;
        }
        default:
            return false;
    }
}

// Posted behind everything already queued (low priority), so that it arrives only when no
// other posted message is waiting.
QEvent::Type IdleProbeType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

class CMessageLoop::Platform : public QObject {
public:
    explicit Platform(CMessageLoop* owner) : m_owner(owner) {}
    ~Platform() override {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }

    int Run();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void OnAboutToBlock();
    void OnIdleProbe();
    bool CheckQuit();

    CMessageLoop* m_owner;
    QEventLoop* m_loop = nullptr;
    bool m_idleArmed = true;
    bool m_probePending = false;
    bool m_quitting = false;
    const QEvent* m_lastInput = nullptr;
    int m_lastInputType = 0;
    quint64 m_lastInputStamp = 0;
};

int CMessageLoop::Platform::Run() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || m_loop)
        return -1;
    QEventLoop loop;
    m_loop = &loop;
    m_idleArmed = true;
    m_probePending = false;
    m_quitting = false;
    app->installEventFilter(this);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QMetaObject::Connection idle;
    if (dispatcher)
        idle = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                       &Platform::OnAboutToBlock);
    int code = 0;
    // A quit request made before the loop started ends it at once, as a queued quit
    // message would.
    if (QuitRequested(&code)) {
        ClearQuitRequest();
    } else {
        code = loop.exec();
    }
    disconnect(idle);
    app->removeEventFilter(this);
    m_loop = nullptr;
    return code;
}

bool CMessageLoop::Platform::CheckQuit() {
    int code = 0;
    if (!m_loop || ModalDepth() > 0 || !QuitRequested(&code))
        return false;
    ClearQuitRequest();
    m_quitting = true;
    m_loop->exit(code);
    return true;
}

void CMessageLoop::Platform::OnAboutToBlock() {
    // Qt announces the wait before it looks at the posted events; the probe checks that
    // nothing is waiting any more.
    if (!m_loop || ModalDepth() > 0 || !m_idleArmed || m_probePending)
        return;
    m_probePending = true;
    QCoreApplication::postEvent(this, new QEvent(IdleProbeType()), Qt::LowEventPriority);
}

void CMessageLoop::Platform::OnIdleProbe() {
    m_probePending = false;
    // Once the quit request is taken the loop is over: no idle handler runs after it.
    if (!m_loop || m_quitting || ModalDepth() > 0 || !m_idleArmed)
        return;
    m_idleArmed = false;
    m_owner->OnIdle();
}

bool CMessageLoop::Platform::eventFilter(QObject* watched, QEvent* e) {
    if (!m_loop)
        return false;
    if (e->type() == QuitWakeEventType()) {
        CheckQuit();
        return false;
    }
    if (e->type() == IdleProbeType() && watched == this) {
        OnIdleProbe();
        return true;
    }
    if (IsActivity(e))
        m_idleArmed = true;
    if (ModalDepth() > 0)
        return false;
    MSG msg;
    if (!ToMessage(watched, e, &msg))
        return false;
    if (e->isInputEvent()) {
        // Qt hands an input event that a widget ignored on to its parent; the filters have
        // seen that message already.
        const auto stamp = static_cast<QInputEvent*>(e)->timestamp();
        if (e == m_lastInput && e->type() == m_lastInputType && stamp == m_lastInputStamp)
            return false;
        m_lastInput = e;
        m_lastInputType = e->type();
        m_lastInputStamp = stamp;
    }
    return m_owner->PreTranslateMessage(&msg);
}

CMessageLoop::CMessageLoop() : m_platform(std::make_unique<Platform>(this)) {}

CMessageLoop::~CMessageLoop() = default;

int CMessageLoop::Run() {
    return m_platform->Run();
}

void EndAllMessageLoops(int exitCode) {
    // Qt's exit ends every loop of the thread, the innermost first; the main loop's exec()
    // then answers the code.
    QCoreApplication::exit(exitCode);
}

}  // namespace kov
