// The program's SkinHost on the Qt window layer: a native window is the QWidget behind a
// handle.
#include <QImage>
#include <QWidget>

#include <memory>

#include "skin/skin_host.h"
#include "winapi/drag.h"
#include "winapi/paint_qt.h"
#include "winapi/qt_bridge.h"
#include "winapi/window.h"
#include "winapi/window_manager_qt.h"

namespace kov {
namespace {

WindowManager& Wm() {
    return WindowManager::Instance();
}

// Native windows travel as the QWidget* itself; every cast goes through QWidget*, so a
// widget of a derived class is never passed at another address.
QWidget* WidgetOf(NativeWindow window) {
    return static_cast<QWidget*>(window);
}

class ProgramHost final : public SkinHost {
public:
    NativeWindow NativeFromHandle(WindowHandle hwnd) override {
        return static_cast<NativeWindow>(WidgetFromHandle(hwnd));
    }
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
    void EnterModalLoop() override { m_scopes.push_back(std::make_unique<ModalLoopScope>()); }
    void LeaveModalLoop() override {
        if (!m_scopes.empty())
            m_scopes.pop_back();
    }
    std::string ModuleFileName(ModuleHandle module) override { return GetModuleFileName(module); }
    bool ModuleResource(ModuleHandle module, const std::string& type, int id,
                        std::string* bytes) override {
        return bytes && LoadModuleResource(module, type, id, bytes);
    }
    Canvas* CanvasFromDc(DcHandle dc) override { return kov::CanvasFromDc(dc); }
    void WithPaintContext(WindowHandle hwnd, Bitmap* surface, const Rect& rect,
                          const std::function<void(DcHandle)>& use) override {
        if (!surface || !use)
            return;
        // The image draws straight into the bitmap's pixels.
        QImage image = WrapBitmap(*surface);
        PaintScope scope(hwnd, &image, ToQt(rect));
        use(scope.dc());
        scope.finish();
    }

private:
    std::vector<std::unique_ptr<ModalLoopScope>> m_scopes;
};

}  // namespace

SkinHost* ProgramSkinHost() {
    static ProgramHost host;
    return &host;
}

}  // namespace kov
