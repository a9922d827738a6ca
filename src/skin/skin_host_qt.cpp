// The program's SkinHost on the Qt window layer: a native window is the QWidget behind a
// handle.
#include <QAbstractButton>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <memory>

#include "skin/skin_host.h"
#include "winapi/drag.h"
#include "winapi/host_widget_qt.h"
#include "winapi/paint_qt.h"
#include "winapi/qt_bridge.h"
#include "winapi/window.h"
#include "winapi/window_manager_qt.h"

namespace kov {
namespace {

// The process's one window manager, the table that maps handles to widgets.
WindowManager& Wm() {
    return WindowManager::Instance();
}

// Native windows travel as the QWidget* itself; every cast goes through QWidget*, so a
// widget of a derived class is never passed at another address.
QWidget* WidgetOf(NativeWindow window) {
    return static_cast<QWidget*>(window);
}

// Paints a control widget of the layer with the engine's painter in place of its own look.
class ControlPaint final : public QObject {
public:
    // As a QObject child of the widget, the filter is deleted along with it. WA_Hover makes Qt
    // send the hover events the filter repaints on, and update shows the engine's look at once.
    ControlPaint(QWidget* widget, SkinWindowPainter painter)
        : QObject(widget), m_widget(widget), m_painter(std::move(painter)) {
        widget->setAttribute(Qt::WA_Hover, true);
        widget->installEventFilter(this);
        widget->update();
    }
    // Removing the filter and repainting gives the widget its own look back.
    ~ControlPaint() override {
        m_widget->removeEventFilter(this);
        m_widget->update();
    }

private:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_widget)
            return false;
        // Hover changes only ask for a repaint and still reach the widget.
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            m_widget->update();
        if (event->type() != QEvent::Paint)
            return false;
        // Only buttons report a pressed state; any other control is drawn as never pressed.
        auto* button = dynamic_cast<QAbstractButton*>(m_widget);
        const SkinWindowState state{m_widget->underMouse(), button && button->isDown(),
                                    m_widget->isEnabled()};
        QPainter painter(m_widget);
        QtCanvas canvas(&painter);
        m_painter(canvas, state);
        // Consuming the paint event keeps the widget's own paintEvent from drawing over the
        // engine's picture; every other event passes on.
        return true;
    }

    QWidget* m_widget;
    SkinWindowPainter m_painter;
};

// A child window the engine draws and whose pointer input it takes.
class EngineWindow final : public QWidget {
public:
    // Mouse tracking delivers move events even without a button held, so the engine sees the
    // pointer moving over the window.
    EngineWindow(QWidget* parent, SkinWindowPainter painter, SkinMouseHandler mouse)
        : QWidget(parent), m_painter(std::move(painter)), m_mouse(std::move(mouse)) {
        setAttribute(Qt::WA_Hover, true);
        setMouseTracking(true);
    }
    // Removing the widget from the handle table here covers both ways it can die, with its parent
    // or by DestroyWindow, so no handle is left pointing at it.
    ~EngineWindow() override { Wm().ForgetWidget(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_painter)
            return;
        QPainter painter(this);
        QtCanvas canvas(&painter);
        m_painter(canvas, SkinWindowState{underMouse(), m_pressed, isEnabled()});
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Other buttons neither change the pressed look nor reach the handler.
        if (e->button() != Qt::LeftButton)
            return;
        m_pressed = true;
        update();
        Report(SkinMouse::Press, e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        m_pressed = false;
        update();
        Report(SkinMouse::Release, e);
    }
    void mouseMoveEvent(QMouseEvent* e) override { Report(SkinMouse::Move, e); }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter)
            update();
        // Leaving is reported with a zero point because it has no position; the base class still
        // handles every event afterwards.
        if (e->type() == QEvent::HoverLeave) {
            update();
            if (m_mouse)
                m_mouse(SkinMouse::Leave, Point());
        }
        return QWidget::event(e);
    }

private:
    void Report(SkinMouse event, QMouseEvent* e) {
        // The point is in the window's own coordinates, as the handler expects.
        if (m_mouse)
            m_mouse(event, FromQt(e->position().toPoint()));
    }

    SkinWindowPainter m_painter;
    SkinMouseHandler m_mouse;
    bool m_pressed = false;
};

class ProgramHost final : public SkinHost {
public:
    NativeWindow NativeFromHandle(WindowHandle hwnd) override {
        return static_cast<NativeWindow>(WidgetFromHandle(hwnd));
    }
    // The pointer goes back through WidgetOf so it matches the QWidget* the table stores.
    WindowHandle HandleFromNative(NativeWindow window) override {
        return HandleFromWidget(WidgetOf(window));
    }
    std::string WindowClassName(WindowHandle hwnd) override { return GetClassName(hwnd); }
    int ControlId(WindowHandle hwnd) override { return GetDlgCtrlID(hwnd); }
    WindowHandle Parent(WindowHandle hwnd) override { return GetParent(hwnd); }
    std::vector<WindowHandle> Children(WindowHandle hwnd) override { return Wm().Children(hwnd); }
    WindowHandle AddChildWindow(NativeWindow window, WindowHandle parent, int id,
                                const std::string& className) override {
        if (!window || !IsWindow(parent))
            return 0;
        WindowInfo info;
        info.className = className;
        info.id = id;
        info.parent = parent;
        info.child = true;
        return Wm().Add(WidgetOf(window), nullptr, info);
    }
    void ForgetWindow(NativeWindow window) override { Wm().ForgetWidget(WidgetOf(window)); }
    LRESULT SendMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        return kov::SendMessage(hwnd, msg, wParam, lParam);
    }
    bool Invalidate(WindowHandle hwnd, bool erase) override {
        return InvalidateRect(hwnd, nullptr, erase);
    }
    bool BeginWindowMove(WindowHandle hwnd, const Point& globalPos) override {
        return kov::BeginWindowMove(hwnd, globalPos);
    }
    // Each Enter pushes a ModalLoopScope that lasts until the matching Leave pops the newest one;
    // a Leave with no scope open is ignored.
    void EnterModalLoop() override { m_scopes.push_back(std::make_unique<ModalLoopScope>()); }
    void LeaveModalLoop() override {
        if (!m_scopes.empty())
            m_scopes.pop_back();
    }
    bool SetBackgroundPainter(WindowHandle hwnd, std::function<void(Canvas&)> painter) override {
        return kov::SetBackgroundPainter(hwnd, std::move(painter));
    }
    bool SetControlPainter(WindowHandle control, SkinWindowPainter painter) override {
        // A window with an object draws itself through its table.
        QWidget* widget = WidgetFromHandle(control);
        if (!widget || dynamic_cast<HostWidget*>(widget))
            return false;
        // Any earlier painter's filter is deleted first, so a control carries at most one. An
        // empty painter stops after this step and still answers true.
        for (QObject* child : widget->children())
            if (auto* old = dynamic_cast<ControlPaint*>(child))
                delete old;
        if (painter)
            new ControlPaint(widget, std::move(painter));
        return true;
    }
    WindowHandle CreateChildWindow(WindowHandle parent, int id, const std::string& className,
                                   const Rect& rect, SkinWindowPainter painter,
                                   SkinMouseHandler mouse) override {
        QWidget* parentWidget = WidgetFromHandle(parent);
        if (!parentWidget)
            return 0;
        // The widget is sized and registered before it is shown, so it never appears without a
        // handle. If registration fails, the widget is deleted and 0 is returned.
        auto* window = new EngineWindow(parentWidget, std::move(painter), std::move(mouse));
        window->setGeometry(ToQt(rect));
        const WindowHandle hwnd =
            AddChildWindow(static_cast<QWidget*>(window), parent, id, className);
        if (!hwnd) {
            delete window;
            return 0;
        }
        window->show();
        return hwnd;
    }
    std::string ModuleFileName(ModuleHandle module) override { return GetModuleFileName(module); }
    bool ModuleResource(ModuleHandle module, const std::string& type, int id,
                        std::string* bytes) override {
        // A null output pointer gives false without reading the module.
        return bytes && LoadModuleResource(module, type, id, bytes);
    }
    Canvas* CanvasFromDc(DcHandle dc) override { return kov::CanvasFromDc(dc); }
    void WithPaintContext(WindowHandle hwnd, Bitmap* surface, const Rect& rect,
                          const std::function<void(DcHandle)>& use) override {
        if (!surface || !use)
            return;
        // The image draws straight into the bitmap's pixels.
        QImage image = WrapBitmap(*surface);
        // The image shares the bitmap's pixels and lives through finish, so whatever is drawn
        // through the dc lands in the caller's bitmap.
        PaintScope scope(hwnd, &image, ToQt(rect));
        use(scope.dc());
        scope.finish();
    }

private:
    std::vector<std::unique_ptr<ModalLoopScope>> m_scopes;
};

}  // namespace

// Built on the first call; every later call returns the same object.
SkinHost* ProgramSkinHost() {
    static ProgramHost host;
    return &host;
}

}  // namespace kov
