// The controls of a skinned window on the Win32 window layer, one class per kind: push
// buttons drawn from their image strips, "SimpleShape" pictures, and texts ("HyperLink"
// links and labels) drawn with their markup applied. Each puts a painter into the layer in
// place of the control's own look; a picture without an image of its own keeps its look.
#include <algorithm>

#include "skin/engine/engine.h"
#include "skin/engine/skin_image.h"
#include "skin/engine/skin_parts.h"
#include "skin/engine/window_skin_win.h"

namespace kov::vantle {
namespace {

class ControlSkin : public Win32WindowSkin {
public:
    ~ControlSkin() override {
        if (SkinHost* host = m_engine->Host())
            host->SetControlPainter(m_hwnd, {});
    }

protected:
    ControlSkin(Engine* engine, WindowHandle hwnd, SkinKind kind)
        : Win32WindowSkin(engine, hwnd, kind) {}

    // Puts the kind's painting into the layer (on), or gives the control its own look back.
    void Draw(bool on) {
        SkinHost* host = m_engine->Host();
        if (!host)
            return;
        if (on)
            host->SetControlPainter(m_hwnd, [this](Canvas& canvas, const SkinWindowState& state) {
                m_state = state;
                Paint(canvas, state);
            });
        else
            host->SetControlPainter(m_hwnd, {});
    }
    virtual void Paint(Canvas& canvas, const SkinWindowState& state) = 0;

    ControlFace Face(const SkinWindowState& state) const {
        ControlFace face;
        face.text = WindowText(Hwnd());
        face.enabled = state.enabled;
        face.pressed = state.pressed;
        face.hovered = state.hover;
        return face;
    }

    // The state the control was last drawn in, which the layer draws anew at each change.
    SkinWindowState m_state;
};

// A control that shows a picture of the skin's images, read anew when the skin changes.
class PictureSkin : public ControlSkin {
protected:
    using ControlSkin::ControlSkin;

    bool LoadPicture(const std::string& source) {
        if (source.empty())
            return false;
        const Bitmap picture = m_engine->Images().Load(source);
        if (picture.isNull())
            return false;
        m_source = source;
        m_picture = picture;
        return true;
    }
    const Bitmap& Picture() const { return m_picture; }
    void Reapply() override {
        if (!m_source.empty())
            m_picture = m_engine->Images().Load(m_source);
        Repaint();
    }

    int m_frames = 1;

private:
    std::string m_source;
    Bitmap m_picture;
};

class ButtonSkin final : public PictureSkin {
public:
    ButtonSkin(Engine* engine, WindowHandle hwnd) : PictureSkin(engine, hwnd, SkinKind::Button) {
        Draw(true);
    }

    bool SetImage(const std::string& source, int frames) {
        if (!LoadPicture(source))
            return false;
        m_frames = std::clamp(frames, 1, 64);
        Repaint();
        return true;
    }
    int CurrentFrame() const {
        SkinWindowState state = m_state;
        state.enabled = ::IsWindowEnabled(Hwnd()) != 0;
        return ButtonFrame(m_engine, !Picture().isNull(), m_frames, Face(state));
    }
    std::intptr_t Execute(int command, const CommandArg&, const CommandArg& second,
                          const CommandArg& third) override {
        if (command != kCmdSetButtonImage || !second.isText || third.isText)
            return 0;
        // Low word: the frames; high word: 1, the frames lie side by side.
        return SetImage(second.text, static_cast<int>(third.number & 0xFFFF)) ? 1 : 0;
    }

private:
    class Object final : public SkinImageButton {
    public:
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

    SkinWindowObject* KindObject(int number) override {
        return number == kSkinImageButton ? &m_object : nullptr;
    }
    void Paint(Canvas& canvas, const SkinWindowState& state) override {
        PaintButton(m_engine, &canvas, Picture(), m_frames, Face(state),
                    Rect(Point(0, 0), canvas.SurfaceSize()));
    }

    Object m_object{this};
};

class ShapeSkin final : public PictureSkin {
public:
    ShapeSkin(Engine* engine, WindowHandle hwnd) : PictureSkin(engine, hwnd, SkinKind::Shape) {}

    void SetFrame(int index) {
        m_frame = std::max(index, 0);
        Repaint();
    }
    void SetLayout(int drawMode, int frames) {
        m_mode = drawMode;
        m_frames = std::clamp(frames, 1, 64);
        Repaint();
    }
    bool SetImage(const std::string& source) {
        if (!LoadPicture(source))
            return false;
        // Without a picture of its own the control draws itself.
        Draw(true);
        Repaint();
        return true;
    }
    std::intptr_t Execute(int command, const CommandArg&, const CommandArg& second,
                          const CommandArg&) override {
        if (command != kCmdSetShapeFrame || second.isText)
            return 0;
        SetFrame(static_cast<int>(second.number));
        return 1;
    }

private:
    class Object final : public SkinShape {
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

    SkinWindowObject* KindObject(int number) override {
        return number == kSkinShape ? &m_object : nullptr;
    }
    void Paint(Canvas& canvas, const SkinWindowState&) override {
        PaintShape(&canvas, Picture(), m_frames, m_frame, m_mode, canvas.SurfaceSize());
    }

    Object m_object{this};
    int m_frame = 0;
    int m_mode = kDrawNatural;
};

// Links (one line, the skin's link colour, underlined under the pointer) and labels
// (wrapped, the skin's text colour).
class TextSkin final : public ControlSkin {
public:
    TextSkin(Engine* engine, WindowHandle hwnd, bool link)
        : ControlSkin(engine, hwnd, link ? SkinKind::Link : SkinKind::Label), m_link(link) {
        Draw(true);
    }

private:
    void Paint(Canvas& canvas, const SkinWindowState& state) override {
        PaintText(m_engine, &canvas, m_link, Face(state), Rect(Point(0, 0), canvas.SurfaceSize()));
    }

    bool m_link;
};

}  // namespace

WindowSkin* NewControlSkin(Engine* engine, WindowHandle hwnd, NativeWindow native, SkinKind kind) {
    if (!native)
        return nullptr;
    switch (kind) {
        case SkinKind::Button:
            return new ButtonSkin(engine, hwnd);
        case SkinKind::Shape:
            return new ShapeSkin(engine, hwnd);
        case SkinKind::Link:
            return new TextSkin(engine, hwnd, true);
        case SkinKind::Label:
            return new TextSkin(engine, hwnd, false);
        default:
            return nullptr;
    }
}

}  // namespace kov::vantle
