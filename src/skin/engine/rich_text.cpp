#include "skin/engine/rich_text.h"

#include <QFontMetrics>
#include <QPainter>

#include "skin/markup.h"

namespace kov::vantle {

StyledText StyleText(const QString& text, int format, const TextDefaults& defaults) {
    StyledText styled;
    QStringList families = defaults.families;
    int pixelSize = defaults.pixelSize;
    bool bold = false;
    styled.color = defaults.color;
    if (format == kRichTextPlain) {
        styled.text = text;
    } else {
        const ParsedMarkup parsed = ParseMarkup(text.toStdString());
        styled.text = QString::fromStdString(parsed.text);
        const MarkupStyle& s = parsed.style;
        if (s.hasBold)
            bold = s.bold;
        if (s.pixelSize > 0)
            pixelSize = s.pixelSize;
        if (s.hasColor)
            styled.color = QColor(s.red, s.green, s.blue);
        if (!s.font.empty())
            families.prepend(QString::fromStdString(s.font));
    }
    styled.font = MakeFont(families, pixelSize, bold);
    return styled;
}

QFont MakeFont(const QStringList& families, int pixelSize, bool bold) {
    // Every attribute is set, so that drawing on a widget takes none from the widget's own
    // font (a painter fills unset ones from it: a link's underline, say).
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize > 0 ? pixelSize : 12);
    font.setBold(bold);
    font.setItalic(false);
    font.setUnderline(false);
    font.setOverline(false);
    font.setStrikeOut(false);
    font.setLetterSpacing(QFont::PercentageSpacing, 100);
    font.setWordSpacing(0);
    font.setCapitalization(QFont::MixedCase);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

int TextFlags(int layout, int align) {
    int flags = layout == kRichTextSingleLine ? Qt::TextSingleLine : Qt::TextWordWrap;
    flags |= (align & 1) ? Qt::AlignHCenter : Qt::AlignLeft;
    flags |= (align & 2) ? Qt::AlignVCenter : Qt::AlignTop;
    return flags;
}

QRect MeasureStyled(QPainter* painter, const StyledText& styled, const QRect& box, int flags) {
    if (styled.text.isEmpty())
        return QRect(box.topLeft(), QSize(0, 0));
    const QFontMetrics metrics = painter && painter->device()
                                     ? QFontMetrics(styled.font, painter->device())
                                     : QFontMetrics(styled.font);
    return metrics.boundingRect(box, flags, styled.text);
}

void DrawStyled(QPainter* painter, const StyledText& styled, const QRect& box, int flags) {
    if (!painter || styled.text.isEmpty())
        return;
    painter->save();
    painter->setFont(styled.font);
    painter->setPen(styled.color);
    painter->drawText(box, flags, styled.text);
    painter->restore();
}

QRect RichTextImpl::Measure(QPainter* painter, int layout, int align, int format) const {
    const StyledText styled = StyleText(m_text, format, *m_defaults);
    return MeasureStyled(painter, styled, m_box, TextFlags(layout, align));
}

void RichTextImpl::Draw(QPainter* painter, int layout, int align, int format) const {
    const StyledText styled = StyleText(m_text, format, *m_defaults);
    DrawStyled(painter, styled, m_box, TextFlags(layout, align));
}

}  // namespace kov::vantle
