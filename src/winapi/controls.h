// The control kinds a dialog template can hold: static label, push button, picture and
// link. A push button or a link reports a click to its dialog as WM_COMMAND with the
// control id and BN_CLICKED, sent before the click returns.
#pragma once

#include <string>

#include "winapi/geometry.h"
#include "winapi/win_types.h"

namespace kov {

enum class ControlKind { Label, PushButton, Picture, Link };

// Makes a control as a child window of a dialog (or any window) and gives its handle, or 0.
WindowHandle CreateControl(WindowHandle parent, ControlKind kind, int id, const std::string& text,
                           const Rect& rect, bool visible = true);

}  // namespace kov
