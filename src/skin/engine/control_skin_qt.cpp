/*
 * Skins Qt controls by kind, as QtWindowSkin subclasses that leave their drawing to the shared
 * ButtonFrame, PaintButton, PaintShape and PaintText helpers. Each skin fills a ControlFace with
 * the widget's text and enabled, pressed and hovered state before calling a helper. NewControlSkin
 * resolves the Qt widget of a native window before building a ButtonSkin, ShapeSkin or TextSkin.
 * PictureSkin stores the source of its picture so Reapply can reload it when the skin changes.
 * Buttons and shapes expose a nested forwarding Object through KindObject, and one Execute command
 * each.
 */
#include "skin/engine/control_skin_qt.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <algorithm>

#include "skin/engine/engine.h"
#include "skin/engine/skin_image.h"
#include "skin/engine/skin_parts.h"
#include "winapi/qt_bridge.h"

namespace kov::vantle {

WindowSkin* NewControlSkin(Engine* engine, WindowHandle hwnd, NativeWindow native, SkinKind kind) {
    // A native window with no Qt widget gets no skin, whatever its kind.
    QWidget* widget = WidgetOf(native);
    if (!widget)
        return nullptr;
    switch (kind) {
        case SkinKind::Button:
            return new ButtonSkin(engine, hwnd, widget);
        case SkinKind::Shape:
            return new ShapeSkin(engine, hwnd, widget);
        case SkinKind::Link:
            return new TextSkin(engine, hwnd, widget, true);
        case SkinKind::Label:
            return new TextSkin(engine, hwnd, widget, false);
        default:
            return nullptr;
    }
}

// ---- pictures of the skin ----

PictureSkin::PictureSkin(Engine* engine, WindowHandle hwnd, QWidget* widget, SkinKind kind)
    : QtWindowSkin(engine, hwnd, widget, kind) {}

// Fails for an empty or unreadable source, keeping the previous source and picture.
bool PictureSkin::LoadPicture(const std::string& source) {
    if (source.empty())
        return false;
    const Bitmap picture = m_engine->Images().Load(source);
    if (picture.isNull())
        return false;
    m_source = source;
    m_picture = picture;
    return true;
}

void PictureSkin::Reapply() {
    // Reloading from the saved source picks up the current skin's image; a control that never
    // loaded a picture only repaints.
    if (!m_source.empty())
        m_picture = m_engine->Images().Load(m_source);
    m_widget->update();
}

// ---- buttons ----

class ButtonSkin::Object final : public SkinImageButton {
public:
    // The Object forwards each interface call to the ButtonSkin that owns it.
    explicit Object(ButtonSkin* skin) : m_skin(skin) {}
    int InterfaceNumber() const override { return kInterface; }
    WindowHandle Window() const override { return m_skin->Handle(); }
    bool SetImage(const std::string& source, int frames) override {
        return m_skin->SetImage(source, frames);
    }
    int CurrentFrame() const override { return m_skin->CurrentFrame(); }

private:
    ButtonSkin* m_skin;
};

ButtonSkin::ButtonSkin(Engine* engine, WindowHandle hwnd, QWidget* widget)
    : PictureSkin(engine, hwnd, widget, SkinKind::Button),
      m_object(std::make_unique<Object>(this)) {
    // Hover events are switched on so the face's hovered flag changes and the hover frame shows.
    widget->setAttribute(Qt::WA_Hover, true);
}

ButtonSkin::~ButtonSkin() = default;

SkinWindowObject* ButtonSkin::KindObject(int number) {
    // Only the image-button interface number returns the Object.
    return number == kSkinImageButton ? m_object.get() : nullptr;
}

bool ButtonSkin::SetImage(const std::string& source, int frames) {
    if (!LoadPicture(source))
        return false;
    // The frame count is clamped to 1..64; for example, 0 frames becomes 1.
    m_frames = std::clamp(frames, 1, 64);
    m_widget->update();
    return true;
}

int ButtonSkin::CurrentFrame() const {
    auto* button = dynamic_cast<QAbstractButton*>(m_widget);
    if (!button)
        return -1;
    ControlFace face;
    face.enabled = button->isEnabled();
    face.pressed = button->isDown();
    face.hovered = Hovered();
    // ButtonFrame is told whether the button has its own picture, so it can use m_frames or the
    // skin's strip.
    return ButtonFrame(m_engine, !Picture().isNull(), m_frames, face);
}

std::intptr_t ButtonSkin::Execute(int command, const CommandArg&, const CommandArg& second,
                                  const CommandArg& third) {
    // Needs a text source and a numeric third argument; for example, 0x00010003 loads 3 frames.
    if (command != kCmdSetButtonImage || !second.isText || third.isText)
        return 0;
    // Low word: the frames; high word: 1, the frames lie side by side.
    return SetImage(second.text, static_cast<int>(third.number & 0xFFFF)) ? 1 : 0;
}

void ButtonSkin::Paint(Canvas* canvas) {
    auto* button = dynamic_cast<QAbstractButton*>(m_widget);
    if (!button)
        return;
    ControlFace face;
    face.text = FromQt(button->text());
    face.enabled = button->isEnabled();
    face.pressed = button->isDown();
    face.hovered = Hovered();
    // An empty Picture() is passed as it is; PaintButton decides how a button without its own
    // strip is drawn.
    PaintButton(m_engine, canvas, Picture(), m_frames, face, FromQt(m_widget->rect()));
}

// ---- pictures ----

class ShapeSkin::Object final : public SkinShape {
public:
    explicit Object(ShapeSkin* skin) : m_skin(skin) {}
    int InterfaceNumber() const override { return kInterface; }
    WindowHandle Window() const override { return m_skin->Handle(); }
    void SetFrame(int index) override { m_skin->SetFrame(index); }
    void SetLayout(int mode, int frames) override { m_skin->SetLayout(mode, frames); }
    bool SetImage(const std::string& source) override { return m_skin->SetImage(source); }

private:
    ShapeSkin* m_skin;
};

ShapeSkin::ShapeSkin(Engine* engine, WindowHandle hwnd, QWidget* widget)
    : PictureSkin(engine, hwnd, widget, SkinKind::Shape),
      m_object(std::make_unique<Object>(this)) {}

ShapeSkin::~ShapeSkin() = default;

SkinWindowObject* ShapeSkin::KindObject(int number) {
    return number == kSkinShape ? m_object.get() : nullptr;
}

void ShapeSkin::SetFrame(int index) {
    // A negative index is treated as 0.
    m_frame = std::max(index, 0);
    m_widget->update();
}

void ShapeSkin::SetLayout(int drawMode, int frames) {
    m_mode = drawMode;
    // The frame count is clamped to 1..64.
    m_frames = std::clamp(frames, 1, 64);
    m_widget->update();
}

bool ShapeSkin::SetImage(const std::string& source) {
    if (!LoadPicture(source))
        return false;
    m_widget->update();
    return true;
}

std::intptr_t ShapeSkin::Execute(int command, const CommandArg&, const CommandArg& second,
                                 const CommandArg&) {
    // The frame must be a number; any other command, or a text argument, returns 0.
    if (command != kCmdSetShapeFrame || second.isText)
        return 0;
    SetFrame(static_cast<int>(second.number));
    return 1;
}

void ShapeSkin::Paint(Canvas* canvas) {
    // The widget's current size goes to PaintShape, which places the picture within it by m_mode.
    PaintShape(canvas, Picture(), m_frames, m_frame, m_mode, FromQt(m_widget->size()));
}

// ---- links and labels ----

TextSkin::TextSkin(Engine* engine, WindowHandle hwnd, QWidget* widget, bool link)
    : QtWindowSkin(engine, hwnd, widget, link ? SkinKind::Link : SkinKind::Label), m_link(link) {
    // Only links need hover events, for the underline under the pointer.
    if (link)
        widget->setAttribute(Qt::WA_Hover, true);
}

void TextSkin::Paint(Canvas* canvas) {
    auto* label = dynamic_cast<QLabel*>(m_widget);
    if (!label)
        return;
    ControlFace face;
    face.text = FromQt(label->text());
    face.enabled = m_widget->isEnabled();
    face.hovered = Hovered();
    // m_link picks the link or label style in PaintText.
    PaintText(m_engine, canvas, m_link, face, FromQt(m_widget->rect()));
}

}  // namespace kov::vantle
