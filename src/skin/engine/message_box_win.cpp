// The skinned message box on Win32: a pop-up window of the engine's own class, shaped from
// the skin's frame, drawn whole by the engine on its own software canvas (frame, icon, text,
// caption title, close and OK buttons), run modally over its owner's top-level window in a
// loop of its own that the program counts as one of its modal loops.
#include "winapi/windows_h.h"

#include <algorithm>

#include "skin/engine/engine.h"
#include "skin/engine/skin_image.h"
#include "skin/engine/skin_parts.h"
#include "skin/engine/window_skin_win.h"
#include "winapi/soft_canvas.h"
#include "winapi/utf16_win.h"

namespace kov::vantle {
namespace {

constexpr wchar_t kBoxClass[] = L"VantleMessageBox";

// Finds the module that holds this code, so the class is registered under the engine's own module
// rather than the process's; the unchanged reference count means nothing has to be released.
HINSTANCE EngineModule() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&EngineModule), &module);
    return module;
}

// Half-open: a rectangle at x 10 and 20 wide holds x 29 but not x 30.
bool Inside(const Rect& r, const Point& p) {
    return p.x() >= r.left() && p.y() >= r.top() && p.x() < r.left() + r.width() &&
           p.y() < r.top() + r.height();
}

class Box {
public:
    enum Part { kNone, kClose, kOk };

    Box(Engine* engine, const std::string& text, const std::string& caption, UINT flags)
        : m_engine(engine), m_caption(caption), m_plan(PlanMessageBox(engine, text, flags)) {}

    bool Done() const { return m_done; }

    HWND Create(HWND owner) {
        // Registered once per process; a failed registration is kept, so every later Create
        // returns null.
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = Proc;
            wc.hInstance = EngineModule();
            wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
            wc.lpszClassName = kBoxClass;
            return ::RegisterClassExW(&wc) != 0;
        }();
        if (!registered)
            return nullptr;
        // Centred on the owner when it is shown, else on the screen's work area.
        RECT area{};
        if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner))
            ::GetWindowRect(owner, &area);
        else
            ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        // Example: a work area from 0 to 1920 and a box 300 wide gives x = (0 + 1920 - 300) / 2 =
        // 810.
        const int x = (area.left + area.right - m_plan.size.width()) / 2;
        const int y = (area.top + area.bottom - m_plan.size.height()) / 2;
        // A box with no owner gets its own taskbar button; this object is passed as the creation
        // parameter that Proc stores.
        m_hwnd = ::CreateWindowExW(owner ? 0 : WS_EX_APPWINDOW, kBoxClass, Widen(m_caption).c_str(),
                                   WS_POPUP, x, y, m_plan.size.width(), m_plan.size.height(), owner,
                                   nullptr, EngineModule(), this);
        if (!m_hwnd)
            return nullptr;
        const Bitmap shape = MessageBoxShape(m_engine, m_plan);
        // On success the system owns the region.
        if (!shape.isNull())
            ::SetWindowRgn(m_hwnd, RegionFromAlpha(shape), FALSE);
        return m_hwnd;
    }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        // WM_NCCREATE carries the creation parameter; messages that come before it find no Box and
        // go to the default procedure.
        if (msg == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* box = reinterpret_cast<Box*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!box)
            return ::DefWindowProcW(hwnd, msg, wParam, lParam);
        // Only meaningful for the mouse messages that read it.
        const Point at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        switch (msg) {
            case WM_ERASEBKGND:
                // Nothing is erased because WM_PAINT covers the whole window, which avoids
                // flicker.
                return 1;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC hdc = ::BeginPaint(hwnd, &ps);
                BlitBitmap(hdc, box->Render());
                ::EndPaint(hwnd, &ps);
                return 0;
            }
            case WM_MOUSEMOVE:
                // Leave tracking is asked for once per entry of the mouse, so WM_MOUSELEAVE comes
                // and resets the flag.
                if (!box->m_tracking) {
                    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
                    box->m_tracking = ::TrackMouseEvent(&track) != 0;
                }
                box->SetHover(box->PartAt(at));
                return 0;
            case WM_MOUSELEAVE:
                box->m_tracking = false;
                box->SetHover(kNone);
                return 0;
            case WM_LBUTTONDOWN:
                box->m_pressed = box->PartAt(at);
                // Capture makes the release come here even when the mouse leaves the box.
                if (box->m_pressed != kNone) {
                    ::SetCapture(hwnd);
                    ::InvalidateRect(hwnd, nullptr, FALSE);
                } else if (at.y() < box->m_engine->Layout().captionHeight) {
                    // The caption moves the box the way the system moves a window.
                    ::ReleaseCapture();
                    ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
                }
                return 0;
            case WM_LBUTTONUP: {
                // A click counts only when released over the same part it was pressed on; close
                // and OK both end the box.
                const Part pressed = box->m_pressed;
                box->m_pressed = kNone;
                if (::GetCapture() == hwnd)
                    ::ReleaseCapture();
                ::InvalidateRect(hwnd, nullptr, FALSE);
                if (pressed != kNone && box->PartAt(at) == pressed)
                    box->m_done = true;
                return 0;
            }
            case WM_KEYDOWN:
                // Return, Escape and Space all close the box as OK.
                if (wParam == VK_RETURN || wParam == VK_ESCAPE || wParam == VK_SPACE)
                    box->m_done = true;
                return 0;
            case WM_CLOSE:
                // Only the flag is set; the loop in ShowSkinMessageBox destroys the window.
                box->m_done = true;
                return 0;
            default:
                return ::DefWindowProcW(hwnd, msg, wParam, lParam);
        }
    }

    Part PartAt(const Point& p) const {
        // Close is tested first, so a point in both rectangles is the close button.
        if (Inside(m_plan.close, p))
            return kClose;
        if (Inside(m_plan.ok, p))
            return kOk;
        return kNone;
    }

    void SetHover(Part part) {
        // Repaints only when the hovered part changes.
        if (part == m_hover)
            return;
        m_hover = part;
        ::InvalidateRect(m_hwnd, nullptr, FALSE);
    }

    // Draws the whole box into a fresh bitmap on every paint, caption title and button faces
    // included.
    Bitmap Render() const {
        const SkinLayout& layout = m_engine->Layout();
        Bitmap surface(m_plan.size.width(), m_plan.size.height());
        SoftCanvas canvas(&surface, PlatformTextEngine());
        PaintMessageBoxBody(m_engine, &canvas, m_plan);
        DrawCaptionTitle(&canvas, CaptionStyleOf(layout), m_plan.bar, m_caption);
        int frames = 1;
        // The close strip's frame count is written into frames.
        const Bitmap close = CaptionButtonStrip(m_engine, kCaptionClose, &frames);
        DrawButtonFace(&canvas, close, frames, FrameOf(kClose, frames), m_plan.close,
                       layout.closeButton.margins);
        const Bitmap button = m_engine->Images().Load(layout.button.source);
        DrawButtonFace(&canvas, button, layout.button.frames, FrameOf(kOk, layout.button.frames),
                       m_plan.ok, layout.button.margins);
        DrawButtonLabel(&canvas, m_plan.okLabel, m_plan.ok, true, m_pressed == kOk);
        return surface;
    }

    int FrameOf(Part part, int frames) const {
        // The pressed face shows only while the mouse is still over the pressed part; the index is
        // clamped to the last frame, and zero or fewer frames give frame 0.
        const bool pressed = m_pressed == part && m_hover == part;
        return std::min(ButtonStateFrame(true, pressed, m_hover == part), std::max(frames, 1) - 1);
    }

    Engine* m_engine;
    std::string m_caption;
    MessageBoxPlan m_plan;
    HWND m_hwnd = nullptr;
    Part m_hover = kNone;
    Part m_pressed = kNone;
    bool m_tracking = false;
    bool m_done = false;
};

class MessageBoxes final : public SkinMessageBoxes {
public:
    explicit MessageBoxes(Engine* engine) : m_engine(engine) {}

    int ShowSkinMessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                           UINT flags) override {
        SkinHost* host = m_engine->Host();
        const HWND ownerWindow = host ? static_cast<HWND>(host->NativeFromHandle(owner)) : nullptr;
        // The box is owned by the owner's top-level window, which is the one disabled below.
        const HWND top = ownerWindow ? ::GetAncestor(ownerWindow, GA_ROOT) : nullptr;
        // The Box lives in this frame and outlives its window, which is destroyed before the
        // return, so the pointer Proc reads from the window stays valid for every message.
        Box box(m_engine, text, caption, flags);
        const HWND hwnd = box.Create(top);
        // When no window could be made the call still answers IDOK, without showing anything.
        if (!hwnd)
            return IDOK;
        // The owner takes no input while the box is up, as under any modal window.
        const bool ownerWasEnabled = top && ::IsWindowEnabled(top);
        if (ownerWasEnabled)
            ::EnableWindow(top, FALSE);
        ::ShowWindow(hwnd, SW_SHOW);
        ::SetForegroundWindow(hwnd);
        ::SetFocus(hwnd);
        // The host counts this loop as one of its modal loops until LeaveModalLoop.
        if (host)
            host->EnterModalLoop();
        ::MSG msg;
        while (!box.Done()) {
            // GetMessageW gives 0 for WM_QUIT and -1 on error; both end the loop.
            const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
            if (got <= 0) {
                // A quit request is the outer loop's: it gets it back.
                if (got == 0)
                    ::PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        if (host)
            host->LeaveModalLoop();
        // Enabled again before the box goes, so that the owner is the window activated next.
        if (ownerWasEnabled)
            ::EnableWindow(top, TRUE);
        ::DestroyWindow(hwnd);
        // The box has one answer, so the result is always IDOK.
        return IDOK;
    }

private:
    Engine* m_engine;
};

}  // namespace

std::unique_ptr<SkinMessageBoxes> NewMessageBoxes(Engine* engine) {
    return std::make_unique<MessageBoxes>(engine);
}

}  // namespace kov::vantle
