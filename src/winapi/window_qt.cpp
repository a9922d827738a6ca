/*
 * Implements the program's window calls over Qt widgets. Every call resolves a handle through the
 * WindowManager table, and off the UI thread that lookup yields nothing, so the call fails or
 * answers 0. SendMessage runs a message at once through the object's table, then its
 * DefWindowProc; windows without an object go straight to the layer's DefWindowProc. DestroyWindow
 * sends WM_DESTROY down the tree while every window still exists, then takes the tree out of the
 * table and deletes the widget later. Painting flags, background painters and timers go to
 * HostWidget, and text goes to labels, buttons or the title.
 */
#include "winapi/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QThread>
#include <QWidget>

#include "winapi/dialog.h"
#include "winapi/drag.h"
#include "winapi/host_widget_qt.h"
#include "winapi/paint.h"
#include "winapi/popup_menu.h"
#include "winapi/qt_bridge.h"
#include "winapi/window_manager_qt.h"

namespace kov {
namespace {

WindowManager& Wm() {
    return WindowManager::Instance();
}

bool OnUiThread() {
    // False without an application object as well, so static teardown after the application is
    // gone touches no widget.
    return QCoreApplication::instance() &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

}  // namespace

// ---- CWindowBase ----

CWindowBase::~CWindowBase() {
    // Destroys only if the table still ties the handle to this object; after the window is gone
    // Object returns null and nothing is done.
    if (m_hWnd && OnUiThread() && Wm().Object(m_hWnd) == this)
        DestroyWindow(m_hWnd);
}

WindowHandle CWindowBase::Attach(HostWidget* widget, const WindowInfo& info) {
    const WindowHandle hwnd = Wm().Add(widget, this, info);
    widget->setHandle(hwnd);
    m_hWnd = hwnd;
    return hwnd;
}

WindowHandle CWindowBase::Create(WindowHandle parent, const Rect& rect, int id, bool visible) {
    QWidget* parentWidget = WidgetFromHandle(parent);
    // Refuses a parent that cannot be resolved here and an object that already has a window,
    // keeping one window per object.
    if (!parentWidget || m_hWnd)
        return 0;
    auto* widget = new HostWidget(parentWidget, Qt::Widget);
    widget->setGeometry(ToQt(rect));
    WindowInfo info;
    info.className = "KovWindow";
    info.id = id;
    info.parent = parent;
    info.child = true;
    const WindowHandle hwnd = Attach(widget, info);
    // Hidden during WM_CREATE so the handler sets up before anything shows; the later ShowWindow
    // then sees a change and sends WM_SHOWWINDOW.
    widget->hide();
    // DestroyWindow still sends WM_DESTROY to the refused window before it goes.
    if (SendMessage(hwnd, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    // The WM_CREATE handler may have destroyed the window itself without answering -1.
    if (!IsWindow(hwnd))
        return 0;
    if (visible)
        ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

// ---- messages ----

bool IsWindow(WindowHandle hwnd) {
    return Wm().IsWindow(hwnd);
}

bool PostMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Wm().PostMessage(hwnd, msg, wParam, lParam);
}

LRESULT SendMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Other threads get 0 and must use PostMessage instead.
    if (!OnUiThread() || !IsWindow(hwnd))
        return 0;
    if (CWindowBase* object = Wm().Object(hwnd)) {
        LRESULT result = 0;
        if (object->ProcessWindowMessage(hwnd, msg, wParam, lParam, result))
            return result;
        // The handler may have destroyed the window and with it the object's tie.
        if (Wm().Object(hwnd) != object)
            return 0;
        return object->DefWindowProc(msg, wParam, lParam);
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT DefWindowProc(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget)
        return 0;
    // Only these messages have default behaviour; every other one answers 0.
    switch (msg) {
        case WM_NCHITTEST:
            // Every point counts as client area, so no move starts by default unless a table
            // answers HTCAPTION.
            return HTCLIENT;
        case WM_NCLBUTTONDOWN:
            if (static_cast<LRESULT>(wParam) == HTCAPTION)
                BeginWindowMove(hwnd, Point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
            return 0;
        case WM_ERASEBKGND: {
            // wParam carries the device context of the paint in progress.
            Canvas* canvas = CanvasFromDc(static_cast<DcHandle>(wParam));
            auto* host = dynamic_cast<HostWidget*>(widget);
            // A background painter set with SetBackgroundPainter wins over the palette brush;
            // without a canvas painter the answer is 0, meaning not erased.
            if (canvas && host && host->backgroundPainter()) {
                host->backgroundPainter()(*canvas);
                return 1;
            }
            // The widget's own background brush, which a plain colour cannot always carry.
            QPainter* painter = PainterOf(canvas);
            if (!painter)
                return 0;
            painter->fillRect(QRect(QPoint(0, 0), widget->size()),
                              widget->palette().brush(widget->backgroundRole()));
            return 1;
        }
        case WM_CANCELMODE:
            CancelActivePopupMenu();
            // Only a grab held by this widget is released, so a grab elsewhere survives.
            if (QWidget::mouseGrabber() == widget)
                widget->releaseMouse();
            return 0;
        case WM_SETREDRAW:
            widget->setUpdatesEnabled(wParam != 0);
            return 0;
        case WM_CLOSE: {
            WindowInfo info;
            // A dialog's close becomes a click on IDCANCEL, so it ends through its own cancel
            // handling; any other window is destroyed.
            if (Wm().Info(hwnd, &info) && info.dialog)
                SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            else
                DestroyWindow(hwnd);
            return 0;
        }
        default:
            return 0;
    }
}

// ---- lifetime, visibility, placement ----

bool DestroyWindow(WindowHandle hwnd) {
    if (!OnUiThread() || !IsWindow(hwnd))
        return false;
    // The window hears of it first, then the windows below it, while all still exist.
    std::vector<WindowHandle> order{hwnd};
    // Walks child windows only, breadth-first: with A over B and C, and B over D, WM_DESTROY goes
    // to A, B, C, D.
    for (std::size_t i = 0; i < order.size(); ++i)
        for (WindowHandle child : Wm().Children(order[i]))
            order.push_back(child);
    for (WindowHandle h : order)
        if (IsWindow(h))
            SendMessage(h, WM_DESTROY, 0, 0);
    QWidget* widget = Wm().Widget(hwnd);
    if (!widget)
        return true;  // a WM_DESTROY handler destroyed it already
    // Hidden at once so it vanishes now, while deletion waits.
    widget->hide();
    Wm().RemoveTree(hwnd);
    // Deleted later: the window may be destroyed from inside one of its own handlers.
    widget->deleteLater();
    return true;
}

bool ShowWindow(WindowHandle hwnd, int showCmd) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget)
        return false;
    // isHidden reflects the widget's own state, not its ancestors', so a shown child of a hidden
    // parent counts as visible here.
    const bool wasVisible = !widget->isHidden();
    // Every command other than SW_HIDE shows the window.
    const bool show = showCmd != SW_HIDE;
    if (show != wasVisible) {
        SendMessage(hwnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
        // A WM_SHOWWINDOW handler may destroy the window, so the widget is looked up again.
        widget = WidgetFromHandle(hwnd);
        if (!widget)
            return wasVisible;
    }
    // Minimize, maximize and activation apply only to top-level widgets; a child just shows.
    const bool top = widget->isWindow();
    switch (showCmd) {
        case SW_HIDE:
            widget->hide();
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            if (top)
                widget->showMinimized();
            else
                widget->show();
            break;
        case SW_SHOWMAXIMIZED:
            if (top)
                widget->showMaximized();
            else
                widget->show();
            break;
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA:
            // The attribute is set only for this show and cleared after it, so later shows
            // activate again.
            widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
            widget->show();
            widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
        case SW_SHOWDEFAULT:
            if (top && (widget->isMinimized() || widget->isMaximized()))
                widget->showNormal();
            else
                widget->show();
            if (top)
                widget->activateWindow();
            break;
        default:
            widget->show();
            if (top)
                widget->activateWindow();
            break;
    }
    return wasVisible;
}

bool IsWindowVisible(WindowHandle hwnd) {
    QWidget* widget = WidgetFromHandle(hwnd);
    return widget && widget->isVisible();
}

bool IsIconic(WindowHandle hwnd) {
    QWidget* widget = WidgetFromHandle(hwnd);
    return widget && widget->isWindow() && widget->isMinimized();
}

bool EnableWindow(WindowHandle hwnd, bool enable) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget)
        return false;
    // Answers whether the window was disabled before, whatever enable asks for now.
    const bool wasDisabled = !widget->isEnabled();
    widget->setEnabled(enable);
    return wasDisabled;
}

bool IsWindowEnabled(WindowHandle hwnd) {
    QWidget* widget = WidgetFromHandle(hwnd);
    return widget && widget->isEnabled();
}

bool MoveWindow(WindowHandle hwnd, int x, int y, int width, int height, bool repaint) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget)
        return false;
    widget->setGeometry(x, y, width, height);
    if (repaint)
        widget->update();
    return true;
}

Rect GetWindowRect(WindowHandle hwnd) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget)
        return {};
    if (widget->isWindow())
        return FromQt(widget->frameGeometry());
    // For a child, the client origin is mapped to the screen and no frame is added.
    return FromQt(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
}

Rect GetClientRect(WindowHandle hwnd) {
    QWidget* widget = WidgetFromHandle(hwnd);
    return widget ? Rect(Point(0, 0), FromQt(widget->size())) : Rect();
}

WindowHandle GetParent(WindowHandle hwnd) {
    WindowInfo info;
    return Wm().Info(hwnd, &info) ? info.parent : 0;
}

WindowHandle GetDlgItem(WindowHandle dialog, int id) {
    for (WindowHandle child : Wm().Children(dialog)) {
        WindowInfo info;
        if (Wm().Info(child, &info) && info.id == id)
            return child;
    }
    return 0;
}

int GetDlgCtrlID(WindowHandle hwnd) {
    WindowInfo info;
    // A top-level window answers 0 even if an id was stored.
    return Wm().Info(hwnd, &info) && info.child ? info.id : 0;
}

bool SetWindowText(WindowHandle hwnd, const std::string& utf8) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget)
        return false;
    const QString text = ToQt(utf8);
    // Labels and buttons keep their text in the control; any other widget uses its title.
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else
        widget->setWindowTitle(text);
    return true;
}

std::string GetWindowText(WindowHandle hwnd) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget)
        return {};
    if (auto* label = qobject_cast<QLabel*>(widget))
        return FromQt(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return FromQt(button->text());
    return FromQt(widget->windowTitle());
}

std::string GetClassName(WindowHandle hwnd) {
    WindowInfo info;
    return Wm().Info(hwnd, &info) ? info.className : std::string();
}

bool SetPictureImage(WindowHandle hwnd, const Bitmap& image) {
    auto* label = qobject_cast<QLabel*>(WidgetFromHandle(hwnd));
    if (!label)
        return false;
    // A copy of its own: the pixmap outlives the caller's bitmap.
    label->setPixmap(QPixmap::fromImage(ImageFromBitmap(image)));
    return true;
}

// ---- activation ----

WindowHandle GetActiveWindow() {
    // An active window that is not in the table, or none at all, gives 0.
    return HandleFromWidget(QApplication::activeWindow());
}

bool SetForegroundWindow(WindowHandle hwnd) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget)
        return false;
    // Acts on the top-level widget, so a child's handle raises its whole window.
    QWidget* top = widget->window();
    top->raise();
    top->activateWindow();
    return true;
}

WindowHandle FindWindow(const std::string& className, const std::string* title) {
    for (WindowHandle hwnd : Wm().TopLevels()) {
        WindowInfo info;
        if (!Wm().Info(hwnd, &info) || info.className != className)
            continue;
        // Compares with GetWindowText, which is the title unless the widget is a label or button.
        if (title && GetWindowText(hwnd) != *title)
            continue;
        return hwnd;
    }
    return 0;
}

// ---- painting and timers ----

bool SetBackgroundPainter(WindowHandle hwnd, BackgroundPainter painter) {
    auto* host = dynamic_cast<HostWidget*>(WidgetFromHandle(hwnd));
    if (!host)
        return false;
    host->setBackgroundPainter(std::move(painter));
    return true;
}

bool InvalidateRect(WindowHandle hwnd, const Rect* rect, bool erase) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget)
        return false;
    // The erase request is recorded before update so the coming paint knows whether to erase
    // first; other widgets are only scheduled for repaint.
    if (auto* host = dynamic_cast<HostWidget*>(widget))
        host->requestErase(erase);
    if (rect)
        widget->update(ToQt(*rect));
    else
        widget->update();
    return true;
}

bool UpdateWindow(WindowHandle hwnd) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget)
        return false;
    // Paints now instead of at the next turn of the loop.
    widget->repaint();
    return true;
}

bool RedrawWindow(WindowHandle hwnd) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget)
        return false;
    if (auto* host = dynamic_cast<HostWidget*>(widget))
        host->requestErase(true);
    widget->repaint();
    return true;
}

std::uintptr_t SetTimer(WindowHandle hwnd, std::uintptr_t id, UINT elapseMs) {
    auto* host = dynamic_cast<HostWidget*>(WidgetFromHandle(hwnd));
    // A widget that is not a HostWidget cannot hold timers and gets 0.
    return host ? host->startTimer(id, elapseMs) : 0;
}

bool KillTimer(WindowHandle hwnd, std::uintptr_t id) {
    auto* host = dynamic_cast<HostWidget*>(WidgetFromHandle(hwnd));
    return host && host->stopTimer(id);
}

// ---- the window tree ----

std::vector<WindowHandle> GetChildWindows(WindowHandle parent) {
    return Wm().Children(parent);
}

Point MapWindowPoint(WindowHandle from, WindowHandle to, const Point& point) {
    QPoint p = ToQt(point);
    QWidget* fromWidget = from ? WidgetFromHandle(from) : nullptr;
    QWidget* toWidget = to ? WidgetFromHandle(to) : nullptr;
    // An unresolvable handle returns the point unchanged; handle 0 stands for the screen. Example:
    // a child whose origin is at screen (100, 50) maps (5, 5) to the screen as (105, 55).
    if ((from && !fromWidget) || (to && !toWidget))
        return point;
    if (fromWidget)
        p = fromWidget->mapToGlobal(p);
    if (toWidget)
        p = toWidget->mapFromGlobal(p);
    return FromQt(p);
}

bool IsChild(WindowHandle ancestor, WindowHandle hwnd) {
    // Only the parents of child windows count: a pop-up's owner is not its parent.
    WindowInfo info;
    // Climbs the parent fields while the window is a child; it stops at a top-level window, a
    // pop-up or an unknown handle. Example: D under B under A gives IsChild(A, D) true after two
    // steps.
    while (ancestor && Wm().Info(hwnd, &info) && info.child) {
        if (info.parent == ancestor)
            return true;
        hwnd = info.parent;
    }
    return false;
}

Font GetWindowFont(WindowHandle hwnd) {
    QWidget* widget = WidgetFromHandle(hwnd);
    return widget ? FromQtFont(widget->font()) : DefaultFont();
}

// ---- bridges ----

QWidget* WidgetFromHandle(WindowHandle hwnd) {
    // Off the UI thread every resolution fails, which is what makes the calls above do nothing
    // there.
    return OnUiThread() ? Wm().Widget(hwnd) : nullptr;
}

WindowHandle HandleFromWidget(const QWidget* widget) {
    return widget ? Wm().FromWidget(widget) : 0;
}

}  // namespace kov
