/*
 * Rasterises on a Bitmap of premultiplied 32-bit pixels in software: rectangle fills, exact copies
 * and bilinear scaling of pictures, and text whose coverage comes from a TextEngine, each limited
 * to the current clip. Fills and pictures go through Put, which copies or blends source-over
 * according to the current mode, while text is always blended. Save and Restore keep a stack of
 * clip and mode. BlendOver and the rounded 8-bit multiply are shared by every kind of drawing.
 */
#include "winapi/soft_canvas.h"

#include <algorithm>
#include <cmath>

namespace kov {
namespace {

// The 8-bit channel at shift: 24 is the one BlendOver treats as alpha, and 16, 8 and 0 are the
// colour channels.
std::uint32_t Channel(std::uint32_t p, int shift) {
    return (p >> shift) & 0xFF;
}

// c * a / 255, rounded, for 8-bit values.
std::uint32_t Mul255(std::uint32_t c, std::uint32_t a) {
    // Adding t >> 8 before the final shift turns division by 256 into a close match for division
    // by 255. For c = a = 255: t = 65153, t + 254 = 65407, and 65407 >> 8 = 255.
    const std::uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
}

// All four channels, alpha included, are scaled by a, so a premultiplied pixel stays
// premultiplied; DrawText uses this to weaken the colour by coverage.
std::uint32_t Scale(std::uint32_t p, std::uint32_t a) {
    return (Mul255(Channel(p, 24), a) << 24) | (Mul255(Channel(p, 16), a) << 16) |
           (Mul255(Channel(p, 8), a) << 8) | Mul255(Channel(p, 0), a);
}

// The premultiplied pixel at a fractional place of the source part, bilinearly, with the
// part's edges repeated (so that a part of a strip never takes colour from its neighbour).
std::uint32_t Sample(const Bitmap& b, const Rect& part, double fx, double fy) {
    // Subtracting half a pixel puts sample points on pixel centres, and clamping repeats the
    // part's edge pixels: fx 0.3 becomes -0.2 and then 0, the first column alone.
    fx = std::clamp(fx - 0.5, 0.0, static_cast<double>(part.width() - 1));
    fy = std::clamp(fy - 0.5, 0.0, static_cast<double>(part.height() - 1));
    const int x0 = static_cast<int>(fx);
    const int y0 = static_cast<int>(fy);
    // At the last column or row the neighbour is the same pixel, so the weight of the missing
    // pixel falls back on it.
    const int x1 = std::min(x0 + 1, part.width() - 1);
    const int y1 = std::min(y0 + 1, part.height() - 1);
    const double ax = fx - x0;
    const double ay = fy - y0;
    const std::uint32_t p00 = b.Pixel(part.x() + x0, part.y() + y0);
    const std::uint32_t p10 = b.Pixel(part.x() + x1, part.y() + y0);
    const std::uint32_t p01 = b.Pixel(part.x() + x0, part.y() + y1);
    const std::uint32_t p11 = b.Pixel(part.x() + x1, part.y() + y1);
    std::uint32_t out = 0;
    // Each channel, alpha included, is interpolated on its own and rounded back into 0..255.
    for (int shift = 0; shift < 32; shift += 8) {
        const double top = Channel(p00, shift) * (1 - ax) + Channel(p10, shift) * ax;
        const double bottom = Channel(p01, shift) * (1 - ax) + Channel(p11, shift) * ax;
        const double v = top * (1 - ay) + bottom * ay;
        out |= static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)) << shift;
    }
    return out;
}

}  // namespace

// Source-over for premultiplied pixels: each channel is src + dst × (255 − src alpha) / 255, with
// opaque and fully transparent sources short-cut. An alpha-128 source over an opaque destination
// keeps 127, so the result's alpha is 128 + 127 = 255.
std::uint32_t BlendOver(std::uint32_t dst, std::uint32_t src) {
    const std::uint32_t a = Channel(src, 24);
    if (a == 255)
        return src;
    if (a == 0)
        return dst;
    const std::uint32_t keep = 255 - a;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min<std::uint32_t>(Channel(src, shift) + Mul255(Channel(dst, shift), keep), 255)
               << shift;
    return out;
}

// The clip starts as the whole target, or as an empty rectangle when there is no target.
SoftCanvas::SoftCanvas(Bitmap* target, TextEngine* text) : m_target(target), m_text(text) {
    m_state.clip = target ? target->rect() : Rect();
}

Size SoftCanvas::SurfaceSize() const {
    return m_target ? m_target->size() : Size();
}

void SoftCanvas::Save() {
    m_saved.push_back(m_state);
}

// Restore without a matching Save is ignored and leaves the current state.
void SoftCanvas::Restore() {
    if (m_saved.empty())
        return;
    m_state = m_saved.back();
    m_saved.pop_back();
}

void SoftCanvas::ClipTo(const Rect& r) {
    // Each call can only narrow the clip; only Restore widens it again.
    m_state.clip = m_state.clip.intersected(r);
}

void SoftCanvas::SetBlendMode(BlendMode mode) {
    m_state.mode = mode;
}

// Copy writes the pixel as it is, transparency included; any other mode blends it over what is
// there.
void SoftCanvas::Put(int x, int y, std::uint32_t premultiplied) {
    if (m_state.mode == BlendMode::Copy)
        m_target->SetPixel(x, y, premultiplied);
    else
        m_target->SetPixel(x, y, BlendOver(m_target->Pixel(x, y), premultiplied));
}

void SoftCanvas::FillRect(const Rect& r, Color color) {
    // The loops run up to right() and bottom() inclusive, the last column and row of the area.
    const Rect area = r.intersected(m_state.clip);
    const std::uint32_t p = color.Premultiplied();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            Put(x, y, p);
}

void SoftCanvas::DrawBitmap(const Rect& target, const Bitmap& bitmap, const Rect& source) {
    // An empty source means the whole bitmap, and any source is cut to the bitmap so that reads
    // stay inside it.
    const Rect part = (source.isEmpty() ? bitmap.rect() : source).intersected(bitmap.rect());
    if (bitmap.isNull() || part.isEmpty() || target.isEmpty())
        return;
    const Rect area = target.intersected(m_state.clip);
    // Equal sizes copy pixel for pixel with an offset. A part at (10,0) drawn at (50,20) gives dx
    // −40 and dy −20, so target pixel (50,20) reads (10,0).
    if (part.size() == target.size()) {
        const int dx = part.x() - target.x();
        const int dy = part.y() - target.y();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                Put(x, y, bitmap.Pixel(x + dx, y + dy));
        return;
    }
    // Pixel centres are mapped from target to source. A 4-wide part drawn 8 wide gives sx 0.5, so
    // target column 0 samples at 0.25, which Sample clamps to the part's first column.
    const double sx = static_cast<double>(part.width()) / target.width();
    const double sy = static_cast<double>(part.height()) / target.height();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const double fy = (y - target.y() + 0.5) * sy;
        for (int x = area.left(); x <= area.right(); ++x) {
            const double fx = (x - target.x() + 0.5) * sx;
            Put(x, y, Sample(bitmap, part, fx, fy));
        }
    }
}

void SoftCanvas::DrawText(const Rect& box, const std::string& text, const Font& font, Color color,
                          int flags) {
    if (!m_text || text.empty() || box.isEmpty())
        return;
    std::vector<std::uint8_t> coverage;
    m_text->Render(box, text, font, flags, &coverage);
    // Only a buffer of exactly one byte per box pixel is used; any other size draws nothing.
    if (coverage.size() != static_cast<std::size_t>(box.width()) * box.height())
        return;
    const std::uint32_t p = color.Premultiplied();
    const Rect area = box.intersected(m_state.clip);
    // Text blends source-over whatever the blend mode, and pixels with zero coverage are left
    // untouched.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Coverage is indexed from the box's own origin, so a clipped area still reads the
            // matching cells.
            const std::uint8_t c = coverage[static_cast<std::size_t>(y - box.y()) * box.width() +
                                            static_cast<std::size_t>(x - box.x())];
            if (c)
                m_target->SetPixel(x, y, BlendOver(m_target->Pixel(x, y), Scale(p, c)));
        }
    }
}

Rect SoftCanvas::MeasureText(const Rect& box, const std::string& text, const Font& font,
                             int flags) {
    // Empty text, or no engine, measures as a zero-size rectangle at the box's top-left corner.
    if (!m_text || text.empty())
        return {box.topLeft(), Size(0, 0)};
    return m_text->Measure(box, text, font, flags);
}

std::string SoftCanvas::ElideText(const std::string& text, const Font& font, int width) {
    // Without an engine the text comes back unshortened.
    return m_text ? m_text->Elide(text, font, width) : text;
}

Bitmap SoftCanvas::Grab(const Rect& r) {
    // A copy of part of the target, or a default Bitmap when there is no target.
    return m_target ? m_target->Copy(r) : Bitmap();
}

}  // namespace kov
