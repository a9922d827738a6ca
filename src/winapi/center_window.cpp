#include "winapi/center_window.h"

namespace kov {

Point CenteredTopLeft(const Rect& window, const std::optional<Rect>& owner, const Rect& workArea) {
    // Right and bottom edges are exclusive (one past the last pixel), so that a window as
    // wide as the work area fits it exactly and the clamps below never move it by one.
    const int areaLeft = workArea.x();
    const int areaTop = workArea.y();
    const int areaRight = workArea.x() + workArea.width();
    const int areaBottom = workArea.y() + workArea.height();
    const Rect& center = owner ? *owner : workArea;
    const int w = window.width();
    const int h = window.height();

    int x = (center.x() + center.x() + center.width()) / 2 - w / 2;
    int y = (center.y() + center.y() + center.height()) / 2 - h / 2;
    if (x + w > areaRight)
        x = areaRight - w;
    if (x < areaLeft)
        x = areaLeft;
    if (y + h > areaBottom)
        y = areaBottom - h;
    if (y < areaTop)
        y = areaTop;
    return Point(x, y);
}

}  // namespace kov
