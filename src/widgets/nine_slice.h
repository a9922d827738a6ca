// How a button face drawn at another size keeps its corners: nine parts with margins of a
// fixed width, corners at their size, edges and middle stretched. Each platform's plain
// controls draw the parts their own way.
#pragma once

#include <functional>

#include "winapi/geometry.h"

namespace kov {

// Calls draw for each part as (where it goes, where it comes from). A face of the target's
// size, or one too small for its margins, is one part: the whole source into the target.
inline void ForEachNineSlicePart(
    const Rect& source, const Rect& target, int margin,
    const std::function<void(const Rect& to, const Rect& from)>& draw) {
    const int m = margin;
    if (source.size() == target.size() || source.width() <= 2 * m || source.height() <= 2 * m ||
        target.width() <= 2 * m || target.height() <= 2 * m) {
        draw(target, source);
        return;
    }
    const int sx[] = {source.left(), source.left() + m, source.right() + 1 - m};
    const int sw[] = {m, source.width() - 2 * m, m};
    const int sy[] = {source.top(), source.top() + m, source.bottom() + 1 - m};
    const int sh[] = {m, source.height() - 2 * m, m};
    const int tx[] = {target.left(), target.left() + m, target.right() + 1 - m};
    const int tw[] = {m, target.width() - 2 * m, m};
    const int ty[] = {target.top(), target.top() + m, target.bottom() + 1 - m};
    const int th[] = {m, target.height() - 2 * m, m};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            draw(Rect(tx[col], ty[row], tw[col], th[row]),
                 Rect(sx[col], sy[row], sw[col], sh[row]));
}

}  // namespace kov
