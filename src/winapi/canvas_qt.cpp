/*
 * Implements Canvas over a QPainter, together with the conversions between Bitmap, Font, text
 * flags and Qt types. A Bitmap's pixels have the layout of Format_ARGB32_Premultiplied, so
 * WrapBitmap views them without a copy, while ImageFromBitmap and BitmapFromImage copy. A QtCanvas
 * either borrows a painter or owns one. DrawText and a scaled DrawBitmap save and restore the
 * painter around their changes, and measuring uses the painter device's metrics when there is one,
 * else the screen's.
 */
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include "winapi/qt_bridge.h"

namespace kov {

// The image views the bitmap's own pixels without owning them, so it must not outlive the bitmap
// or a change to it. Rows are width × 4 bytes, and a null bitmap gives a null image.
QImage WrapBitmap(Bitmap& bitmap) {
    if (bitmap.isNull())
        return {};
    return QImage(reinterpret_cast<uchar*>(bitmap.Pixels()), bitmap.width(), bitmap.height(),
                  static_cast<qsizetype>(bitmap.width()) * 4, QImage::Format_ARGB32_Premultiplied);
}

// The const-pointer constructor gives a read-only view of the same pixels.
QImage WrapBitmap(const Bitmap& bitmap) {
    if (bitmap.isNull())
        return {};
    return QImage(reinterpret_cast<const uchar*>(bitmap.Pixels()), bitmap.width(), bitmap.height(),
                  static_cast<qsizetype>(bitmap.width()) * 4, QImage::Format_ARGB32_Premultiplied);
}

Bitmap BitmapFromImage(const QImage& image) {
    if (image.isNull())
        return {};
    // Converting to the bitmap's format lets the scanlines be copied as they are.
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const qreal dpr = source.devicePixelRatio();
    // A high-DPI image is scaled smoothly back to logical size: 200 × 100 at ratio 2 becomes 100 ×
    // 50. The ratio is reset first so that scaled works in plain pixels.
    if (dpr != 1) {
        source.setDevicePixelRatio(1);
        source = source.scaled(qRound(source.width() / dpr), qRound(source.height() / dpr),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    Bitmap out(source.width(), source.height());
    for (int y = 0; y < source.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y));
        std::copy(
            row, row + source.width(),
            out.Pixels() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width()));
    }
    return out;
}

QImage ImageFromBitmap(const Bitmap& bitmap) {
    // copy() detaches the image from the bitmap's memory, so it may outlive the bitmap.
    return WrapBitmap(bitmap).copy();
}

QFont ToQtFont(const Font& font) {
    // Every attribute is set, so that drawing on a widget takes none from the widget's own
    // font (a painter fills unset ones from it: a link's underline, say).
    QFont f;
    QStringList families;
    for (const std::string& family : font.families)
        families << QString::fromStdString(family);
    // No families leaves QFont's default family.
    if (!families.isEmpty())
        f.setFamilies(families);
    // A size of zero or less falls back to 12, the Font default.
    f.setPixelSize(font.pixelSize > 0 ? font.pixelSize : 12);
    f.setBold(font.bold);
    f.setItalic(false);
    f.setUnderline(font.underline);
    f.setOverline(false);
    f.setStrikeOut(false);
    f.setLetterSpacing(QFont::PercentageSpacing, 100);
    f.setWordSpacing(0);
    f.setCapitalization(QFont::MixedCase);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

Font FromQtFont(const QFont& font) {
    Font f;
    for (const QString& family : font.families())
        f.families.push_back(family.toStdString());
    // Some fonts report their face only through family().
    if (f.families.empty() && !font.family().isEmpty())
        f.families.push_back(font.family().toStdString());
    // A font set in points has no pixel size (-1); QFontInfo then gives the size it resolves to.
    f.pixelSize = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    f.bold = font.bold();
    f.underline = font.underline();
    return f;
}

// Right wins over centre over left, and bottom over centre over top. kTextAlignCenter gives
// AlignHCenter | AlignVCenter, and flags 0 give AlignLeft | AlignTop.
int ToQtTextFlags(int flags) {
    int q = 0;
    if (flags & kTextAlignRight)
        q |= Qt::AlignRight;
    else if (flags & kTextAlignHCenter)
        q |= Qt::AlignHCenter;
    else
        q |= Qt::AlignLeft;
    if (flags & kTextAlignBottom)
        q |= Qt::AlignBottom;
    else if (flags & kTextAlignVCenter)
        q |= Qt::AlignVCenter;
    else
        q |= Qt::AlignTop;
    if (flags & kTextSingleLine)
        q |= Qt::TextSingleLine;
    if (flags & kTextWordWrap)
        q |= Qt::TextWordWrap;
    return q;
}

QtCanvas::QtCanvas(QPainter* painter) : m_painter(painter) {}

// The canvas owns this painter, and it is destroyed with the canvas.
QtCanvas::QtCanvas(std::unique_ptr<QPainter> owned)
    : m_owned(std::move(owned)), m_painter(m_owned.get()) {}

QtCanvas::~QtCanvas() = default;

Size QtCanvas::SurfaceSize() const {
    // Without a painter or a device the size is empty.
    QPaintDevice* device = m_painter ? m_painter->device() : nullptr;
    if (!device)
        return {};
    // An image's or a pixmap's width and height are in device pixels, a widget's are logical
    // already; the canvas speaks logical ones.
    const int type = device->devType();
    // Example: a 752 × 30 image at ratio 2 reports 376 × 15.
    if (type != QInternal::Image && type != QInternal::Pixmap)
        return {device->width(), device->height()};
    const qreal dpr = device->devicePixelRatioF();
    return {qRound(device->width() / dpr), qRound(device->height() / dpr)};
}

void QtCanvas::Save() {
    // QPainter's save keeps its whole state, so pen, font and transform come back too; each Save
    // needs its Restore.
    m_painter->save();
}

void QtCanvas::Restore() {
    m_painter->restore();
}

void QtCanvas::ClipTo(const Rect& r) {
    // The clip can only narrow; only Restore widens it again.
    m_painter->setClipRect(ToQt(r), Qt::IntersectClip);
}

void QtCanvas::SetBlendMode(BlendMode mode) {
    // Copy is Source composition: the picture's pixels, alpha included, replace the target's.
    m_painter->setCompositionMode(mode == BlendMode::Copy ? QPainter::CompositionMode_Source
                                                          : QPainter::CompositionMode_SourceOver);
}

void QtCanvas::FillRect(const Rect& r, Color color) {
    m_painter->fillRect(ToQt(r), ToQt(color));
}

void QtCanvas::DrawBitmap(const Rect& target, const Bitmap& bitmap, const Rect& source) {
    // A null picture or an empty target draws nothing.
    if (bitmap.isNull() || target.isEmpty())
        return;
    const QImage image = WrapBitmap(bitmap);
    const QRect from = source.isEmpty() ? image.rect() : ToQt(source);
    // Equal sizes draw unscaled at the target's top left, with no smoothing.
    if (from.size() == ToQt(target.size())) {
        m_painter->drawImage(ToQt(target.topLeft()), image, from);
        return;
    }
    // The painter's smoothing samples the source part alone: the slices of a nine-slice take
    // no colour from each other.
    m_painter->save();
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter->drawImage(ToQt(target), image, from);
    m_painter->restore();
}

void QtCanvas::DrawText(const Rect& box, const std::string& text, const Font& font, Color color,
                        int flags) {
    // An empty text is skipped without touching the painter.
    if (text.empty())
        return;
    m_painter->save();
    m_painter->setFont(ToQtFont(font));
    m_painter->setPen(ToQt(color));
    m_painter->drawText(ToQt(box), ToQtTextFlags(flags), ToQt(text));
    m_painter->restore();
}

Rect QtCanvas::MeasureText(const Rect& box, const std::string& text, const Font& font, int flags) {
    if (text.empty())
        return {box.topLeft(), Size(0, 0)};
    QPaintDevice* device = m_painter ? m_painter->device() : nullptr;
    const QFont f = ToQtFont(font);
    // The painter device's metrics follow its resolution; without a device the screen's are used.
    const QFontMetrics metrics = device ? QFontMetrics(f, device) : QFontMetrics(f);
    // With kTextWordWrap the box's width bounds the lines, so the height can pass the box's.
    return FromQt(metrics.boundingRect(ToQt(box), ToQtTextFlags(flags), ToQt(text)));
}

std::string QtCanvas::ElideText(const std::string& text, const Font& font, int width) {
    QPaintDevice* device = m_painter ? m_painter->device() : nullptr;
    const QFont f = ToQtFont(font);
    const QFontMetrics metrics = device ? QFontMetrics(f, device) : QFontMetrics(f);
    // A negative width is clamped to 0, and the text is cut at its end.
    return metrics.elidedText(ToQt(text), Qt::ElideRight, std::max(width, 0)).toStdString();
}

Bitmap QtCanvas::Grab(const Rect& r) {
    // Only a painter on a QImage can be grabbed; a widget or pixmap device answers a null bitmap.
    const auto* image = m_painter ? dynamic_cast<const QImage*>(m_painter->device()) : nullptr;
    if (!image || r.isEmpty())
        return {};
    // Where r lies on the image: the painter's translation and the image's pixel ratio.
    const QRect pixels = m_painter->deviceTransform().mapRect(QRectF(ToQt(r))).toRect();
    // Parts of the rectangle outside the image come back as zero (transparent) pixels.
    QImage part = image->copy(pixels);
    // Keeping the ratio lets BitmapFromImage scale the part back to logical size.
    part.setDevicePixelRatio(image->devicePixelRatio());
    return BitmapFromImage(part);
}

QPainter* PainterOf(Canvas* canvas) {
    // Any other Canvas implementation gives null, so callers must check.
    auto* qt = dynamic_cast<QtCanvas*>(canvas);
    return qt ? qt->painter() : nullptr;
}

Rect MeasureScreenText(const Rect& box, const std::string& text, const Font& font, int flags) {
    if (text.empty())
        return {box.topLeft(), Size(0, 0)};
    // Metrics without a device are the screen's.
    const QFontMetrics metrics(ToQtFont(font));
    return FromQt(metrics.boundingRect(ToQt(box), ToQtTextFlags(flags), ToQt(text)));
}

Font DefaultFont() {
    // The application font, with its pixel size resolved when it was set in points.
    return FromQtFont(QGuiApplication::font());
}

}  // namespace kov
