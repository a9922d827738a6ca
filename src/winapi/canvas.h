// The one drawing interface of the program: what a window's paint, the skin engine and the
// custom-drawn windows do to pixels. Fills, pictures (blended by their alpha and scaled
// smoothly when the target's size differs), text (one line or wrapped, aligned, elided)
// and clipping, in the logical pixels of the window. Each platform's window layer
// implements it over its own drawing (a toolkit painter, GDI on a device-independent
// bitmap); a canvas is lent for the length of a paint and never kept.
#pragma once

#include <string>
#include <vector>

#include "winapi/bitmap.h"
#include "winapi/geometry.h"

namespace kov {

// A font by families in order of preference (a face that is not installed falls to the
// next, and finally to the platform's face for the text's script), size in pixels.
struct Font {
    std::vector<std::string> families;
    int pixelSize = 12;
    bool bold = false;
    bool underline = false;
    friend bool operator==(const Font&, const Font&) = default;
};

// Text placement, combined with |.
enum TextFlag : int {
    kTextAlignLeft = 0x0001,
    kTextAlignRight = 0x0002,
    kTextAlignHCenter = 0x0004,
    kTextAlignTop = 0x0020,
    kTextAlignBottom = 0x0040,
    kTextAlignVCenter = 0x0080,
    kTextAlignCenter = kTextAlignHCenter | kTextAlignVCenter,
    kTextSingleLine = 0x0100,  // line breaks are spaces
    kTextWordWrap = 0x1000,    // wrapped at word boundaries (at characters for CJK)
};

// How a fill or a picture meets what is under it.
enum class BlendMode {
    Over,  // blended by alpha
    Copy,  // replaces the pixels, alpha included
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // The size of what is drawn on, in logical pixels.
    virtual Size SurfaceSize() const = 0;

    // Saves the clip and blend mode; Restore brings the last saved back.
    virtual void Save() = 0;
    virtual void Restore() = 0;
    // Drawing stays inside r as well as inside the clip so far.
    virtual void ClipTo(const Rect& r) = 0;
    virtual void SetBlendMode(BlendMode mode) = 0;

    virtual void FillRect(const Rect& r, Color color) = 0;
    // The part `source` of the picture (the whole one when source is empty) into `target`,
    // scaled smoothly when the sizes differ.
    virtual void DrawBitmap(const Rect& target, const Bitmap& bitmap, const Rect& source) = 0;
    void DrawBitmap(const Point& at, const Bitmap& bitmap) {
        DrawBitmap(Rect(at, bitmap.size()), bitmap, bitmap.rect());
    }
    void DrawBitmap(const Point& at, const Bitmap& bitmap, const Rect& source) {
        DrawBitmap(Rect(at, source.size()), bitmap, source);
    }

    // Text (UTF-8) inside box by flags (kText*).
    virtual void DrawText(const Rect& box, const std::string& text, const Font& font, Color color,
                          int flags) = 0;
    // The rectangle the text would take when drawn into box with these flags; an empty text
    // takes none (a rectangle of no size at the box's top left).
    virtual Rect MeasureText(const Rect& box, const std::string& text, const Font& font,
                             int flags) = 0;
    // The text shortened at its end with "…" until it fits width (itself when it fits).
    virtual std::string ElideText(const std::string& text, const Font& font, int width) = 0;

    // A copy of the pixels under r, at logical size.
    virtual Bitmap Grab(const Rect& r) = 0;
};

// Measuring without a paint: for the screen's resolution (an empty text takes none).
Rect MeasureScreenText(const Rect& box, const std::string& text, const Font& font, int flags);

// The platform's default user-interface font (the dialog font).
Font DefaultFont();

}  // namespace kov
