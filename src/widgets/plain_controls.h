// How a dialog's windows look when the skin engine is not loaded. The controls keep their
// texts exactly as the program set them (GetWindowText answers the marked-up text); only
// their drawing changes: labels, links and buttons show the text after the markup block in
// the block's font and colour, and a button given an image strip shows the frame of its
// state (normal, hover, pressed, disabled) under its text. A top-level window takes the
// window system's frame. Each platform's window layer does it with its own controls.
#pragma once

#include "winapi/bitmap.h"
#include "winapi/win_types.h"

namespace kov {

// Takes over the drawing of every label, link and push button of the window. Answers how
// many controls were taken; a control already taken is counted once only.
int PresentControlsPlainly(WindowHandle dialog);

// Gives a plainly drawn button a strip of `frames` equal frames side by side. False when
// the control is not a push button or the strip is empty.
bool SetPlainButtonImage(WindowHandle button, const Bitmap& strip, int frames);
// The frame a plainly drawn button shows now (0 normal, 1 hover, 2 pressed, 3 disabled,
// each limited to the strip's frames); -1 without a strip.
int PlainButtonFrame(WindowHandle button);

// A frameless top-level window takes the window system's frame and caption (without a
// maximise button): without the skin's caption it could be neither moved by its title nor
// closed. Child windows and framed windows are left as they are.
void GivePlainFrame(WindowHandle hwnd);

}  // namespace kov
