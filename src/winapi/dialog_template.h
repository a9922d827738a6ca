// Dialog templates: one data table per template id with the dialog's kind, class, caption,
// font, size and its controls (id, kind, initial text, place). Sizes in a template are
// dialog units; the dialogs' own initialisation places their controls in pixels.
#pragma once

#include <string>
#include <vector>

#include "winapi/controls.h"
#include "winapi/geometry.h"

namespace kov {

struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::Label;
    std::string text;  // UTF-8; a rich-label prefix "[.]...[/.]" is kept as written
    Rect rect;         // dialog units
    bool visible = true;
    bool disabled = false;
};

struct DialogTemplate {
    int id = 0;
    bool child = false;     // a page inside another window; otherwise a pop-up
    bool visible = false;   // shown as soon as it is created (modeless only)
    std::string className;  // empty: the standard dialog class "#32770"
    std::string caption;
    std::string fontFace = "MS Shell Dlg";
    int fontPoints = 8;
    Size size;  // dialog units
    std::vector<ControlTemplate> controls;
};

// Adds or replaces the template of its id. Answers false for id 0.
bool RegisterDialogTemplate(const DialogTemplate& dialogTemplate);
// The template of an id, or null.
const DialogTemplate* FindDialogTemplate(int id);

// Dialog units to pixels with the base units of the 8-point dialog font (6 x 13 pixels).
Rect DialogUnitsToPixels(const Rect& rect);
Size DialogUnitsToPixels(const Size& size);

// The class name a control of a kind carries ("Static", "Button", "SimpleShape",
// "HyperLink").
const char* ControlClassName(ControlKind kind);

}  // namespace kov
