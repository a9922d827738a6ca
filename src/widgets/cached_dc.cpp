#include "widgets/cached_dc.h"

#include <algorithm>

namespace kov {

CXUICachedDC* g_pCachedDC = nullptr;

CXUICachedDC::~CXUICachedDC() {
    Free();
}

bool CXUICachedDC::Create(int width, int height) {
    Free();
    m_surface = Bitmap(std::max(width, 1), std::max(height, 1));
    return true;
}

bool CXUICachedDC::CopyFrom(DcHandle source, int x, int y, int width, int height) {
    if (m_surface.isNull())
        return false;
    // A copy of what the context holds so far; the engine that lent it keeps drawing with it.
    Canvas* canvas = CanvasFromDc(source);
    if (!canvas || width <= 0 || height <= 0)
        return false;
    const Bitmap part = canvas->Grab(Rect(x, y, width, height));
    if (part.isNull())
        return false;
    // Replaces the pixels, alpha included, as far as the surface reaches.
    const int w = std::min(part.width(), m_surface.width());
    const int h = std::min(part.height(), m_surface.height());
    for (int row = 0; row < h; ++row) {
        const std::uint32_t* from = part.Pixels() + static_cast<std::size_t>(row) * part.width();
        std::copy(from, from + w,
                  m_surface.Pixels() + static_cast<std::size_t>(row) * m_surface.width());
    }
    return true;
}

void CXUICachedDC::Free() {
    m_surface = Bitmap();
}

}  // namespace kov
