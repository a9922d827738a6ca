// Skinned dialogs and their caption bars on the Win32 window layer.
//
// A pop-up dialog's background (the frame's picture by its draw mode) is painted by the
// painter the engine puts into the layer in place of its erase, and the window is shaped from
// the picture's alpha (SetWindowRgn). A page (style 0) is erased clear, so that the layer
// shows its parent's background through it. A top-level dialog gets the caption bar, a child
// window of the layer with id 32700 that shows the title and moves the window when dragged,
// and the close and minimise buttons beside it, windows of the layer drawn by the engine too.
#include "skin/engine/window_skin_win.h"

#include <algorithm>
#include <memory>

#include "skin/engine/engine.h"
#include "skin/engine/skin_image.h"
#include "skin/engine/skin_parts.h"
#include "winapi/utf16_win.h"

namespace kov::vantle {
namespace {

class DialogSkin;

// The caption's buttons are windows of the layer with these ids (the bar has 32700).
constexpr int kCloseButtonId = kCaptionBarId + 1;
constexpr int kMinimizeButtonId = kCaptionBarId + 2;

HWND H(WindowHandle hwnd) {
    return reinterpret_cast<HWND>(hwnd);
}

bool IsTopLevel(HWND hwnd) {
    return (::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) == 0;
}

// Where a child window is in its parent.
Rect PlaceInParent(HWND child) {
    RECT r{};
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

class CaptionSkin final : public Win32WindowSkin {
public:
    CaptionSkin(Engine* engine, WindowHandle hwnd, DialogSkin* owner);
    ~CaptionSkin() override;

    void SetCaptionFlags(int close, int maximize, int minimize);
    void SetTitle(const std::string& title);
    // The bar's own title, or its top-level window's text when it has none.
    std::string Title() const;
    void Paint(Canvas& canvas) const;
    void OwnerGone() { m_owner = nullptr; }

private:
    class Object final : public SkinCaptionBar {
    public:
        explicit Object(CaptionSkin* skin) : m_skin(skin) {}
        int InterfaceNumber() const override { return kInterface; }
        WindowHandle Window() const override { return m_skin->Handle(); }
        void SetCaptionFlags(int close, int maximize, int minimize) override {
            m_skin->SetCaptionFlags(close, maximize, minimize);
        }
        void SetTitle(const std::string& title) override { m_skin->SetTitle(title); }
        std::string Title() const override { return m_skin->Title(); }

    private:
        CaptionSkin* m_skin;
    };

    SkinWindowObject* KindObject(int number) override {
        return number == kSkinCaptionBar ? &m_object : nullptr;
    }
    void TextChanged() override { Repaint(); }

    Object m_object{this};
    DialogSkin* m_owner;
};

class DialogSkin final : public Win32WindowSkin {
public:
    DialogSkin(Engine* engine, WindowHandle hwnd)
        : Win32WindowSkin(engine, hwnd, SkinKind::Dialog),
          m_style(IsTopLevel(Hwnd()) ? kFrameStylePopup : kFrameStylePage) {}
    ~DialogSkin() override {
        // The bar goes before its dialog when the dialog is destroyed; not when the skin goes
        // alone.
        if (m_caption)
            m_caption->OwnerGone();
        if (SkinHost* host = m_engine->Host())
            host->SetBackgroundPainter(m_hwnd, {});
    }

    void SetFrameOptions(int drawBackground, int shapeFromAlpha) {
        m_drawBackground = drawBackground != 0;
        m_shapeFromAlpha = shapeFromAlpha != 0;
        RefreshBackground();
    }
    void SetFrameStyle(int style) {
        m_style = style;
        RefreshBackground();
    }
    int FrameStyle() const { return m_style; }
    bool SetBackground(const std::string& source, int drawMode, const Margins& margins) {
        const bool readable = source.empty() || !m_engine->Images().Load(source).isNull();
        m_bgSource = readable ? source : std::string();
        m_bgMode = drawMode;
        m_bgMargins = margins;
        RefreshBackground();
        return readable;
    }
    void SetPaintCallback(SkinBaseObject::PaintCallback callback) override {
        m_paintCallback = std::move(callback);
        ReportPaint();
    }
    void SetCaptionFlags(int close, int maximize, int minimize) {
        m_captionFlags[0] = close;
        m_captionFlags[1] = maximize;
        m_captionFlags[2] = minimize;
        LayoutCaption();
    }
    void Refresh() override { RefreshBackground(); }
    void CaptionGone() { m_caption = nullptr; }

    void RefreshBackground() {
        const Size size = ClientSize(Hwnd());
        m_background = Bitmap();
        if (!size.isEmpty() && m_style != kFrameStylePage && IsTopLevel(Hwnd()))
            m_background =
                RenderDialogBackground(m_engine, m_bgSource, m_bgMode, m_bgMargins, size);
        ApplyBackground();
        EnsureCaption();
        LayoutCaption();
        ReportPaint();
    }

private:
    class Frame final : public SkinFrame {
    public:
        explicit Frame(DialogSkin* skin) : m_skin(skin) {}
        int InterfaceNumber() const override { return kInterface; }
        WindowHandle Window() const override { return m_skin->Handle(); }
        void SetFrameOptions(int draw, int shape) override { m_skin->SetFrameOptions(draw, shape); }
        void SetFrameStyle(int style) override { m_skin->SetFrameStyle(style); }
        int FrameStyle() const override { return m_skin->FrameStyle(); }
        bool SetBackgroundImage(const std::string& source, int mode,
                                const Margins& margins) override {
            return m_skin->SetBackground(source, mode, margins);
        }

    private:
        DialogSkin* m_skin;
    };

    SkinWindowObject* KindObject(int number) override {
        return number == kSkinFrame ? &m_frame : nullptr;
    }
    void Reapply() override {
        RefreshBackground();
        Repaint();
    }
    void Resized() override { RefreshBackground(); }
    void TextChanged() override {
        if (m_caption)
            m_caption->Repaint();
    }

    void ReportPaint() {
        if (m_style != kFrameStylePage)
            ReportBackground(m_engine->Host(), m_hwnd, m_background, m_paintCallback);
    }

    void ApplyBackground() {
        SkinHost* host = m_engine->Host();
        if (!host)
            return;
        if (m_drawBackground && m_style == kFrameStylePage && !IsTopLevel(Hwnd()))
            // A page shows the part of its parent's background behind it: the layer draws
            // a window over what its parents show where it leaves pixels clear.
            host->SetBackgroundPainter(m_hwnd, [](Canvas& canvas) {
                canvas.Save();
                canvas.SetBlendMode(BlendMode::Copy);
                canvas.FillRect(Rect(Point(0, 0), canvas.SurfaceSize()), Color::Transparent());
                canvas.Restore();
            });
        else if (!m_background.isNull() && m_drawBackground)
            host->SetBackgroundPainter(m_hwnd, [this](Canvas& canvas) {
                canvas.Save();
                canvas.SetBlendMode(BlendMode::Copy);
                canvas.DrawBitmap(Point(0, 0), m_background);
                canvas.Restore();
            });
        else
            host->SetBackgroundPainter(m_hwnd, {});
        const bool shaped = IsTopLevel(Hwnd()) && m_shapeFromAlpha && m_drawBackground &&
                            m_style != kFrameStylePage && !m_background.isNull();
        if (shaped) {
            // Set only when the picture changes: every new region repaints the whole window.
            if (!(m_shape == m_background)) {
                m_shape = m_background;
                ::SetWindowRgn(Hwnd(), RegionFromAlpha(m_shape), TRUE);
            }
        } else if (!m_shape.isNull()) {
            m_shape = Bitmap();
            ::SetWindowRgn(Hwnd(), nullptr, TRUE);
        }
        host->Invalidate(m_hwnd, true);
    }

    void EnsureCaption();
    void LayoutCaption();
    // A caption button: its strip's frame by its state.
    WindowHandle MakeButton(CaptionButton which, int id);

    Frame m_frame{this};
    int m_style;
    bool m_drawBackground = true;
    bool m_shapeFromAlpha = true;
    std::string m_bgSource;  // empty: the skin's frame
    int m_bgMode = kDrawNineSlice;
    Margins m_bgMargins;
    Bitmap m_background;
    Bitmap m_shape;  // the picture the window's region was cut from
    SkinBaseObject::PaintCallback m_paintCallback;
    CaptionSkin* m_caption = nullptr;
    Rect m_captionPlaced;  // where the skin last put the bar
    WindowHandle m_buttons[2] = {0, 0};
    int m_captionFlags[3] = {1, 0, 1};
};

WindowHandle DialogSkin::MakeButton(CaptionButton which, int id) {
    SkinHost* host = m_engine->Host();
    Engine* engine = m_engine;
    const WindowHandle dialog = m_hwnd;
    auto painter = [engine, which](Canvas& canvas, const SkinWindowState& state) {
        int frames = 1;
        const Bitmap strip = CaptionButtonStrip(engine, which, &frames);
        const SkinLayout& layout = engine->Layout();
        const Margins margins =
            which == kCaptionClose ? layout.closeButton.margins : layout.minimizeButton.margins;
        const int frame = std::min(ButtonStateFrame(state.enabled, state.pressed, state.hover),
                                   std::max(frames, 1) - 1);
        DrawButtonFace(&canvas, strip, frames, frame, Rect(Point(0, 0), canvas.SurfaceSize()),
                       margins);
    };
    // A press and a release inside the button click it.
    auto down = std::make_shared<bool>(false);
    auto mouse = [which, dialog, host, down, id](SkinMouse event, const Point& at) {
        if (event == SkinMouse::Press) {
            *down = true;
            return;
        }
        if (event != SkinMouse::Release || !*down)
            return;
        *down = false;
        const HWND button = ::GetDlgItem(H(dialog), id);
        RECT r{};
        ::GetClientRect(button, &r);
        if (at.x() < 0 || at.y() < 0 || at.x() >= r.right || at.y() >= r.bottom)
            return;
        if (which == kCaptionClose)
            host->SendMessage(dialog, WM_CLOSE, 0, 0);  // the window decides what closing means
        else
            ::ShowWindow(H(dialog), SW_MINIMIZE);
    };
    return host->CreateChildWindow(m_hwnd, id, "VantleCaptionButton", Rect(0, 0, 26, 22), painter,
                                   mouse);
}

void DialogSkin::EnsureCaption() {
    SkinHost* host = m_engine->Host();
    const bool wanted = WantsCaptionBar(m_engine, m_hwnd, IsTopLevel(Hwnd()), m_style);
    if (!wanted) {
        if (m_caption)
            ::ShowWindow(m_caption->Hwnd(), SW_HIDE);
        for (WindowHandle button : m_buttons)
            if (button)
                ::ShowWindow(H(button), SW_HIDE);
        return;
    }
    if (!m_caption && host) {
        const SkinLayout& layout = m_engine->Layout();
        Engine* engine = m_engine;
        const WindowHandle dialog = m_hwnd;
        // The bar's handle is known once it is made; its skin is found by it.
        auto barHandle = std::make_shared<WindowHandle>(0);
        auto painter = [barHandle, engine](Canvas& canvas, const SkinWindowState&) {
            WindowSkin* skin = engine->Find(*barHandle);
            if (skin && skin->Kind() == SkinKind::Caption)
                DrawCaptionTitle(&canvas, CaptionStyleOf(engine->Layout()),
                                 Rect(Point(0, 0), canvas.SurfaceSize()),
                                 static_cast<CaptionSkin*>(skin)->Title());
        };
        auto mouse = [host, dialog](SkinMouse event, const Point&) {
            if (event != SkinMouse::Press)
                return;
            POINT at{};
            ::GetCursorPos(&at);
            host->BeginWindowMove(dialog, Point(at.x, at.y));
        };
        const WindowHandle bar = host->CreateChildWindow(
            m_hwnd, kCaptionBarId, "VantleCaption",
            Rect(0, 0, std::max(ClientSize(Hwnd()).width() - layout.captionButtonsWidth, 0),
                 layout.captionHeight),
            painter, mouse);
        if (!bar)
            return;
        *barHandle = bar;
        m_caption = new CaptionSkin(m_engine, bar, this);
        m_engine->Adopt(m_caption);
        m_buttons[kCaptionClose] = MakeButton(kCaptionClose, kCloseButtonId);
        m_buttons[kCaptionMinimize] = MakeButton(kCaptionMinimize, kMinimizeButtonId);
    }
    if (!m_caption)
        return;
    ::ShowWindow(m_caption->Hwnd(), SW_SHOWNA);
    m_caption->Repaint();
    for (WindowHandle button : m_buttons)
        if (host && button)
            host->Invalidate(button, true);
}

void DialogSkin::LayoutCaption() {
    if (!m_caption || m_style == kFrameStylePage || !IsTopLevel(Hwnd()))
        return;
    const CaptionPlaces places = PlaceCaption(m_engine, ClientSize(Hwnd()).width(), m_captionFlags);
    // The bar follows the window's width until the program places it itself; from then on
    // it keeps the place the program gave it.
    const HWND bar = m_caption->Hwnd();
    if (m_captionPlaced.isNull() || PlaceInParent(bar) == m_captionPlaced) {
        m_captionPlaced = places.bar;
        ::MoveWindow(bar, places.bar.x(), places.bar.y(), places.bar.width(), places.bar.height(),
                     TRUE);
    }
    for (int i = 0; i < 2; ++i) {
        const HWND button = H(m_buttons[i]);
        if (!button)
            continue;
        if (!places.shown[i]) {
            ::ShowWindow(button, SW_HIDE);
            continue;
        }
        const Rect& r = places.buttons[i];
        ::SetWindowPos(button, HWND_TOP, r.x(), r.y(), r.width(), r.height(),
                       SWP_SHOWWINDOW | SWP_NOACTIVATE);
    }
    ::SetWindowPos(bar, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

CaptionSkin::CaptionSkin(Engine* engine, WindowHandle hwnd, DialogSkin* owner)
    : Win32WindowSkin(engine, hwnd, SkinKind::Caption), m_owner(owner) {}

CaptionSkin::~CaptionSkin() {
    if (m_owner)
        m_owner->CaptionGone();
}

void CaptionSkin::SetCaptionFlags(int close, int maximize, int minimize) {
    if (m_owner)
        m_owner->SetCaptionFlags(close, maximize, minimize);
}

void CaptionSkin::SetTitle(const std::string& title) {
    ::SetWindowTextW(Hwnd(), Widen(title).c_str());
    Repaint();
}

std::string CaptionSkin::Title() const {
    const std::string own = WindowText(Hwnd());
    return own.empty() ? WindowText(::GetAncestor(Hwnd(), GA_ROOT)) : own;
}

}  // namespace

WindowSkin* NewDialogSkin(Engine* engine, WindowHandle hwnd, NativeWindow native) {
    return native ? new DialogSkin(engine, hwnd) : nullptr;
}

}  // namespace kov::vantle
