// Rich text without the skin engine: the same RichText object the engine gives, drawn and
// measured with the platform's own fonts and metrics. The markup block ("[.]...[/.]") is
// applied (bold, pixel size, colour, face) and never shown. The windows use it wherever the
// engine would draw a marked-up text but is not loaded, so that labels stay readable.
#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

#include <memory>

#include "skin/markup.h"
#include "skin/skin_engine.h"

namespace kov {

// The font a markup style asks for, starting from base.
QFont MarkupFont(const MarkupStyle& style, const QFont& base);

class PlainRichText final : public RichText {
public:
    // base: the font of a text without size or face in its markup.
    explicit PlainRichText(const QFont& base = QFont());

    void SetBox(const QRect& box) override;
    void SetText(const QString& text) override;
    QRect Measure(QPainter* painter, int layout, int align, int format) const override;
    // Draws in the markup's colour, or the painter's pen colour when the markup names none.
    void Draw(QPainter* painter, int layout, int align, int format) const override;

    const QRect& Box() const { return m_box; }

private:
    struct Prepared {
        QFont font;
        QString text;
        bool hasColor = false;
        QColor color;
    };
    Prepared Prepare(int format) const;

    QFont m_base;
    QRect m_box;
    QString m_text;
};

// A rich-text object: the engine's (GetVantle2) when it is loaded, else a PlainRichText.
std::unique_ptr<RichText> CreateRichTextObject(const QFont& plainBase = QFont());

// The size a marked-up text takes in the box (0, 0, 400, 30) with the values 2, 0, 101,
// measured for the screen: by the engine when loaded, else with the platform's metrics.
QSize MeasureRichText(const QString& text, const QFont& plainBase = QFont());

}  // namespace kov
