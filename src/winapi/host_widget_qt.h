// The Qt widget behind a window that has a window object: it turns Qt's events into the
// window's messages. Paint events become WM_ERASEBKGND and WM_PAINT drawn on the window's
// off-screen surface, which is copied to the screen in one step. Every paint erases first
// unless the only request since the last paint was an invalidation without erasing; timer events
// become WM_TIMER; a left press asks WM_NCHITTEST and, on HTCAPTION, starts moving the window; the
// close button of a window manager becomes WM_CLOSE; posted messages arrive as WindowMessageEvent.
#pragma once

#include <QImage>
#include <QWidget>

#include <map>

#include "winapi/paint.h"
#include "winapi/win_types.h"

namespace kov {

class HostWidget : public QWidget {
public:
    HostWidget(QWidget* parent, Qt::WindowFlags flags);
    ~HostWidget() override;

    WindowHandle handle() const { return m_hwnd; }
    void setHandle(WindowHandle hwnd) { m_hwnd = hwnd; }

    // Whether the next paint erases the background first (WM_ERASEBKGND).
    void requestErase(bool erase);
    // Modal dialogs answer Esc with IDCANCEL and Enter with IDOK; other windows (the main
    // window and its pages) get no dialog keyboard handling.
    void setDialogKeys(bool on) { m_dialogKeys = on; }

    // What the default erase paints in place of the widget's background brush, if set.
    void setBackgroundPainter(BackgroundPainter painter) { m_background = std::move(painter); }
    const BackgroundPainter& backgroundPainter() const { return m_background; }

    std::uintptr_t startTimer(std::uintptr_t id, UINT elapseMs);
    bool stopTimer(std::uintptr_t id);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    WindowHandle m_hwnd = 0;
    bool m_skipErase = false;
    bool m_eraseRequested = false;
    QImage m_surface;
    bool m_dialogKeys = false;
    std::map<std::uintptr_t, int> m_timers;  // window timer id -> Qt timer id
    BackgroundPainter m_background;
};

// Delivers a posted message that reached a widget: to the window, if it still is one.
bool DeliverPostedMessage(QEvent* e);

}  // namespace kov
