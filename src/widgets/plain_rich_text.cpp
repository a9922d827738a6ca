#include "widgets/plain_rich_text.h"

#include <QFontMetrics>
#include <QPainter>

#include "skin/skin_loader.h"

namespace kov {
namespace {

int TextFlags(int layout, int align) {
    int flags = layout == kRichTextWrap ? Qt::TextWordWrap : Qt::TextSingleLine;
    flags |= (align & 1) ? Qt::AlignHCenter : Qt::AlignLeft;
    flags |= (align & 2) ? Qt::AlignVCenter : Qt::AlignTop;
    return flags;
}

}  // namespace

QFont MarkupFont(const MarkupStyle& style, const QFont& base) {
    QFont font = base;
    if (!style.font.empty()) {
        // An uninstalled face falls back through fontconfig (to the CJK face for Chinese).
        font.setFamilies({QString::fromStdString(style.font), base.family()});
    }
    if (style.pixelSize > 0)
        font.setPixelSize(style.pixelSize);
    if (style.hasBold)
        font.setBold(style.bold);
    return font;
}

PlainRichText::PlainRichText(const QFont& base) : m_base(base) {}

void PlainRichText::SetBox(const QRect& box) {
    m_box = box;
}

void PlainRichText::SetText(const QString& text) {
    m_text = text;
}

PlainRichText::Prepared PlainRichText::Prepare(int format) const {
    Prepared p;
    p.font = m_base;
    if (format != kRichTextMarkup) {
        p.text = m_text;
        return p;
    }
    const ParsedMarkup parsed = ParseMarkup(m_text.toStdString());
    p.text = QString::fromStdString(parsed.text);
    p.font = MarkupFont(parsed.style, m_base);
    if (parsed.style.hasColor) {
        p.hasColor = true;
        p.color = QColor(parsed.style.red, parsed.style.green, parsed.style.blue);
    }
    return p;
}

QRect PlainRichText::Measure(QPainter* painter, int layout, int align, int format) const {
    const Prepared p = Prepare(format);
    if (p.text.isEmpty())
        return QRect(m_box.topLeft(), QSize(0, 0));
    const QFontMetrics metrics = painter && painter->device()
                                     ? QFontMetrics(p.font, painter->device())
                                     : QFontMetrics(p.font);
    const int flags = TextFlags(layout, align);
    if (layout != kRichTextWrap) {
        const QRect line =
            metrics.boundingRect(QRect(m_box.topLeft(), QSize(1 << 20, 1 << 20)), flags, p.text);
        return QRect(m_box.topLeft(), line.size());
    }
    return metrics.boundingRect(m_box, flags, p.text);
}

void PlainRichText::Draw(QPainter* painter, int layout, int align, int format) const {
    if (!painter)
        return;
    const Prepared p = Prepare(format);
    if (p.text.isEmpty())
        return;
    painter->save();
    painter->setFont(p.font);
    if (p.hasColor)
        painter->setPen(p.color);
    painter->drawText(m_box, TextFlags(layout, align), p.text);
    painter->restore();
}

std::unique_ptr<RichText> CreateRichTextObject(const QFont& plainBase) {
    if (GetSkinEngine()) {
        RichTextFactory* factory = GetRichTextFactory();
        return factory ? factory->CreateRichText() : nullptr;
    }
    return std::make_unique<PlainRichText>(plainBase);
}

QSize MeasureRichText(const QString& text, const QFont& plainBase) {
    std::unique_ptr<RichText> rich = CreateRichTextObject(plainBase);
    if (!rich)
        return QSize(0, 0);
    rich->SetBox(QRect(0, 0, 400, 30));
    rich->SetText(text);
    const QRect r = rich->Measure(nullptr, kRichTextWrap, kRichTextTopLeft, kRichTextMarkup);
    return QSize(r.width(), r.height());
}

}  // namespace kov
