/*
 * Draws bitmaps onto a Canvas: whole, clipped to a rectangle, stretched, as a nine-slice, or as
 * one frame of a horizontal strip. DrawScaled and DrawNineSlice both pass their pieces through
 * DrawPiece. DrawPiece draws a piece at its own size when target and source sizes match; otherwise
 * it copies the source rectangle out and scales the copy. Each scaled draw holds a SmoothScaling
 * guard for its whole duration. SkinImageImpl keeps the bitmap its loader returned and hands
 * stretched and nine-slice draws to the free functions.
 */
#include "skin/engine/skin_image.h"

#include <algorithm>

#include "skin/engine/image_loader.h"

namespace kov::vantle {
namespace {

// Splits a length into (start, middle, end) for a target length: the margins keep their
// size while they fit, else they share the target in their proportion.
void SplitSpan(int length, int first, int last, int* outFirst, int* outLast) {
    // Margins that fit keep their size, and the middle gets whatever is left, which may be zero.
    if (first + last <= length) {
        *outFirst = first;
        *outLast = last;
        return;
    }
    // Reached only when the margins overflow. For example, length 10, first 8 and last 6 give
    // outFirst = 8*10/14 = 5 and outLast = 10-5 = 5. The two always add up to length, so the
    // middle is empty, and the rounding of the integer division goes to the last margin.
    const int sum = first + last;
    *outFirst = sum > 0 ? first * length / sum : 0;
    *outLast = length - *outFirst;
}

void DrawPiece(Canvas* canvas, const Bitmap& image, const Rect& target, const Rect& source) {
    // A nine-slice with a zero margin or a zero-width middle produces empty cells; they are
    // skipped here.
    if (target.isEmpty() || source.isEmpty())
        return;
    // Equal sizes need no scaling, so the pixels are drawn straight from the source rectangle
    // without a copy.
    if (target.size() == source.size()) {
        canvas->DrawBitmap(target.topLeft(), image, source);
        return;
    }
    // Scaling the cut-out copy means smoothing at the piece's edges samples only the piece's own
    // pixels.
    const Bitmap piece = image.Copy(source);
    canvas->DrawBitmap(target, piece, piece.rect());
}

}  // namespace

void DrawScaled(Canvas* canvas, const Bitmap& image, const Rect& target, const Rect& source) {
    if (!canvas || image.isNull() || target.isEmpty())
        return;
    // An empty source means the whole image. Clipping to the image means a source lying wholly
    // outside it becomes empty, and then nothing is drawn.
    const Rect src = (source.isEmpty() ? image.rect() : source).intersected(image.rect());
    const SmoothScaling smooth(canvas);
    DrawPiece(canvas, image, target, src);
}

void DrawNineSlice(Canvas* canvas, const Bitmap& image, const Rect& target, Margins m) {
    if (!canvas || image.isNull() || target.isEmpty())
        return;
    const int w = image.width(), h = image.height();
    // Clamping right to w-left (and bottom to h-top) keeps left+right <= w, so the middle source
    // column is never negative. For example, w=10 with margins 8 and 6 becomes 8 and 2.
    const int left = std::clamp(m.left(), 0, w);
    const int right = std::clamp(m.right(), 0, w - left);
    const int top = std::clamp(m.top(), 0, h);
    const int bottom = std::clamp(m.bottom(), 0, h - top);
    int tl = 0, tr = 0, tt = 0, tb = 0;
    SplitSpan(target.width(), left, right, &tl, &tr);
    SplitSpan(target.height(), top, bottom, &tt, &tb);
    // Four boundaries per axis give three columns and three rows; cell (row, col) copies source
    // cell sx/sy into destination cell dx/dy.
    const int sx[4] = {0, left, w - right, w};
    const int sy[4] = {0, top, h - bottom, h};
    // The third boundary is measured back from the right edge, so the right column is exactly tr
    // wide whatever the middle gets.
    const int dx[4] = {target.left(), target.left() + tl, target.left() + target.width() - tr,
                       target.left() + target.width()};
    const int dy[4] = {target.top(), target.top() + tt, target.top() + target.height() - tb,
                       target.top() + target.height()};
    const SmoothScaling smooth(canvas);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            DrawPiece(canvas, image,
                      Rect(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]),
                      Rect(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]));
}

Bitmap StripFrame(const Bitmap& strip, int frames, int index) {
    if (strip.isNull())
        return {};
    // A frame count below 1 is treated as 1. Integer division leaves trailing columns in no frame.
    // For example, width 100 with 3 frames gives 33-pixel frames, and column 99 is never shown.
    frames = std::max(frames, 1);
    const int frameWidth = strip.width() / frames;
    if (frameWidth <= 0)
        return {};
    index = std::clamp(index, 0, frames - 1);
    return strip.Copy(Rect(index * frameWidth, 0, frameWidth, strip.height()));
}

int ButtonStateFrame(bool enabled, bool pressed, bool hovered) {
    // Disabled wins over pressed, and pressed wins over hover.
    if (!enabled)
        return 3;
    if (pressed)
        return 2;
    return hovered ? 1 : 0;
}

void DrawButtonFace(Canvas* canvas, const Bitmap& strip, int frames, int frame, const Rect& target,
                    const Margins& margins) {
    const Bitmap face = StripFrame(strip, frames, frame);
    if (!canvas || face.isNull() || target.isEmpty())
        return;
    if (face.size() == target.size()) {
        canvas->DrawBitmap(target.topLeft(), face);
    } else if (frames == 1) {
        const Point at(target.left() + (target.width() - face.width()) / 2,
                       target.top() + (target.height() - face.height()) / 2);
        canvas->DrawBitmap(at, face);
    } else {
        DrawNineSlice(canvas, face, target, margins);
    }
}

bool SkinImageImpl::Load(const std::string& source, int) {
    // The previous image is replaced even when loading fails. Without a loader the image becomes
    // null and Load returns false; the flags are not used.
    m_image = m_loader ? m_loader->Load(source) : Bitmap();
    return !m_image.isNull();
}

void SkinImageImpl::Draw(Canvas* canvas, int x, int y) const {
    if (canvas && !m_image.isNull())
        canvas->DrawBitmap(Point(x, y), m_image);
}

void SkinImageImpl::DrawColumns(Canvas* canvas, int x, int y, int first, int end) const {
    // Both ends are clamped into the image, and an end at or before first draws nothing.
    first = std::clamp(first, 0, m_image.width());
    end = std::clamp(end, 0, m_image.width());
    if (end > first)
        DrawPart(canvas, Point(x, y), Rect(first, 0, end - first, m_image.height()));
}

void SkinImageImpl::DrawPart(Canvas* canvas, const Point& at, const Rect& source) const {
    if (!canvas || m_image.isNull())
        return;
    const Rect src = source.intersected(m_image.rect());
    if (!src.isEmpty())
        canvas->DrawBitmap(at + (src.topLeft() - source.topLeft()), m_image, src);
}

void SkinImageImpl::DrawStretched(Canvas* canvas, const Rect& target, const Rect& source) const {
    DrawScaled(canvas, m_image, target, source);
}

void SkinImageImpl::DrawNineSlice(Canvas* canvas, const Rect& target,
                                  const Margins& margins) const {
    // The qualified name reaches the free function; an unqualified call here would find this
    // member again.
    vantle::DrawNineSlice(canvas, m_image, target, margins);
}

}  // namespace kov::vantle
