/*
 * Starts moving a top-level window from a mouse press. It first asks the platform window for a
 * system move, and only when that is refused does it fall back to ManualMove, an application-wide
 * event filter that moves the window by the pointer's offset from the press point. g_move holds
 * the one manual move in progress; finish() uninstalls and clears it, and IsManualMoveActive
 * reports whether it is set.
 */
#include "winapi/drag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "winapi/qt_bridge.h"
#include "winapi/window.h"

namespace kov {
namespace {

class ManualMove : public QObject {
public:
    ManualMove(QWidget* window, const QPoint& globalPos)
        : m_window(window), m_start(globalPos), m_origin(window->pos()) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        (void)watched;
        if (e->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(e);
            // A release that was missed, or a window that was destroyed (the QPointer turned
            // null), ends the move here.
            if (!(me->buttons() & Qt::LeftButton) || !m_window) {
                finish();
                return false;
            }
            // Window at (100, 50) pressed at (300, 200): a pointer at (310, 195) moves it to (110,
            // 45).
            m_window->move(m_origin + (me->globalPosition().toPoint() - m_start));
            // Swallowing the move keeps widgets under the pointer from reacting during the drag.
            return true;
        }
        if (e->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            finish();
        return false;
    }

private:
    void finish();

    QPointer<QWidget> m_window;
    QPoint m_start;
    QPoint m_origin;
};

// A QPointer, so it reads null once the filter object is deleted.
QPointer<ManualMove> g_move;

void ManualMove::finish() {
    qApp->removeEventFilter(this);
    // deleteLater, because finish runs inside this object's own eventFilter.
    deleteLater();
    g_move = nullptr;
}

}  // namespace

bool BeginWindowMove(WindowHandle hwnd, const Point& globalPos) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget)
        return false;
    QWidget* top = widget->window();
    if (!top->isVisible())
        return false;
    if (QWindow* handle = top->windowHandle(); handle && handle->startSystemMove())
        return true;
    // A manual move still installed is removed and replaced, so only one filter moves windows.
    if (g_move) {
        qApp->removeEventFilter(g_move);
        delete g_move;
    }
    g_move = new ManualMove(top, ToQt(globalPos));
    qApp->installEventFilter(g_move);
    return true;
}

bool IsManualMoveActive() {
    return !g_move.isNull();
}

}  // namespace kov
