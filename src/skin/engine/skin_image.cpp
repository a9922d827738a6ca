#include "skin/engine/skin_image.h"

#include <QPainter>

#include <algorithm>

#include "skin/engine/image_loader.h"

namespace kov::vantle {
namespace {

// Splits a length into (start, middle, end) for a target length: the margins keep their
// size while they fit, else they share the target in their proportion.
void SplitSpan(int length, int first, int last, int* outFirst, int* outLast) {
    if (first + last <= length) {
        *outFirst = first;
        *outLast = last;
        return;
    }
    const int sum = first + last;
    *outFirst = sum > 0 ? first * length / sum : 0;
    *outLast = length - *outFirst;
}

void DrawPiece(QPainter* painter, const QImage& image, const QRect& target, const QRect& source) {
    if (target.isEmpty() || source.isEmpty())
        return;
    if (target.size() == source.size()) {
        painter->drawImage(target.topLeft(), image, source);
        return;
    }
    painter->drawImage(target, image.copy(source));
}

}  // namespace

void DrawScaled(QPainter* painter, const QImage& image, const QRect& target, const QRect& source) {
    if (!painter || image.isNull() || target.isEmpty())
        return;
    const QRect src = (source.isEmpty() ? image.rect() : source) & image.rect();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    DrawPiece(painter, image, target, src);
    painter->restore();
}

void DrawNineSlice(QPainter* painter, const QImage& image, const QRect& target, QMargins m) {
    if (!painter || image.isNull() || target.isEmpty())
        return;
    const int w = image.width(), h = image.height();
    m.setLeft(std::clamp(m.left(), 0, w));
    m.setRight(std::clamp(m.right(), 0, w - m.left()));
    m.setTop(std::clamp(m.top(), 0, h));
    m.setBottom(std::clamp(m.bottom(), 0, h - m.top()));
    int tl = 0, tr = 0, tt = 0, tb = 0;
    SplitSpan(target.width(), m.left(), m.right(), &tl, &tr);
    SplitSpan(target.height(), m.top(), m.bottom(), &tt, &tb);
    const int sx[4] = {0, m.left(), w - m.right(), w};
    const int sy[4] = {0, m.top(), h - m.bottom(), h};
    const int dx[4] = {target.left(), target.left() + tl, target.left() + target.width() - tr,
                       target.left() + target.width()};
    const int dy[4] = {target.top(), target.top() + tt, target.top() + target.height() - tb,
                       target.top() + target.height()};
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            DrawPiece(painter, image,
                      QRect(QPoint(dx[col], dy[row]), QPoint(dx[col + 1] - 1, dy[row + 1] - 1)),
                      QRect(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1)));
    painter->restore();
}

QImage StripFrame(const QImage& strip, int frames, int index) {
    if (strip.isNull())
        return QImage();
    frames = std::max(frames, 1);
    const int frameWidth = strip.width() / frames;
    if (frameWidth <= 0)
        return QImage();
    index = std::clamp(index, 0, frames - 1);
    return strip.copy(index * frameWidth, 0, frameWidth, strip.height());
}

QImage RenderDrawMode(const QImage& image, const QSize& size, int drawMode,
                      const QMargins& margins) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (image.isNull() || size.isEmpty())
        return out;
    QPainter painter(&out);
    const QRect all(QPoint(0, 0), size);
    switch (drawMode) {
        case kDrawNineSlice:
            DrawNineSlice(&painter, image, all, margins);
            break;
        case kDrawNatural:
            painter.drawImage(QPoint(0, 0), image);
            break;
        case kDrawTile:
            painter.fillRect(all, QBrush(image));
            break;
        case kDrawStretch:
        default:
            DrawScaled(&painter, image, all);
            break;
    }
    return out;
}

bool SkinImageImpl::Load(const std::string& source, int) {
    m_image = m_loader ? m_loader->Load(source) : QImage();
    return !m_image.isNull();
}

void SkinImageImpl::Draw(QPainter* painter, int x, int y) const {
    if (painter && !m_image.isNull())
        painter->drawImage(QPoint(x, y), m_image);
}

void SkinImageImpl::DrawColumns(QPainter* painter, int x, int y, int first, int end) const {
    first = std::clamp(first, 0, m_image.width());
    end = std::clamp(end, 0, m_image.width());
    if (end > first)
        DrawPart(painter, QPoint(x, y), QRect(first, 0, end - first, m_image.height()));
}

void SkinImageImpl::DrawPart(QPainter* painter, const QPoint& at, const QRect& source) const {
    if (!painter || m_image.isNull())
        return;
    const QRect src = source & m_image.rect();
    if (!src.isEmpty())
        painter->drawImage(at + (src.topLeft() - source.topLeft()), m_image, src);
}

void SkinImageImpl::DrawStretched(QPainter* painter, const QRect& target,
                                  const QRect& source) const {
    DrawScaled(painter, m_image, target, source);
}

void SkinImageImpl::DrawNineSlice(QPainter* painter, const QRect& target,
                                  const QMargins& margins) const {
    vantle::DrawNineSlice(painter, m_image, target, margins);
}

}  // namespace kov::vantle
