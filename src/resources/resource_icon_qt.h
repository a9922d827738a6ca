// The program icon as the Qt window layer hands it to windows: every drawing of resource
// 128 in one QIcon.
#pragma once

#include <QIcon>

namespace kov {

// The program icon (resource 128) with all its drawings, 16 to 256 pixels.
QIcon LoadProgramIcon();

}  // namespace kov
