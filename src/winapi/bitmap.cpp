/*
 * A Bitmap is a width × height vector of premultiplied pixels in rows from the top; a null one has
 * no pixels at all.
 */
#include "winapi/bitmap.h"

#include <algorithm>

namespace kov {

Bitmap::Bitmap(int width, int height) {
    // A non-positive side leaves a null bitmap.
    if (width <= 0 || height <= 0)
        return;
    m_width = width;
    m_height = height;
    // The product is taken in size_t so large sides cannot overflow int; 0 is a transparent pixel.
    m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

void Bitmap::Fill(Color color) {
    std::fill(m_pixels.begin(), m_pixels.end(), color.Premultiplied());
}

Bitmap Bitmap::Copy(const Rect& r) const {
    // r may reach outside or start at negative coordinates: (-2, -2, 5, 5) on a 10 × 10 picture
    // copies (0, 0, 3, 3).
    const Rect part = r.intersected(rect());
    if (part.isEmpty())
        return {};
    Bitmap out(part.width(), part.height());
    for (int y = 0; y < part.height(); ++y) {
        // Source rows are m_width apart and destination rows out.m_width (the part's width) apart.
        const std::uint32_t* from = Pixels() + static_cast<std::size_t>(part.y() + y) * m_width +
                                    static_cast<std::size_t>(part.x());
        std::copy(
            from, from + part.width(),
            out.Pixels() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.m_width));
    }
    return out;
}

}  // namespace kov
