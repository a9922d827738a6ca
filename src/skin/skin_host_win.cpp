// The program's SkinHost on the Win32 window layer: a native window is the HWND itself,
// which is also its handle.
#include "winapi/windows_h.h"

#include <memory>

#include "skin/skin_host.h"
#include "winapi/drag.h"
#include "winapi/paint_win.h"
#include "winapi/win32_layer.h"
#include "winapi/window.h"

namespace kov {
namespace {

// The host bound to the engine through ProgramSkinHost. Most methods forward to the window layer,
// and the window-mapping ones accept a window only when win32::Data finds layer data for it.
class ProgramHost final : public SkinHost {
public:
    NativeWindow NativeFromHandle(WindowHandle hwnd) override {
        // A handle without layer data gives null, so the engine gets no native pointer for a
        // window the layer did not make.
        return win32::Data(hwnd) ? static_cast<NativeWindow>(win32::H(hwnd)) : nullptr;
    }
    WindowHandle HandleFromNative(NativeWindow window) override {
        const WindowHandle hwnd = win32::W(static_cast<HWND>(window));
        // The reverse mapping: a window without layer data answers 0, not the converted handle.
        return win32::Data(hwnd) ? hwnd : 0;
    }
    std::string WindowClassName(WindowHandle hwnd) override { return GetClassName(hwnd); }
    int ControlId(WindowHandle hwnd) override { return GetDlgCtrlID(hwnd); }
    WindowHandle Parent(WindowHandle hwnd) override { return GetParent(hwnd); }
    std::vector<WindowHandle> Children(WindowHandle hwnd) override { return GetChildWindows(hwnd); }
    // The engine makes its child windows through the layer (CreateChildWindow); a window of
    // its own making is not the layer's and cannot be added.
    WindowHandle AddChildWindow(NativeWindow window, WindowHandle parent, int,
                                const std::string&) override {
        const WindowHandle hwnd = win32::W(static_cast<HWND>(window));
        // Registers nothing. It answers the handle only when the window is the layer's and already
        // a child of parent. The id and class name are ignored.
        return win32::Data(hwnd) && GetParent(hwnd) == parent ? hwnd : 0;
    }
    // Nothing to drop: the host keeps no record per window.
    void ForgetWindow(NativeWindow) override {}
    LRESULT SendMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        return kov::SendMessage(hwnd, msg, wParam, lParam);
    }
    bool Invalidate(WindowHandle hwnd, bool erase) override {
        return InvalidateRect(hwnd, nullptr, erase);
    }
    bool BeginWindowMove(WindowHandle hwnd, const Point& globalPos) override {
        return kov::BeginWindowMove(hwnd, globalPos);
    }
    // Each enter pushes one ModalLoopScope and each leave pops the newest, so nested loops close
    // in reverse order. A leave without a matching enter is ignored by the empty check.
    void EnterModalLoop() override { m_scopes.push_back(std::make_unique<ModalLoopScope>()); }
    void LeaveModalLoop() override {
        if (!m_scopes.empty())
            m_scopes.pop_back();
    }
    bool SetBackgroundPainter(WindowHandle hwnd, std::function<void(Canvas&)> painter) override {
        return kov::SetBackgroundPainter(hwnd, std::move(painter));
    }
    bool SetControlPainter(WindowHandle control, SkinWindowPainter painter) override {
        win32::WindowData* d = win32::Data(control);
        // Only layer windows flagged isControl take a painter. A null painter becomes an empty
        // ControlPainter through Adapt.
        if (!d || !d->isControl)
            return false;
        d->painter = Adapt(std::move(painter));
        // Invalidated with erase so that the new painter shows at the next paint.
        InvalidateRect(control, nullptr, true);
        return true;
    }
    WindowHandle CreateChildWindow(WindowHandle parent, int id, const std::string& className,
                                   const Rect& rect, SkinWindowPainter painter,
                                   SkinMouseHandler mouse) override {
        // The parent must be a layer window; otherwise nothing is created and 0 is answered.
        if (!win32::Data(parent))
            return 0;
        win32::WindowData data;
        data.info.className = className;
        data.info.id = id;
        data.info.parent = parent;
        data.info.child = true;
        // The child takes its parent's font.
        data.font = GetWindowFont(parent);
        data.painter = Adapt(std::move(painter));
        // Clear where the engine does not draw: the window shows its parent there.
        data.background = [](Canvas& canvas) {
            canvas.Save();
            canvas.SetBlendMode(BlendMode::Copy);
            canvas.FillRect(Rect(Point(0, 0), canvas.SurfaceSize()), Color::Transparent());
            canvas.Restore();
        };
        if (mouse)
            data.mouse = [mouse = std::move(mouse)](WindowHandle, UINT msg, const Point& at) {
                switch (msg) {
                    case WM_MOUSEMOVE:
                        mouse(SkinMouse::Move, at);
                        break;
                    case WM_LBUTTONDOWN:
                        mouse(SkinMouse::Press, at);
                        break;
                    case WM_LBUTTONUP:
                        mouse(SkinMouse::Release, at);
                        break;
                    case WM_MOUSELEAVE:
                        mouse(SkinMouse::Leave, at);
                        break;
                    default:
                        break;
                }
            };
        // WS_VISIBLE shows the child at once, and WS_CLIPSIBLINGS keeps it from drawing over its
        // siblings.
        const WindowHandle hwnd = win32::CreateLayerWindow(
            std::move(data), WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE, 0, rect, parent);
        if (hwnd)
            ::SetWindowLongPtrW(win32::H(hwnd), GWLP_ID, id);
        return hwnd;
    }
    std::string ModuleFileName(ModuleHandle module) override { return GetModuleFileName(module); }
    bool ModuleResource(ModuleHandle module, const std::string& type, int id,
                        std::string* bytes) override {
        // A null output pointer answers false without touching the module.
        return bytes && LoadModuleResource(module, type, id, bytes);
    }
    Canvas* CanvasFromDc(DcHandle dc) override { return kov::CanvasFromDc(dc); }
    void WithPaintContext(WindowHandle hwnd, Bitmap* surface, const Rect& rect,
                          const std::function<void(DcHandle)>& use) override {
        if (!surface || !use)
            return;
        // The scope gives a paint context over surface for rect. It ends when use returns, so the
        // handle passed to use is valid only during the call.
        win32::PaintContextScope scope(hwnd, surface, rect);
        use(scope.dc());
    }

private:
    // Wraps an engine painter as a layer painter. The window handle is dropped, and the layer's
    // hover, pressed and enabled flags become SkinWindowState in that order.
    static win32::ControlPainter Adapt(SkinWindowPainter painter) {
        if (!painter)
            return {};
        return [painter = std::move(painter)](WindowHandle, Canvas& canvas,
                                              const win32::ControlLook& look) {
            painter(canvas, SkinWindowState{look.hover, look.pressed, look.enabled});
        };
    }

    // Open modal-loop scopes, newest last; each lives from its enter until the matching leave.
    std::vector<std::unique_ptr<ModalLoopScope>> m_scopes;
};

}  // namespace

SkinHost* ProgramSkinHost() {
    // One host per process, built at the first call; every call answers the same pointer.
    static ProgramHost host;
    return &host;
}

}  // namespace kov
