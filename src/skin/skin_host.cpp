/*
 * Implements SkinHost for the program by forwarding each call to the process's window functions
 * and to the WindowManager singleton, which holds the handle table. ProgramSkinHost hands out one
 * function-local ProgramHost, so every caller shares it along with its stack of modal loop scopes.
 * Child windows that the engine adds are entered as children with no window object.
 */
#include "skin/skin_host.h"

#include "winapi/drag.h"
#include "winapi/window.h"
#include "winapi/window_manager.h"

namespace kov {
namespace {

WindowManager& Wm() {
    return WindowManager::Instance();
}

class ProgramHost final : public SkinHost {
public:
    QWidget* WidgetFromHandle(WindowHandle hwnd) override { return kov::WidgetFromHandle(hwnd); }
    WindowHandle HandleFromWidget(const QWidget* widget) override {
        return kov::HandleFromWidget(widget);
    }
    std::string WindowClassName(WindowHandle hwnd) override { return GetClassName(hwnd); }
    int ControlId(WindowHandle hwnd) override { return GetDlgCtrlID(hwnd); }
    WindowHandle Parent(WindowHandle hwnd) override { return GetParent(hwnd); }
    std::vector<WindowHandle> Children(WindowHandle hwnd) override { return Wm().Children(hwnd); }
    WindowHandle AddChildWindow(QWidget* widget, WindowHandle parent, int id,
                                const std::string& className) override {
        // A null widget, or a parent that is not a live window, yields handle 0 and registers
        // nothing.
        if (!widget || !IsWindow(parent))
            return 0;
        WindowInfo info;
        info.className = className;
        info.id = id;
        info.parent = parent;
        info.child = true;
        return Wm().Add(widget, nullptr, info);
    }
    void ForgetWidget(const QWidget* widget) override { Wm().ForgetWidget(widget); }
    LRESULT SendMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        return kov::SendMessage(hwnd, msg, wParam, lParam);
    }
    bool Invalidate(WindowHandle hwnd, bool erase) override {
        return InvalidateRect(hwnd, nullptr, erase);
    }
    bool BeginWindowMove(WindowHandle hwnd, const QPoint& globalPos) override {
        return kov::BeginWindowMove(hwnd, globalPos);
    }
    // Each Enter pushes a scope that lives until the matching Leave pops the newest one; a Leave
    // with no scope open is ignored.
    void EnterModalLoop() override { m_scopes.push_back(std::make_unique<ModalLoopScope>()); }
    void LeaveModalLoop() override {
        if (!m_scopes.empty())
            m_scopes.pop_back();
    }
    std::string ModuleFileName(ModuleHandle module) override { return GetModuleFileName(module); }
    std::string ModuleResourcePath(ModuleHandle module, const std::string& type, int id) override {
        return kov::ModuleResourcePath(module, type, id);
    }
    QPainter* PainterFromDc(DcHandle dc) override { return kov::PainterFromDc(dc); }
    void WithPaintContext(WindowHandle hwnd, QImage* surface, const QRect& rect,
                          const std::function<void(DcHandle)>& use) override {
        // A missing surface or callback runs nothing.
        if (!surface || !use)
            return;
        // The dc is valid only inside use; finish runs after use returns.
        PaintScope scope(hwnd, surface, rect);
        use(scope.dc());
        scope.finish();
    }

private:
    std::vector<std::unique_ptr<ModalLoopScope>> m_scopes;
};

}  // namespace

SkinHost* ProgramSkinHost() {
    static ProgramHost host;
    // Built on the first call; every later call returns the same object.
    return &host;
}

}  // namespace kov
