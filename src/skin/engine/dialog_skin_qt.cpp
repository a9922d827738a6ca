/*
 * Skins a Qt dialog widget by computing its background, putting it into the widget's palette and
 * optionally cutting the window's shape from its alpha. A top-level dialog also gets a caption bar
 * and strip buttons. Every setter, resize, move and reapply goes through RefreshBackground, which
 * rebuilds the bitmap, applies it, updates and lays out the caption, reports the paint and then
 * refreshes the child pages that copy from this bitmap. CaptionSkin wraps the bar widget and
 * passes caption flags on to the dialog that owns it, as long as that dialog still exists.
 */
#include "skin/engine/dialog_skin_qt.h"

#include <QBitmap>
#include <QBrush>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <algorithm>

#include "skin/engine/caption_bar_qt.h"
#include "skin/engine/engine.h"
#include "skin/engine/skin_image.h"
#include "skin/engine/skin_parts.h"
#include "skin/skin_host.h"
#include "winapi/qt_bridge.h"

namespace kov::vantle {

// Forwards the frame interface to its dialog skin; the skin owns it through m_frame, so the raw
// back pointer never outlives the skin.
class DialogSkin::Frame final : public SkinFrame {
public:
    explicit Frame(DialogSkin* skin) : m_skin(skin) {}
    int InterfaceNumber() const override { return kInterface; }
    WindowHandle Window() const override { return m_skin->Handle(); }
    void SetFrameOptions(int draw, int shape) override { m_skin->SetFrameOptions(draw, shape); }
    void SetFrameStyle(int style) override { m_skin->SetFrameStyle(style); }
    int FrameStyle() const override { return m_skin->FrameStyle(); }
    bool SetBackgroundImage(const std::string& source, int mode, const Margins& margins) override {
        return m_skin->SetBackground(source, mode, margins);
    }

private:
    DialogSkin* m_skin;
};

// The cast is valid only because the kind is checked first; a null skin or one of another kind
// gives null.
DialogSkin* AsDialogSkin(WindowSkin* skin) {
    return skin && skin->Kind() == SkinKind::Dialog ? static_cast<DialogSkin*>(skin) : nullptr;
}

WindowSkin* NewDialogSkin(Engine* engine, WindowHandle hwnd, NativeWindow native) {
    return native ? new DialogSkin(engine, hwnd, WidgetOf(native)) : nullptr;
}

// A top-level widget starts as a popup and any other widget as a page. The palette is captured
// here, so restoring it later returns to the widget's palette as it was when the skin was made.
DialogSkin::DialogSkin(Engine* engine, WindowHandle hwnd, QWidget* widget)
    : QtWindowSkin(engine, hwnd, widget, SkinKind::Dialog),
      m_frame(std::make_unique<Frame>(this)),
      m_style(widget->isWindow() ? kFrameStylePopup : kFrameStylePage),
      m_plainPalette(widget->palette()) {}

DialogSkin::~DialogSkin() = default;

// Only the frame interface number answers; every other number gives null.
SkinWindowObject* DialogSkin::KindObject(int number) {
    return number == kSkinFrame ? m_frame.get() : nullptr;
}

void DialogSkin::Reapply() {
    RefreshBackground();
    m_widget->update();
}

void DialogSkin::Moved() {
    // A page shows the part of its parent's background behind it, which moves with it.
    if (m_style == kFrameStylePage)
        RefreshBackground();
}

void DialogSkin::SetFrameOptions(int drawBackground, int shapeFromAlpha) {
    m_drawBackground = drawBackground != 0;
    m_shapeFromAlpha = shapeFromAlpha != 0;
    RefreshBackground();
}

void DialogSkin::SetFrameStyle(int style) {
    m_style = style;
    RefreshBackground();
}

// An empty source means the skin's frame and counts as readable. A source that fails to load is
// replaced by the empty one, so the frame is drawn instead and false is returned. The mode and
// margins are stored either way.
bool DialogSkin::SetBackground(const std::string& source, int drawMode, const Margins& margins) {
    const bool readable = source.empty() || !m_engine->Images().Load(source).isNull();
    m_bgSource = readable ? source : std::string();
    m_bgMode = drawMode;
    m_bgMargins = margins;
    RefreshBackground();
    return readable;
}

// Reports at once, so a callback set after the background was already rendered still receives it.
void DialogSkin::SetPaintCallback(SkinBaseObject::PaintCallback callback) {
    m_paintCallback = std::move(callback);
    ReportPaint();
}

// Pages report nothing, since their bitmap is only a copy of part of the parent's.
void DialogSkin::ReportPaint() {
    if (m_style != kFrameStylePage)
        ReportBackground(m_engine->Host(), m_hwnd, m_background, m_paintCallback);
}

// The bitmap is reset first, so an empty size, a page without a dialog parent, or a parent with no
// background all leave it null. For example, a page at (10, 20) sized 100 by 50 copies the
// rectangle (10, 20, 100, 50) out of the parent's bitmap.
void DialogSkin::RefreshBackground() {
    const Size size = FromQt(m_widget->size());
    m_background = Bitmap();
    if (!size.isEmpty() && m_style != kFrameStylePage) {
        m_background = RenderDialogBackground(m_engine, m_bgSource, m_bgMode, m_bgMargins, size);
    } else if (!size.isEmpty()) {
        DialogSkin* parent =
            AsDialogSkin(m_engine->FindByNative(NativeOf(m_widget->parentWidget())));
        // The part behind the page at the page's full size: what lies outside the parent's
        // background stays clear.
        if (parent && !parent->Background().isNull())
            m_background = BitmapFromImage(
                WrapBitmap(parent->Background()).copy(QRect(m_widget->pos(), ToQt(size))));
    }
    ApplyBackgroundToWidget();
    EnsureCaption();
    LayoutCaption();
    ReportPaint();
    // Child pages refresh after this bitmap is final because they copy from it. Only direct child
    // widgets are matched here, and each page's own refresh then reaches the pages nested inside
    // it.
    for (WindowSkin* skin : m_engine->Skins()) {
        DialogSkin* page = AsDialogSkin(skin);
        if (page && page->m_widget->parentWidget() == m_widget && page->m_style == kFrameStylePage)
            page->RefreshBackground();
    }
}

void DialogSkin::ApplyBackgroundToWidget() {
    // m_paletteChanged makes sure the plain palette is put back only once, after a background was
    // applied. A widget this skin never changed keeps whatever palette it has.
    if (!m_background.isNull() && m_drawBackground) {
        QPalette palette = m_plainPalette;
        // The brush keeps an image of its own: the bitmap changes with the next refresh.
        palette.setBrush(QPalette::Window, QBrush(ImageFromBitmap(m_background)));
        m_widget->setPalette(palette);
        m_paletteChanged = true;
    } else if (m_paletteChanged) {
        m_widget->setPalette(m_plainPalette);
        m_paletteChanged = false;
    }
    // Only a top-level, non-page dialog that draws a background and asks for alpha shaping gets a
    // mask.
    const bool shaped = m_widget->isWindow() && m_shapeFromAlpha && m_drawBackground &&
                        m_style != kFrameStylePage && !m_background.isNull();
    if (shaped) {
        // Set only when it changes: some platforms cannot shape windows and say so each time.
        const QRegion shape(QBitmap::fromImage(WrapBitmap(m_background).createAlphaMask()));
        if (m_widget->mask() != shape)
            m_widget->setMask(shape);
    } else if (!m_widget->mask().isEmpty()) {
        m_widget->clearMask();
    }
    if (SkinHost* host = m_engine->Host())
        host->Invalidate(m_hwnd, true);
}

// When the caption is not wanted, existing caption widgets are only hidden, never destroyed. Their
// QPointers may already be null if the widgets were deleted elsewhere.
void DialogSkin::EnsureCaption() {
    const bool wanted = WantsCaptionBar(m_engine, m_hwnd, m_widget->isWindow(), m_style);
    if (!wanted) {
        for (QWidget* w :
             {static_cast<QWidget*>(m_caption.data()), static_cast<QWidget*>(m_closeButton.data()),
              static_cast<QWidget*>(m_minimizeButton.data())})
            if (w)
                w->hide();
        return;
    }
    SkinHost* host = m_engine->Host();
    // The caption is built once and needs a host. If the host refuses the child window, the bar is
    // deleted and nothing is kept, so a later refresh tries again.
    if (!m_caption && host) {
        auto* bar = new CaptionBar(m_widget, host);
        const WindowHandle barHandle = host->AddChildWindow(static_cast<QWidget*>(bar), m_hwnd,
                                                            kCaptionBarId, "VantleCaption");
        if (!barHandle) {
            delete bar;
            return;
        }
        // The caption skin is handed to the engine with this dialog as its owner. The buttons are
        // children of the dialog widget, not of the bar.
        m_engine->Adopt(new CaptionSkin(m_engine, barHandle, bar, this));
        m_caption = bar;
        auto* close = new StripButton(m_widget);
        QObject::connect(close, &QAbstractButton::clicked, m_widget, [w = m_widget] {
            w->close();  // the window decides what closing means
        });
        auto* minimize = new StripButton(m_widget);
        QObject::connect(minimize, &QAbstractButton::clicked, m_widget,
                         [w = m_widget] { w->showMinimized(); });
        m_closeButton = close;
        m_minimizeButton = minimize;
        // A caption made after the window was shown shows with it.
        bar->setVisible(true);
    }
    // Reached when there is no host or creation failed.
    if (!m_caption)
        return;
    // Style and button strips are applied on every call, so a changed engine layout also reaches a
    // caption that already exists.
    const SkinLayout& layout = m_engine->Layout();
    m_caption->SetStyle(CaptionStyleOf(layout));
    m_caption->show();
    m_closeButton->SetStrip(m_engine->Images().Load(layout.closeButton.source),
                            layout.closeButton.frames, layout.closeButton.margins);
    m_minimizeButton->SetStrip(m_engine->Images().Load(layout.minimizeButton.source),
                               layout.minimizeButton.frames, layout.minimizeButton.margins);
}

void DialogSkin::LayoutCaption() {
    // Pages and child widgets get no caption layout.
    if (!m_caption || m_style == kFrameStylePage || !m_widget->isWindow())
        return;
    const CaptionPlaces places = PlaceCaption(m_engine, m_widget->width(), m_captionFlags);
    // The bar follows the window's width until the program places it itself; from then on
    // it keeps the place the program gave it.
    if (m_captionPlaced.isNull() || m_caption->geometry() == m_captionPlaced) {
        m_captionPlaced = ToQt(places.bar);
        m_caption->setGeometry(m_captionPlaced);
    }
    // Index 0 is close and index 1 is minimise, matching the order of places.shown and
    // places.buttons.
    StripButton* order[] = {m_closeButton.data(), m_minimizeButton.data()};
    for (int i = 0; i < 2; ++i) {
        StripButton* b = order[i];
        if (!b)
            continue;
        if (!places.shown[i]) {
            b->hide();
            continue;
        }
        b->setGeometry(ToQt(places.buttons[i]));
        b->show();
        b->raise();
    }
    // Raised after the buttons, above the dialog's other children.
    m_caption->raise();
}

// Flags are stored as close, maximize, minimize, with the defaults 1, 0 and 1. Only the layout is
// redone; the background is not.
void DialogSkin::SetCaptionFlags(int close, int maximize, int minimize) {
    m_captionFlags[0] = close;
    m_captionFlags[1] = maximize;
    m_captionFlags[2] = minimize;
    LayoutCaption();
}

// ---- caption bars ----

class CaptionSkin::Object final : public SkinCaptionBar {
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

// m_owner is a QPointer, so once the owning dialog is destroyed SetCaptionFlags does nothing.
CaptionSkin::CaptionSkin(Engine* engine, WindowHandle hwnd, CaptionBar* bar, DialogSkin* owner)
    : QtWindowSkin(engine, hwnd, bar, SkinKind::Caption),
      m_bar(bar),
      m_object(std::make_unique<Object>(this)),
      m_owner(owner) {}

CaptionSkin::~CaptionSkin() = default;

SkinWindowObject* CaptionSkin::KindObject(int number) {
    return number == kSkinCaptionBar ? m_object.get() : nullptr;
}

void CaptionSkin::SetCaptionFlags(int close, int maximize, int minimize) {
    if (m_owner)
        m_owner->SetCaptionFlags(close, maximize, minimize);
}

// Sets the bar widget's window title, while Title reads what the bar shows.
void CaptionSkin::SetTitle(const std::string& title) {
    m_widget->setWindowTitle(ToQt(title));
}

std::string CaptionSkin::Title() const {
    return FromQt(m_bar->ShownTitle());
}

}  // namespace kov::vantle
