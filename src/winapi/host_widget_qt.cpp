/*
 * Implements HostWidget, which turns Qt events into window messages sent with SendMessage to the
 * handle given by setHandle; the paint, mouse and close handlers do nothing until that handle is
 * set. Painting goes through an off-screen ARGB image kept at the widget's device-pixel size. That
 * image is recreated, and then always erased, when the size or pixel ratio changes. Between
 * paints, requestErase records whether WM_ERASEBKGND is skipped. Window timer ids map to Qt timers
 * in m_timers, and posted messages reach the window from event() through DeliverPostedMessage.
 */
#include "winapi/host_widget_qt.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>

#include "winapi/paint_qt.h"
#include "winapi/window.h"
#include "winapi/window_manager_qt.h"

namespace kov {

// Returns true for every WindowMessageEvent, even a dropped one, so event() never passes it on to
// QWidget.
bool DeliverPostedMessage(QEvent* e) {
    if (e->type() != WindowMessageEvent::EventType())
        return false;
    const MSG& m = static_cast<WindowMessageEvent*>(e)->message;
    // A message that was queued before its window went away is dropped here.
    if (IsWindow(m.hwnd))
        SendMessage(m.hwnd, m.message, m.wParam, m.lParam);
    return true;
}

HostWidget::HostWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

HostWidget::~HostWidget() {
    for (const auto& [id, qtId] : m_timers)
        killTimer(qtId);
    WindowManager::Instance().ForgetWidget(this);
}

std::uintptr_t HostWidget::startTimer(std::uintptr_t id, UINT elapseMs) {
    // Starting an id that already runs replaces its Qt timer, so each window timer id maps to at
    // most one Qt timer.
    stopTimer(id);
    const int qtId = QObject::startTimer(static_cast<int>(elapseMs), Qt::PreciseTimer);
    // Qt answers 0 when it cannot start a timer; the id is not recorded then.
    if (qtId == 0)
        return 0;
    m_timers[id] = qtId;
    return id;
}

bool HostWidget::stopTimer(std::uintptr_t id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return false;
    killTimer(it->second);
    m_timers.erase(it);
    return true;
}

bool HostWidget::event(QEvent* e) {
    if (DeliverPostedMessage(e))
        return true;
    return QWidget::event(e);
}

// Example traces: false then true erases; true then false still erases, since m_eraseRequested is
// already set; false alone skips the erase.
void HostWidget::requestErase(bool erase) {
    // An invalidation with erasing wins over one without until the paint happens.
    if (erase)
        m_skipErase = false;
    else if (!m_eraseRequested)
        m_skipErase = true;
    m_eraseRequested = m_eraseRequested || erase;
}

void HostWidget::paintEvent(QPaintEvent* e) {
    if (!m_hwnd)
        return;
    const qreal dpr = devicePixelRatioF();
    // A 200×100 widget at ratio 1.5 needs a 300×150 image.
    const QSize pixels = size() * dpr;
    bool erase = !m_skipErase;
    if (m_surface.size() != pixels || m_surface.devicePixelRatio() != dpr) {
        m_surface = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_surface.setDevicePixelRatio(dpr);
        m_surface.fill(Qt::transparent);
        // A fresh transparent surface holds no earlier drawing, so it is always erased whatever
        // was requested.
        erase = true;
    }
    m_skipErase = false;
    // Both flags reset before the messages are sent, so an invalidation made while painting counts
    // toward the next paint.
    m_eraseRequested = false;
    // The erase has to come before WM_PAINT, both on the same device context clipped to the
    // event's rectangle.
    PaintScope scope(m_hwnd, &m_surface, e->rect());
    if (erase)
        SendMessage(m_hwnd, WM_ERASEBKGND, scope.dc(), 0);
    SendMessage(m_hwnd, WM_PAINT, scope.dc(), 0);
    QPainter screen(this);
    // The finished surface is copied to the screen in one draw, at the widget's origin.
    screen.drawImage(QPoint(0, 0), scope.finish());
}

void HostWidget::timerEvent(QTimerEvent* e) {
    // Finds the window timer id by its Qt id; any other timer goes on to QWidget.
    for (const auto& [id, qtId] : m_timers) {
        if (qtId == e->timerId()) {
            SendMessage(m_hwnd, WM_TIMER, id, 0);
            return;
        }
    }
    QWidget::timerEvent(e);
}

void HostWidget::mousePressEvent(QMouseEvent* e) {
    if (!m_hwnd)
        return;
    const QPoint global = e->globalPosition().toPoint();
    if (e->button() == Qt::LeftButton) {
        // The hit test gets screen coordinates; a caption hit sends WM_NCLBUTTONDOWN and no
        // WM_LBUTTONDOWN.
        const LRESULT hit =
            SendMessage(m_hwnd, WM_NCHITTEST, 0, MAKELPARAM_XY(global.x(), global.y()));
        if (hit == HTCAPTION) {
            SendMessage(m_hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION),
                        MAKELPARAM_XY(global.x(), global.y()));
            return;
        }
    }
    const QPoint local = e->position().toPoint();
    // Buttons other than left and right send nothing.
    const UINT msg = e->button() == Qt::LeftButton    ? WM_LBUTTONDOWN
                     : e->button() == Qt::RightButton ? WM_RBUTTONDOWN
                                                      : WM_NULL;
    if (msg != WM_NULL)
        SendMessage(m_hwnd, msg, 0, MAKELPARAM_XY(local.x(), local.y()));
}

void HostWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_hwnd)
        return;
    const QPoint local = e->position().toPoint();
    const UINT msg = e->button() == Qt::LeftButton    ? WM_LBUTTONUP
                     : e->button() == Qt::RightButton ? WM_RBUTTONUP
                                                      : WM_NULL;
    if (msg != WM_NULL)
        SendMessage(m_hwnd, msg, 0, MAKELPARAM_XY(local.x(), local.y()));
}

void HostWidget::closeEvent(QCloseEvent* e) {
    // The window decides itself what closing means (a dialog turns it into IDCANCEL).
    e->ignore();
    if (m_hwnd)
        SendMessage(m_hwnd, WM_CLOSE, 0, 0);
}

void HostWidget::keyPressEvent(QKeyEvent* e) {
    // Esc and Enter act only without modifiers and only when dialog keys are on.
    if (m_dialogKeys && m_hwnd && e->modifiers() == Qt::NoModifier) {
        if (e->key() == Qt::Key_Escape) {
            SendMessage(m_hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            SendMessage(m_hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void HostWidget::showEvent(QShowEvent* e) {
    // Showing and resizing both force the next paint to erase.
    requestErase(true);
    QWidget::showEvent(e);
}

void HostWidget::resizeEvent(QResizeEvent* e) {
    requestErase(true);
    QWidget::resizeEvent(e);
}

bool HostWidget::focusNextPrevChild(bool next) {
    // Tab moves between controls only inside modal dialogs, as with the dialog manager.
    return m_dialogKeys ? QWidget::focusNextPrevChild(next) : false;
}

}  // namespace kov
