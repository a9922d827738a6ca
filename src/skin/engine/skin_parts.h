// What the skinned windows of every platform draw and where they put it, worked out from the
// skin alone: a dialog's background, its caption bar and caption buttons, the faces of
// buttons, pictures, links and labels, and the message box. The platform files
// (dialog_skin_*, control_skin_*, message_box_*) only place windows and paint with these.
#pragma once

#include <string>

#include "skin/engine/rich_text.h"
#include "skin/skin_engine.h"
#include "winapi/bitmap.h"
#include "winapi/canvas.h"
#include "winapi/geometry.h"

namespace kov {
class SkinHost;
}

namespace kov::vantle {

class Engine;
struct SkinLayout;

// ---- dialogs ----

// The picture behind a pop-up dialog at `size`: its own (a source of SetBackgroundImage, with
// its draw mode and margins) or, with an empty source, the skin's frame. Null when the
// picture cannot be read or the size is empty.
Bitmap RenderDialogBackground(Engine* engine, const std::string& source, int drawMode,
                              const Margins& margins, const Size& size);

// Whether a window gets the caption bar: a top-level window of a dialog class that is no page.
bool WantsCaptionBar(Engine* engine, WindowHandle hwnd, bool topLevel, int frameStyle);

// Gives the program's paint callback the background just painted, in a paint context of the
// window layer.
void ReportBackground(SkinHost* host, WindowHandle hwnd, const Bitmap& background,
                      const SkinBaseObject::PaintCallback& callback);

// How the title is drawn in the caption bar.
struct CaptionStyle {
    Color color;
    Font font;
    int left = 10;
};
CaptionStyle CaptionStyleOf(const SkinLayout& layout);
// Draws the title into the bar's rectangle, shortened to fit.
void DrawCaptionTitle(Canvas* canvas, const CaptionStyle& style, const Rect& bar,
                      const std::string& title);

// The caption bar across a window of `width` and its buttons at the right end, close
// first, then minimise to its left, each as large as the first frame of its strip.
enum CaptionButton { kCaptionClose = 0, kCaptionMinimize = 1 };
struct CaptionPlaces {
    Rect bar;
    Rect buttons[2];
    bool shown[2] = {false, false};
};
// flags: (close, maximize, minimize) as SkinCaptionBar::SetCaptionFlags takes them.
CaptionPlaces PlaceCaption(Engine* engine, int width, const int flags[3]);
// The strip of a caption button and its frame count.
Bitmap CaptionButtonStrip(Engine* engine, CaptionButton button, int* frames);

// ---- controls ----

// What a control shows now.
struct ControlFace {
    std::string text;
    bool enabled = true;
    bool pressed = false;
    bool hovered = false;
};

// The frame a skinned push button shows: its own strip's (frames > 0) or the skin's.
int ButtonFrame(Engine* engine, bool ownStrip, int ownFrames, const ControlFace& face);
// A push button: its own strip (when not null) or the skin's, and its label.
void PaintButton(Engine* engine, Canvas* canvas, const Bitmap& ownStrip, int ownFrames,
                 const ControlFace& face, const Rect& all);
// One frame of a picture's strip by its draw mode into a control of `size`.
void PaintShape(Canvas* canvas, const Bitmap& picture, int frames, int frame, int drawMode,
                const Size& size);
// A link (one line, the link colour, underlined under the pointer) or a label (wrapped).
void PaintText(Engine* engine, Canvas* canvas, bool link, const ControlFace& face, const Rect& all);
// A button label: centred, one line, greyed when disabled, a pixel lower when pressed.
void DrawButtonLabel(Canvas* canvas, StyledText label, const Rect& all, bool enabled, bool pressed);

// ---- the message box ----

struct MessageBoxPlan {
    Size size;
    Bitmap frame;  // the skin's frame picture (null without one)
    Bitmap icon;   // null without an icon
    Point iconAt;
    StyledText text;
    Rect textBox;
    Rect bar;  // the caption bar
    Rect close;
    Rect ok;
    StyledText okLabel;
};
// The box for a text and flags (MB_ICONERROR, MB_ICONWARNING): text beside the icon, wrapped
// at the skin's width, the box grown around it.
MessageBoxPlan PlanMessageBox(Engine* engine, const std::string& text, UINT flags);
// The frame and the icon and text over it (not the caption, nor the buttons).
void PaintMessageBoxBody(Engine* engine, Canvas* canvas, const MessageBoxPlan& plan);
// The window shape of the box: its frame as drawn, when the frame is a nine-slice; else null.
Bitmap MessageBoxShape(Engine* engine, const MessageBoxPlan& plan);

}  // namespace kov::vantle
