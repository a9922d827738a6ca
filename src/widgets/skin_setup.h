// The set-up steps every skinned dialog performs in its WM_INITDIALOG, and the table of the
// program's dialog classes with their skin settings.
#pragma once

#include "winapi/win_types.h"

namespace kov {

// Which caption buttons the skin's caption bar shows: close, maximise, minimise.
struct CaptionFlags {
    int close = 0;
    int maximize = 0;
    int minimize = 0;
    bool operator==(const CaptionFlags&) const = default;
};

enum class DialogKind { TopLevel, Page, Modal };
enum class Centring { None, WorkArea, Owner };

struct DialogClassSettings {
    const char* className;
    int templateId;
    DialogKind kind;
    int frameStyle;   // the final frame style AttachSkin leaves
    bool hasCaption;  // SetupCaption runs (top-level windows only)
    CaptionFlags caption;
    bool hasLaterCaption;  // the flags change once the dialog changes state
    CaptionFlags laterCaption;
    Centring centring;
};

// CMainDlg, the five pages and the two modal dialogs, in that order.
extern const DialogClassSettings kDialogClasses[8];
// The settings of a template's dialog class, or null.
const DialogClassSettings* FindDialogClass(int templateId);

// Hands the window to the skin engine: attaches it, sets its frame's options to (1, 1)
// and style 9, then the style to finalFrameStyle. Without the engine the window stays
// plain: its labels, links and buttons show their texts without the markup block, and a
// top-level window gets the window system's frame and caption, so that it can be moved and
// closed. Answers whether the engine took the window.
bool AttachSkin(WindowHandle hwnd, int finalFrameStyle);

// Finds the skin's caption bar (child 32700) of a top-level window; when it is there, the
// window's text and the bar's text become string 129 and the bar shows the buttons of
// `flags`. Answers whether the bar was there.
bool SetupCaption(WindowHandle hwnd, const CaptionFlags& flags);

// Only the caption flags, for a dialog that changes them later.
bool SetCaptionFlags(WindowHandle hwnd, const CaptionFlags& flags);

}  // namespace kov
