// Rich text: a text whose markup block (skin/markup.h) sets its font and colour, measured
// and drawn with Qt's text layout. A face the block names comes first and the skin's faces
// follow, so a Windows face name missing here falls back to an installed CJK face.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

#include "skin/skin_engine.h"

class QPainter;

namespace kov::vantle {

struct TextDefaults {
    QStringList families{"Microsoft YaHei", "WenQuanYi Micro Hei"};
    int pixelSize = 12;
    QColor color{0, 0, 0};
};

struct StyledText {
    QString text;
    QFont font;
    QColor color;
};

// The text and its look; format kRichTextPlain keeps a markup block as text.
StyledText StyleText(const QString& text, int format, const TextDefaults& defaults);
// A font with every attribute set (nothing left to a widget's font to fill in).
QFont MakeFont(const QStringList& families, int pixelSize, bool bold);
// Qt text flags for the RichText layout and alignment values.
int TextFlags(int layout, int align);
// The rectangle the text takes inside `box` (a null painter measures for the screen).
QRect MeasureStyled(QPainter* painter, const StyledText& styled, const QRect& box, int flags);
void DrawStyled(QPainter* painter, const StyledText& styled, const QRect& box, int flags);

class RichTextImpl final : public RichText {
public:
    explicit RichTextImpl(const TextDefaults* defaults) : m_defaults(defaults) {}

    void SetBox(const QRect& box) override { m_box = box; }
    void SetText(const QString& text) override { m_text = text; }
    QRect Measure(QPainter* painter, int layout, int align, int format) const override;
    void Draw(QPainter* painter, int layout, int align, int format) const override;

private:
    const TextDefaults* m_defaults;
    QRect m_box;
    QString m_text;
};

class RichTextFactoryImpl final : public RichTextFactory {
public:
    explicit RichTextFactoryImpl(const TextDefaults* defaults) : m_defaults(defaults) {}
    std::unique_ptr<RichText> CreateRichText() override {
        return std::make_unique<RichTextImpl>(m_defaults);
    }

private:
    const TextDefaults* m_defaults;
};

}  // namespace kov::vantle
