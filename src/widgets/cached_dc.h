// The shared background surface: a copy of what the skin engine painted as the main
// window's background, 422 x 412 pixels, which the custom-drawn windows copy behind
// themselves so that they look transparent over the skin. The main window creates the one
// instance and keeps it until the program ends; g_pCachedDC points at it (null before).
#pragma once

#include "winapi/paint.h"

namespace kov {

class CXUICachedDC {
public:
    CXUICachedDC() = default;
    ~CXUICachedDC();
    CXUICachedDC(const CXUICachedDC&) = delete;
    CXUICachedDC& operator=(const CXUICachedDC&) = delete;

    // Frees what the surface held, then makes a surface of that size. True.
    bool Create(int width, int height);
    // Copies the rectangle (x, y, width, height) of a paint context to the surface's origin.
    // False, and nothing done, while the surface does not exist or the context is stale.
    bool CopyFrom(DcHandle source, int x, int y, int width, int height);
    void Free();

    bool HasSurface() const { return !m_surface.isNull(); }
    const Bitmap& Surface() const { return m_surface; }

private:
    Bitmap m_surface;
};

extern CXUICachedDC* g_pCachedDC;

}  // namespace kov
