// The plain message box of the window layer: text, caption, an icon and the buttons chosen
// by the MB_* type. Returns the id of the button pressed (IDOK, IDCANCEL, IDYES, IDNO);
// closing the box answers as its last button would (IDOK, IDCANCEL or IDNO).
#pragma once

#include <string>

#include "winapi/win_types.h"

namespace kov {

int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption, UINT type);

}  // namespace kov
