// The image mix-in of the skinned dialogs. CBaseUI gives a window's child controls their
// pictures: image strips for push buttons and single pictures for "SimpleShape" controls,
// by PNG resource id of the program. CBaseUIImpl<T> ties it to the window of the dialog
// class T that derives from it.
//
// With the skin engine the pictures go to the controls' engine objects. Without it the
// controls show them themselves (plain buttons draw the frame of their state, plain
// pictures show the image), so that a window without the engine is still usable.
#pragma once

#include <string>

#include "winapi/module.h"
#include "winapi/win_types.h"

namespace kov {

// The image source of a PNG resource of the program: "res://<module>/PNG/<id>".
std::string ProgramImageSource(int pngId);

// The rule for image sources handed to the engine: a source that does not begin with
// "res://" (without regard to case, and at least 7 characters long) and is a relative path
// is made absolute against the folder of the program file; every other source is passed
// unchanged. An empty source stays empty.
std::string ResolveImageSource(const std::string& source);

// The skin engine's packed frame value: frame count in the low 16 bits, 1 in the high 16.
constexpr std::intptr_t PackedFrameValue(int frames) {
    return static_cast<std::intptr_t>((1u << 16) | (static_cast<unsigned>(frames) & 0xFFFFu));
}

class CBaseUI {
public:
    virtual ~CBaseUI() = default;
    // The window whose child controls the image operations address.
    virtual WindowHandle GetUIWindow() const = 0;

    // Control controlId shows the PNG strip pngId of `frames` frames (normal, hover,
    // pressed, disabled). Nothing happens for a missing control, a control that is not an
    // image button, or an empty source.
    void SetButtonImage(int controlId, int pngId, int frames) const;
    void SetButtonImageSource(int controlId, const std::string& source, int frames) const;

    // "SimpleShape" control controlId shows PNG pngId; extra, when not 0, is passed on as
    // the picture's frame command (the program passes 0).
    void SetShapeImage(int controlId, int pngId, int extra = 0) const;
    void SetShapeImageSource(int controlId, const std::string& source, int extra = 0) const;
};

template <class T>
class CBaseUIImpl : public CBaseUI {
public:
    WindowHandle GetUIWindow() const override { return static_cast<const T*>(this)->m_hWnd; }
};

}  // namespace kov
