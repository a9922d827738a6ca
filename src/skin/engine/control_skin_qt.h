// The controls of a skinned window on the Qt window layer, one class per kind: push buttons drawn
// from their image strips, "SimpleShape" pictures, and texts ("HyperLink" links and labels) drawn
// with their markup applied, all in place of the platform's drawing.
#pragma once

#include <memory>
#include <string>

#include "skin/engine/window_skin_qt.h"
#include "winapi/bitmap.h"

namespace kov::vantle {

// A control that shows a picture of the skin's images (a button's strip, a shape's picture),
// read anew from the current skin when the skin changes.
class PictureSkin : public QtWindowSkin {
protected:
    PictureSkin(Engine* engine, WindowHandle hwnd, QWidget* widget, SkinKind kind);

    // Takes the picture of a source; false, and the picture before kept, for an empty source
    // or one that cannot be read.
    bool LoadPicture(const std::string& source);
    const Bitmap& Picture() const { return m_picture; }

    int m_frames = 1;

private:
    void Reapply() override;

    std::string m_source;
    Bitmap m_picture;
};

class ButtonSkin final : public PictureSkin {
public:
    ButtonSkin(Engine* engine, WindowHandle hwnd, QWidget* widget);
    ~ButtonSkin() override;

    // A strip of `frames` equal frames side by side: normal, hover, pressed, disabled.
    bool SetImage(const std::string& source, int frames);
    // The frame the button shows in its present state; -1 for a widget that is no button.
    int CurrentFrame() const;
    std::intptr_t Execute(int command, const CommandArg& first, const CommandArg& second,
                          const CommandArg& third) override;

private:
    class Object;

    SkinWindowObject* KindObject(int interfaceNumber) override;
    bool PaintsItself() const override { return true; }
    void Paint(Canvas* canvas) override;

    std::unique_ptr<Object> m_object;
};

class ShapeSkin final : public PictureSkin {
public:
    ShapeSkin(Engine* engine, WindowHandle hwnd, QWidget* widget);
    ~ShapeSkin() override;

    void SetFrame(int index);
    void SetLayout(int drawMode, int frames);
    bool SetImage(const std::string& source);
    std::intptr_t Execute(int command, const CommandArg& first, const CommandArg& second,
                          const CommandArg& third) override;

private:
    class Object;

    SkinWindowObject* KindObject(int interfaceNumber) override;
    // Without a picture of its own the control draws itself.
    bool PaintsItself() const override { return !Picture().isNull(); }
    void Paint(Canvas* canvas) override;

    std::unique_ptr<Object> m_object;
    int m_frame = 0;
    int m_mode = kDrawNatural;
};

// Links (one line, the skin's link colour, underlined under the pointer) and labels
// (wrapped, the skin's text colour).
class TextSkin final : public QtWindowSkin {
public:
    TextSkin(Engine* engine, WindowHandle hwnd, QWidget* widget, bool link);

private:
    bool PaintsItself() const override { return true; }
    void Paint(Canvas* canvas) override;

    bool m_link;
};

}  // namespace kov::vantle
