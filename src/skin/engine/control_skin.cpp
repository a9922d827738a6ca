// The controls of a skinned window: buttons, pictures, links and labels.
#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include "skin/engine/caption_bar.h"
#include "skin/engine/engine.h"
#include "skin/engine/skin_image.h"
#include "skin/engine/window_skin.h"

namespace kov::vantle {

bool WindowSkin::SetButtonImage(const std::string& source, int frames) {
    if (m_kind != SkinKind::Button || source.empty())
        return false;
    const QImage strip = m_engine->Images().Load(source);
    if (strip.isNull())
        return false;
    m_imageSource = source;
    m_strip = strip;
    m_frames = std::clamp(frames, 1, 64);
    m_widget->update();
    return true;
}

int WindowSkin::CurrentButtonFrame() const {
    auto* button = dynamic_cast<QAbstractButton*>(m_widget);
    if (m_kind != SkinKind::Button || !button)
        return -1;
    const int frames = m_strip.isNull() ? m_engine->Layout().button.frames : m_frames;
    const int state = ButtonStateFrame(button->isEnabled(), button->isDown(), m_hovered);
    return std::min(state, frames - 1);
}

void WindowSkin::SetShapeFrame(int index) {
    m_shapeFrame = std::max(index, 0);
    m_widget->update();
}

void WindowSkin::SetShapeLayout(int drawMode, int frames) {
    m_shapeMode = drawMode;
    m_frames = std::clamp(frames, 1, 64);
    m_widget->update();
}

bool WindowSkin::SetShapeImage(const std::string& source) {
    if (m_kind != SkinKind::Shape || source.empty())
        return false;
    const QImage image = m_engine->Images().Load(source);
    if (image.isNull())
        return false;
    m_imageSource = source;
    m_strip = image;
    m_widget->update();
    return true;
}

void WindowSkin::PaintControl(QPainter* painter) {
    switch (m_kind) {
        case SkinKind::Button:
            PaintButton(painter);
            break;
        case SkinKind::Shape:
            PaintShape(painter);
            break;
        case SkinKind::Link:
            PaintText(painter, true);
            break;
        case SkinKind::Label:
            PaintText(painter, false);
            break;
        default:
            break;
    }
}

void WindowSkin::PaintButton(QPainter* painter) {
    auto* button = dynamic_cast<QAbstractButton*>(m_widget);
    if (!button)
        return;
    const SkinLayout& layout = m_engine->Layout();
    // A button without a strip of its own wears the skin's.
    const bool own = !m_strip.isNull();
    const QImage strip = own ? m_strip : m_engine->Images().Load(layout.button.source);
    const int frames = own ? m_frames : layout.button.frames;
    DrawButtonFace(painter, strip, frames, CurrentButtonFrame(), m_widget->rect(),
                   layout.button.margins);
    TextDefaults defaults = layout.text;
    defaults.color = layout.buttonTextColor;
    StyledText label = StyleText(button->text(), kRichTextMarkup, defaults);
    if (label.text.isEmpty())
        return;
    if (!button->isEnabled())
        label.color.setAlpha(110);
    const QRect box = m_widget->rect().translated(0, button->isDown() ? 1 : 0);
    DrawStyled(painter, label, box, TextFlags(kRichTextSingleLine, 3));
}

void WindowSkin::PaintShape(QPainter* painter) {
    const QImage frame = StripFrame(m_strip, m_frames, m_shapeFrame);
    if (frame.isNull())
        return;
    painter->drawImage(QPoint(0, 0),
                       RenderDrawMode(frame, m_widget->size(), m_shapeMode, QMargins()));
}

void WindowSkin::PaintText(QPainter* painter, bool link) {
    auto* label = dynamic_cast<QLabel*>(m_widget);
    if (!label)
        return;
    TextDefaults defaults = m_engine->Layout().text;
    if (link)
        defaults.color = m_engine->Layout().linkColor;
    StyledText styled = StyleText(label->text(), kRichTextMarkup, defaults);
    if (link && m_hovered)
        styled.font.setUnderline(true);
    if (!m_widget->isEnabled())
        styled.color.setAlpha(110);
    DrawStyled(painter, styled, m_widget->rect(),
               TextFlags(link ? kRichTextSingleLine : kRichTextWrap, kRichTextTopLeft));
}

}  // namespace kov::vantle
