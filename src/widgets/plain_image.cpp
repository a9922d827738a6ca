#include "widgets/plain_image.h"

#include <QPainter>

#include "resources/resource_images.h"
#include "skin/skin_loader.h"
#include "widgets/base_ui.h"

namespace kov {

bool PlainImage::Load(const std::string& source, int) {
    m_image = LoadImageSource(ResolveImageSource(source));
    return !m_image.isNull();
}

void PlainImage::Draw(QPainter* painter, int x, int y) const {
    if (painter && !m_image.isNull())
        painter->drawImage(QPoint(x, y), m_image);
}

void PlainImage::DrawColumns(QPainter* painter, int x, int y, int first, int end) const {
    if (end > first)
        DrawPart(painter, QPoint(x, y), QRect(first, 0, end - first, m_image.height()));
}

void PlainImage::DrawPart(QPainter* painter, const QPoint& at, const QRect& source) const {
    if (!painter || m_image.isNull() || source.isEmpty())
        return;
    painter->drawImage(at, m_image, source);
}

void PlainImage::DrawStretched(QPainter* painter, const QRect& target, const QRect& source) const {
    if (!painter || m_image.isNull() || target.isEmpty())
        return;
    painter->drawImage(target, m_image, source.isNull() ? m_image.rect() : source);
}

void PlainImage::DrawNineSlice(QPainter* painter, const QRect& target,
                               const QMargins& margins) const {
    if (!painter || m_image.isNull() || target.isEmpty())
        return;
    const QRect s = m_image.rect();
    const int sx[] = {0, margins.left(), s.width() - margins.right()};
    const int sw[] = {margins.left(), s.width() - margins.left() - margins.right(),
                      margins.right()};
    const int sy[] = {0, margins.top(), s.height() - margins.bottom()};
    const int sh[] = {margins.top(), s.height() - margins.top() - margins.bottom(),
                      margins.bottom()};
    const int tx[] = {target.left(), target.left() + margins.left(),
                      target.right() + 1 - margins.right()};
    const int tw[] = {margins.left(), target.width() - margins.left() - margins.right(),
                      margins.right()};
    const int ty[] = {target.top(), target.top() + margins.top(),
                      target.bottom() + 1 - margins.bottom()};
    const int th[] = {margins.top(), target.height() - margins.top() - margins.bottom(),
                      margins.bottom()};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            if (sw[col] > 0 && sh[row] > 0 && tw[col] > 0 && th[row] > 0)
                painter->drawImage(QRect(tx[col], ty[row], tw[col], th[row]), m_image,
                                   QRect(sx[col], sy[row], sw[col], sh[row]));
}

std::unique_ptr<SkinImage> CreateImageObject() {
    if (SkinEngine* engine = GetSkinEngine())
        return engine->CreateImage();
    return std::make_unique<PlainImage>();
}

}  // namespace kov
