// The program's dialog templates 129, 201, 202, 214, 215, 216, 227 and 228: each window's
// kind, class, font and size, and its controls with their ids, kinds and initial texts.
// Control places are those the windows give them in pixels, kept here in dialog units;
// every window still moves its controls in pixels when it initialises.
#pragma once

#include <vector>

#include "winapi/dialog_template.h"

namespace kov {

// The templates, in id order.
const std::vector<DialogTemplate>& ProgramDialogTemplates();

// Registers every template with the window layer (adding or replacing by id). Safe to call
// more than once.
void RegisterProgramTemplates();

// Pixels to dialog units of the 8-point dialog font, rounded up so that the units give
// back the pixels (or one more) through DialogUnitsToPixels.
Rect PixelsToDialogUnits(const Rect& pixels);

}  // namespace kov
