#include "skin/engine/window_skin.h"

#include <QBitmap>
#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include "skin/engine/caption_bar.h"
#include "skin/engine/engine.h"
#include "skin/engine/skin_image.h"
#include "skin/skin_host.h"

namespace kov::vantle {
namespace {

class BaseObject final : public SkinBaseObject {
public:
    explicit BaseObject(WindowSkin* skin) : m_skin(skin) {}
    int InterfaceNumber() const override { return kInterface; }
    WindowHandle Window() const override { return m_skin->Handle(); }
    SkinWindowObject* QueryObject(int number) override { return m_skin->Object(number); }
    void ApplySkin() override { m_skin->Apply(); }
    void SetPaintCallback(PaintCallback callback) override {
        m_skin->SetPaintCallback(std::move(callback));
    }

private:
    WindowSkin* m_skin;
};

class CommandsObject final : public SkinCommands {
public:
    explicit CommandsObject(WindowSkin* skin) : m_skin(skin) {}
    int InterfaceNumber() const override { return kInterface; }
    WindowHandle Window() const override { return m_skin->Handle(); }
    std::intptr_t Execute(int command, const CommandArg& a, const CommandArg& b,
                          const CommandArg& c) override {
        return m_skin->Execute(command, a, b, c);
    }

private:
    WindowSkin* m_skin;
};

class FrameObject final : public SkinFrame {
public:
    explicit FrameObject(WindowSkin* skin) : m_skin(skin) {}
    int InterfaceNumber() const override { return kInterface; }
    WindowHandle Window() const override { return m_skin->Handle(); }
    void SetFrameOptions(int draw, int shape) override { m_skin->SetFrameOptions(draw, shape); }
    void SetFrameStyle(int style) override { m_skin->SetFrameStyle(style); }
    int FrameStyle() const override { return m_skin->FrameStyle(); }
    bool SetBackgroundImage(const std::string& source, int mode, const QMargins& margins) override {
        return m_skin->SetBackground(source, mode, margins);
    }

private:
    WindowSkin* m_skin;
};

class CaptionObject final : public SkinCaptionBar {
public:
    explicit CaptionObject(WindowSkin* skin) : m_skin(skin) {}
    int InterfaceNumber() const override { return kInterface; }
    WindowHandle Window() const override { return m_skin->Handle(); }
    void SetCaptionFlags(int close, int maximize, int minimize) override {
        m_skin->SetCaptionFlags(close, maximize, minimize);
    }
    void SetTitle(const QString& title) override { m_skin->SetTitle(title); }
    QString Title() const override { return m_skin->Title(); }

private:
    WindowSkin* m_skin;
};

class ButtonObject final : public SkinImageButton {
public:
    explicit ButtonObject(WindowSkin* skin) : m_skin(skin) {}
    int InterfaceNumber() const override { return kInterface; }
    WindowHandle Window() const override { return m_skin->Handle(); }
    bool SetImage(const std::string& source, int frames) override {
        return m_skin->SetButtonImage(source, frames);
    }
    int CurrentFrame() const override { return m_skin->CurrentButtonFrame(); }

private:
    WindowSkin* m_skin;
};

class ShapeObject final : public SkinShape {
public:
    explicit ShapeObject(WindowSkin* skin) : m_skin(skin) {}
    int InterfaceNumber() const override { return kInterface; }
    WindowHandle Window() const override { return m_skin->Handle(); }
    void SetFrame(int index) override { m_skin->SetShapeFrame(index); }
    void SetLayout(int mode, int frames) override { m_skin->SetShapeLayout(mode, frames); }
    bool SetImage(const std::string& source) override { return m_skin->SetShapeImage(source); }

private:
    WindowSkin* m_skin;
};

}  // namespace

class WindowSkin::Objects {
public:
    explicit Objects(WindowSkin* skin) : base(skin), commands(skin) {
        switch (skin->Kind()) {
            case SkinKind::Dialog:
                frame = std::make_unique<FrameObject>(skin);
                break;
            case SkinKind::Caption:
                caption = std::make_unique<CaptionObject>(skin);
                break;
            case SkinKind::Button:
                button = std::make_unique<ButtonObject>(skin);
                break;
            case SkinKind::Shape:
                shape = std::make_unique<ShapeObject>(skin);
                break;
            default:
                break;
        }
    }
    BaseObject base;
    CommandsObject commands;
    std::unique_ptr<FrameObject> frame;
    std::unique_ptr<CaptionObject> caption;
    std::unique_ptr<ButtonObject> button;
    std::unique_ptr<ShapeObject> shape;
};

SkinKind KindOfControlClass(const std::string& className) {
    if (className == "Button")
        return SkinKind::Button;
    if (className == "SimpleShape")
        return SkinKind::Shape;
    if (className == "HyperLink")
        return SkinKind::Link;
    if (className == "Static")
        return SkinKind::Label;
    return SkinKind::Other;
}

WindowSkin::WindowSkin(Engine* engine, WindowHandle hwnd, QWidget* widget, SkinKind kind)
    : QObject(widget), m_engine(engine), m_hwnd(hwnd), m_widget(widget), m_kind(kind) {
    m_objects = std::make_unique<Objects>(this);
    if (kind == SkinKind::Dialog) {
        m_plainPalette = widget->palette();
        m_style = widget->isWindow() ? kFrameStylePopup : kFrameStylePage;
    }
    if (kind == SkinKind::Button || kind == SkinKind::Link)
        widget->setAttribute(Qt::WA_Hover, true);
    widget->installEventFilter(this);
}

WindowSkin::~WindowSkin() {
    m_engine->Forget(this);
}

SkinWindowObject* WindowSkin::Object(int number) {
    switch (number) {
        case kSkinBaseObject:
            return &m_objects->base;
        case kSkinCommands:
            return &m_objects->commands;
        case kSkinFrame:
            return m_objects->frame.get();
        case kSkinCaptionBar:
            return m_objects->caption.get();
        case kSkinImageButton:
            return m_objects->button.get();
        case kSkinShape:
            return m_objects->shape.get();
        default:
            return nullptr;
    }
}

void WindowSkin::Apply() {
    // The window and every skinned window inside it, each from the current skin.
    for (WindowSkin* skin : m_engine->Skins()) {
        if (skin != this && !m_widget->isAncestorOf(skin->Widget()))
            continue;
        if (!skin->m_imageSource.empty())
            skin->m_strip = m_engine->Images().Load(skin->m_imageSource);
        if (skin->m_kind == SkinKind::Dialog)
            skin->RefreshBackground();
        skin->m_widget->update();
    }
}

// ---- dialogs ----

void WindowSkin::SetFrameOptions(int drawBackground, int shapeFromAlpha) {
    m_drawBackground = drawBackground != 0;
    m_shapeFromAlpha = shapeFromAlpha != 0;
    RefreshBackground();
}

void WindowSkin::SetFrameStyle(int style) {
    m_style = style;
    RefreshBackground();
}

bool WindowSkin::SetBackground(const std::string& source, int drawMode, const QMargins& margins) {
    const bool readable = source.empty() || !m_engine->Images().Load(source).isNull();
    m_bgSource = readable ? source : std::string();
    m_bgMode = drawMode;
    m_bgMargins = margins;
    RefreshBackground();
    return readable;
}

void WindowSkin::SetPaintCallback(SkinBaseObject::PaintCallback callback) {
    m_paintCallback = std::move(callback);
    ReportPaint();
}

void WindowSkin::ReportPaint() {
    SkinHost* host = m_engine->Host();
    if (!m_paintCallback || !host || m_background.isNull() || m_style == kFrameStylePage)
        return;
    const QRect painted(QPoint(0, 0), m_background.size());
    QImage surface = m_background;
    host->WithPaintContext(m_hwnd, &surface, painted,
                           [this, &painted](DcHandle dc) { m_paintCallback(dc, painted); });
}

void WindowSkin::RefreshBackground() {
    if (m_kind != SkinKind::Dialog)
        return;
    const QSize size = m_widget->size();
    m_background = QImage();
    if (!size.isEmpty() && m_style != kFrameStylePage) {
        const SkinLayout& layout = m_engine->Layout();
        const bool own = !m_bgSource.empty();
        const QImage picture = m_engine->Images().Load(own ? m_bgSource : layout.frame.source);
        if (!picture.isNull())
            m_background = RenderDrawMode(picture, size, own ? m_bgMode : layout.frame.drawMode,
                                          own ? m_bgMargins : layout.frame.margins);
    } else if (!size.isEmpty()) {
        WindowSkin* parent = m_engine->FindByWidget(m_widget->parentWidget());
        if (parent && !parent->Background().isNull())
            m_background = parent->Background().copy(QRect(m_widget->pos(), size));
    }
    ApplyBackgroundToWidget();
    EnsureCaption();
    LayoutCaption();
    ReportPaint();
    for (WindowSkin* skin : m_engine->Skins())
        if (skin->m_kind == SkinKind::Dialog && skin->m_widget->parentWidget() == m_widget &&
            skin->m_style == kFrameStylePage)
            skin->RefreshBackground();
}

void WindowSkin::ApplyBackgroundToWidget() {
    if (!m_background.isNull() && m_drawBackground) {
        QPalette palette = m_plainPalette;
        palette.setBrush(QPalette::Window, QBrush(m_background));
        m_widget->setPalette(palette);
        m_paletteChanged = true;
    } else if (m_paletteChanged) {
        m_widget->setPalette(m_plainPalette);
        m_paletteChanged = false;
    }
    const bool shaped = m_widget->isWindow() && m_shapeFromAlpha && m_drawBackground &&
                        m_style != kFrameStylePage && !m_background.isNull() &&
                        m_background.hasAlphaChannel();
    if (shaped) {
        // Set only when it changes: some platforms cannot shape windows and say so each time.
        const QRegion shape(QBitmap::fromImage(m_background.createAlphaMask()));
        if (m_widget->mask() != shape)
            m_widget->setMask(shape);
    } else if (!m_widget->mask().isEmpty()) {
        m_widget->clearMask();
    }
    if (SkinHost* host = m_engine->Host())
        host->Invalidate(m_hwnd, true);
}

CaptionBar* WindowSkin::Caption() const {
    return m_caption.data();
}

void WindowSkin::EnsureCaption() {
    const bool wanted =
        m_widget->isWindow() && m_style != kFrameStylePage &&
        m_engine->IsDialogClass(m_engine->Host() ? m_engine->Host()->WindowClassName(m_hwnd)
                                                 : std::string());
    if (!wanted) {
        for (QWidget* w :
             {static_cast<QWidget*>(m_caption.data()), static_cast<QWidget*>(m_closeButton.data()),
              static_cast<QWidget*>(m_minimizeButton.data())})
            if (w)
                w->hide();
        return;
    }
    SkinHost* host = m_engine->Host();
    if (!m_caption && host) {
        auto* bar = new CaptionBar(m_widget, host);
        const WindowHandle barHandle =
            host->AddChildWindow(bar, m_hwnd, kCaptionBarId, "VantleCaption");
        if (!barHandle) {
            delete bar;
            return;
        }
        auto* barSkin = new WindowSkin(m_engine, barHandle, bar, SkinKind::Caption);
        barSkin->SetOwner(this);
        m_engine->Adopt(barSkin);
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
    if (!m_caption)
        return;
    const SkinLayout& layout = m_engine->Layout();
    CaptionBar::Style style;
    style.color = layout.titleColor;
    style.font = MakeFont(layout.text.families, layout.titlePixelSize, layout.titleBold);
    style.left = layout.titleLeft;
    m_caption->SetStyle(style);
    m_caption->show();
    m_closeButton->SetStrip(m_engine->Images().Load(layout.closeButton.source),
                            layout.closeButton.frames, layout.closeButton.margins);
    m_minimizeButton->SetStrip(m_engine->Images().Load(layout.minimizeButton.source),
                               layout.minimizeButton.frames, layout.minimizeButton.margins);
}

void WindowSkin::LayoutCaption() {
    if (!m_caption || m_style == kFrameStylePage || !m_widget->isWindow())
        return;
    const SkinLayout& layout = m_engine->Layout();
    const int width = m_widget->width();
    // The bar follows the window's width until the program places it itself; from then on
    // it keeps the place the program gave it.
    if (m_captionPlaced.isNull() || m_caption->geometry() == m_captionPlaced) {
        m_captionPlaced =
            QRect(0, 0, std::max(width - layout.captionButtonsWidth, 0), layout.captionHeight);
        m_caption->setGeometry(m_captionPlaced);
    }
    int right = width - 4;
    StripButton* order[] = {m_closeButton.data(), m_minimizeButton.data()};
    const bool shown[] = {m_captionFlags[0] != 0, m_captionFlags[2] != 0};
    for (int i = 0; i < 2; ++i) {
        StripButton* b = order[i];
        if (!b)
            continue;
        const QImage face =
            StripFrame(i == 0 ? m_engine->Images().Load(layout.closeButton.source)
                              : m_engine->Images().Load(layout.minimizeButton.source),
                       i == 0 ? layout.closeButton.frames : layout.minimizeButton.frames, 0);
        const QSize size = face.isNull() ? QSize(26, 22) : face.size();
        if (!shown[i]) {
            b->hide();
            continue;
        }
        right -= size.width();
        b->setGeometry(right, std::max((layout.captionHeight - size.height()) / 2, 0), size.width(),
                       size.height());
        b->show();
        b->raise();
    }
    m_caption->raise();
}

void WindowSkin::SetCaptionFlags(int close, int maximize, int minimize) {
    if (m_kind == SkinKind::Caption) {
        if (m_owner)
            m_owner->SetCaptionFlags(close, maximize, minimize);
        return;
    }
    m_captionFlags[0] = close;
    m_captionFlags[1] = maximize;
    m_captionFlags[2] = minimize;
    LayoutCaption();
}

void WindowSkin::SetTitle(const QString& title) {
    m_widget->setWindowTitle(title);
}

QString WindowSkin::Title() const {
    if (auto* bar = dynamic_cast<CaptionBar*>(m_widget))
        return bar->ShownTitle();
    return m_widget->windowTitle();
}

std::intptr_t WindowSkin::Execute(int command, const CommandArg& first, const CommandArg& second,
                                  const CommandArg& third) {
    (void)first;
    switch (command) {
        case kCmdSetButtonImage:
            if (m_kind != SkinKind::Button || !second.isText || third.isText)
                return 0;
            // Low word: the frames; high word: 1, the frames lie side by side.
            return SetButtonImage(second.text, static_cast<int>(third.number & 0xFFFF)) ? 1 : 0;
        case kCmdSetShapeFrame:
            if (m_kind != SkinKind::Shape || second.isText)
                return 0;
            SetShapeFrame(static_cast<int>(second.number));
            return 1;
        default:
            return 0;
    }
}

bool WindowSkin::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_widget)
        return false;
    switch (event->type()) {
        case QEvent::Resize:
            if (m_kind == SkinKind::Dialog)
                RefreshBackground();
            break;
        case QEvent::Move:
            if (m_kind == SkinKind::Dialog && m_style == kFrameStylePage)
                RefreshBackground();
            break;
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
            m_hovered = event->type() == QEvent::HoverEnter;
            m_widget->update();
            break;
        case QEvent::Paint:
            if (m_kind == SkinKind::Button || m_kind == SkinKind::Link ||
                m_kind == SkinKind::Label || (m_kind == SkinKind::Shape && !m_strip.isNull())) {
                QPainter painter(m_widget);
                PaintControl(&painter);
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}

}  // namespace kov::vantle
