/*
 * Skins Qt controls by kind. NewControlSkin builds a ButtonSkin, ShapeSkin or TextSkin for a
 * widget, each a WindowSkin that paints onto a Canvas. PictureSkin keeps both a picture from the
 * engine's images and its source, so that Reapply can read it again when the skin changes. Buttons
 * and shapes offer a nested Object implementing their skin interface, found through KindObject,
 * that forwards calls to the skin. They also accept one Execute command each. A button with no
 * strip of its own falls back to the strip from the skin layout.
 */
#include "skin/engine/control_skin.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <algorithm>

#include "skin/engine/caption_bar.h"
#include "skin/engine/engine.h"
#include "skin/engine/skin_image.h"
#include "winapi/qt_bridge.h"

namespace kov::vantle {

// Kinds other than the four listed give nullptr; each call returns a newly allocated skin.
WindowSkin* NewControlSkin(Engine* engine, WindowHandle hwnd, QWidget* widget, SkinKind kind) {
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
    : WindowSkin(engine, hwnd, widget, kind) {}

// An empty source, or one that loads as a null bitmap, leaves both the previous source and picture
// unchanged.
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
    // The picture is reloaded from the stored source so a new skin's image takes effect; the
    // result replaces the picture even if it is null.
    if (!m_source.empty())
        m_picture = m_engine->Images().Load(m_source);
    m_widget->update();
}

// ---- buttons ----

class ButtonSkin::Object final : public SkinImageButton {
public:
    // Each Object keeps a back pointer to the skin that holds it in m_object, so it lives no
    // longer than that skin.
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
    // Hover events are switched on so the hover frame can be drawn.
    widget->setAttribute(Qt::WA_Hover, true);
}

ButtonSkin::~ButtonSkin() = default;

SkinWindowObject* ButtonSkin::KindObject(int number) {
    // Only kSkinImageButton yields the button's interface object; any other number gives nullptr.
    return number == kSkinImageButton ? m_object.get() : nullptr;
}

bool ButtonSkin::SetImage(const std::string& source, int frames) {
    if (!LoadPicture(source))
        return false;
    // The frame count is clamped to 1..64: 0 becomes 1, and 100 becomes 64.
    m_frames = std::clamp(frames, 1, 64);
    m_widget->update();
    return true;
}

int ButtonSkin::CurrentFrame() const {
    auto* button = dynamic_cast<QAbstractButton*>(m_widget);
    if (!button)
        return -1;
    // The frame count comes from the button's own strip, or from the skin layout when it has none.
    // With a 3-frame layout strip, a disabled button gives min(3, 2) = 2.
    const int frames = Picture().isNull() ? m_engine->Layout().button.frames : m_frames;
    const int state = ButtonStateFrame(button->isEnabled(), button->isDown(), Hovered());
    return std::min(state, frames - 1);
}

std::intptr_t ButtonSkin::Execute(int command, const CommandArg&, const CommandArg& second,
                                  const CommandArg& third) {
    // The second argument must be the image source as text, and the third must be numeric. A third
    // value of 0x00010004 gives 4 frames.
    if (command != kCmdSetButtonImage || !second.isText || third.isText)
        return 0;
    // Low word: the frames; high word: 1, the frames lie side by side.
    return SetImage(second.text, static_cast<int>(third.number & 0xFFFF)) ? 1 : 0;
}

void ButtonSkin::Paint(Canvas* canvas) {
    auto* button = dynamic_cast<QAbstractButton*>(m_widget);
    if (!button)
        return;
    const SkinLayout& layout = m_engine->Layout();
    // A button without a strip of its own wears the skin's.
    const bool own = !Picture().isNull();
    // Without its own strip, the button loads the skin's strip from the image store on each paint.
    const Bitmap strip = own ? Picture() : m_engine->Images().Load(layout.button.source);
    const int frames = own ? m_frames : layout.button.frames;
    const Rect all = FromQt(m_widget->rect());
    DrawButtonFace(canvas, strip, frames, CurrentFrame(), all, layout.button.margins);
    TextDefaults defaults = layout.text;
    // Button labels use the layout's button text colour in place of the general text colour.
    defaults.color = layout.buttonTextColor;
    StyledText label = StyleText(FromQt(button->text()), kRichTextMarkup, defaults);
    if (label.text.empty())
        return;
    // A disabled button's label is drawn at alpha 110.
    if (!button->isEnabled())
        label.color.alpha = 110;
    // While the button is pressed, its label shifts down 1 pixel.
    const Rect box = all.translated(0, button->isDown() ? 1 : 0);
    DrawStyled(canvas, label, box, TextFlags(kRichTextSingleLine, 3));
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
    // A negative index is raised to 0; there is no upper bound here.
    m_frame = std::max(index, 0);
    m_widget->update();
}

void ShapeSkin::SetLayout(int drawMode, int frames) {
    m_mode = drawMode;
    // The frame count is clamped to 1..64, as for buttons.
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
    // The frame index must be numeric; a text argument is refused with 0.
    if (command != kCmdSetShapeFrame || second.isText)
        return 0;
    SetFrame(static_cast<int>(second.number));
    return 1;
}

void ShapeSkin::Paint(Canvas* canvas) {
    // A null picture or frame draws nothing.
    const Bitmap frame = StripFrame(Picture(), m_frames, m_frame);
    if (frame.isNull())
        return;
    // RenderDrawMode fits the frame to the widget's size by m_mode, with no margins.
    canvas->DrawBitmap(Point(0, 0),
                       RenderDrawMode(frame, FromQt(m_widget->size()), m_mode, Margins()));
}

// ---- links and labels ----

TextSkin::TextSkin(Engine* engine, WindowHandle hwnd, QWidget* widget, bool link)
    : WindowSkin(engine, hwnd, widget, link ? SkinKind::Link : SkinKind::Label), m_link(link) {
    // Only links take hover events, since only they change under the pointer.
    if (link)
        widget->setAttribute(Qt::WA_Hover, true);
}

void TextSkin::Paint(Canvas* canvas) {
    auto* label = dynamic_cast<QLabel*>(m_widget);
    if (!label)
        return;
    TextDefaults defaults = m_engine->Layout().text;
    // A link takes the skin's link colour over the default text colour.
    if (m_link)
        defaults.color = m_engine->Layout().linkColor;
    StyledText styled = StyleText(FromQt(label->text()), kRichTextMarkup, defaults);
    // A link is underlined only while the pointer is over it.
    if (m_link && Hovered())
        styled.font.underline = true;
    if (!m_widget->isEnabled())
        styled.color.alpha = 110;
    // Links are drawn on one line; labels wrap from the top left.
    DrawStyled(canvas, styled, FromQt(m_widget->rect()),
               TextFlags(m_link ? kRichTextSingleLine : kRichTextWrap, kRichTextTopLeft));
}

}  // namespace kov::vantle
