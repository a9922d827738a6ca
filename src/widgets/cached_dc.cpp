#include "widgets/cached_dc.h"

#include <QPainter>

namespace kov {

CXUICachedDC* g_pCachedDC = nullptr;

CXUICachedDC::~CXUICachedDC() {
    Free();
}

bool CXUICachedDC::Create(int width, int height) {
    Free();
    m_surface =
        QImage(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    m_surface.fill(Qt::transparent);
    return true;
}

bool CXUICachedDC::CopyFrom(DcHandle source, int x, int y, int width, int height) {
    if (m_surface.isNull())
        return false;
    // The painter's own device: ending the painter (ImageFromDc) would take it from the
    // engine that is still drawing with it.
    QPainter* painter = PainterFromDc(source);
    const auto* image = painter ? dynamic_cast<const QImage*>(painter->device()) : nullptr;
    if (!image || width <= 0 || height <= 0)
        return false;
    const qreal dpr = image->devicePixelRatio();
    const QRect pixels(qRound(x * dpr), qRound(y * dpr), qRound(width * dpr), qRound(height * dpr));
    QImage part = image->copy(pixels);
    part.setDevicePixelRatio(1);
    if (dpr != 1)
        part = part.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter out(&m_surface);
    out.setCompositionMode(QPainter::CompositionMode_Source);
    out.drawImage(QPoint(0, 0), part);
    return true;
}

void CXUICachedDC::Free() {
    m_surface = QImage();
}

}  // namespace kov
