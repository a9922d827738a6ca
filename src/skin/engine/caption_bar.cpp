/*
 * Draws the engine's own button faces and caption bar on Qt widgets. ButtonStateFrame turns a
 * button's state into a frame index, which StripButton clamps to the frames its strip holds and
 * hands to DrawButtonFace along with its styled label. CaptionBar paints its title, elided to fit,
 * and on a left press moves its top-level window in one of three ways: through the host, through
 * the window system, or by following the pointer until the button is released.
 */
#include "skin/engine/caption_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "skin/engine/skin_image.h"
#include "skin/skin_host.h"

namespace kov::vantle {

// Disabled wins over pressed, and pressed over hovered: an enabled button that is pressed and
// hovered gives 2, an idle one 0.
int ButtonStateFrame(bool enabled, bool pressed, bool hovered) {
    if (!enabled)
        return 3;
    if (pressed)
        return 2;
    return hovered ? 1 : 0;
}

void DrawButtonFace(QPainter* painter, const QImage& strip, int frames, int frame,
                    const QRect& target, const QMargins& margins) {
    const QImage face = StripFrame(strip, frames, frame);
    if (face.isNull() || target.isEmpty())
        return;
    // A face of the target's exact size is drawn as it is, and a lone frame is centred unscaled.
    // Any other face is stretched by its nine-slice margins. For example, an 80x24 single frame in
    // a 100x30 target lands at (left+10, top+3).
    if (face.size() == target.size()) {
        painter->drawImage(target.topLeft(), face);
    } else if (frames == 1) {
        const QPoint at(target.left() + (target.width() - face.width()) / 2,
                        target.top() + (target.height() - face.height()) / 2);
        painter->drawImage(at, face);
    } else {
        DrawNineSlice(painter, face, target, margins);
    }
}

StripButton::StripButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover, true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void StripButton::SetStrip(const QImage& strip, int frames, const QMargins& margins) {
    m_strip = strip;
    // A count of zero or less becomes 1, so CurrentFrame's m_frames - 1 never goes negative.
    m_frames = frames > 0 ? frames : 1;
    m_margins = margins;
    update();
}

void StripButton::SetLabel(const QString& text, const TextDefaults& defaults) {
    // The widget's own text is set to the styled text, so QAbstractButton sees the same string
    // that is painted.
    m_label = StyleText(text, kRichTextMarkup, defaults);
    setText(m_label.text);
    update();
}

int StripButton::CurrentFrame() const {
    if (m_strip.isNull())
        return -1;
    // A strip with fewer frames than states shows its last frame instead: with 2 frames, a
    // disabled button gives min(3, 1) = 1.
    return std::min(ButtonStateFrame(isEnabled(), isDown(), underMouse()), m_frames - 1);
}

bool StripButton::event(QEvent* e) {
    // Hover enter and leave only arrive because of WA_Hover; repainting on them lets the hover
    // frame appear and go.
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(e);
}

void StripButton::keyPressEvent(QKeyEvent* e) {
    // Return and Enter click the button; every other key, Space among them, goes to the base
    // class.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void StripButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int frame = CurrentFrame();
    if (frame >= 0)
        DrawButtonFace(&painter, m_strip, m_frames, frame, rect(), m_margins);
    if (!m_label.text.isEmpty()) {
        StyledText label = m_label;
        // The dimming alpha goes on a copy, so m_label keeps its full colour for when the button
        // is enabled again.
        if (!isEnabled())
            label.color.setAlpha(110);
        // While the button is pressed, its label moves down 1 pixel.
        const QRect box = rect().translated(0, isDown() ? 1 : 0);
        DrawStyled(&painter, label, box, TextFlags(kRichTextSingleLine, 3));
    }
}

CaptionBar::CaptionBar(QWidget* parent, SkinHost* host) : QWidget(parent), m_host(host) {
    setAttribute(Qt::WA_NoSystemBackground, false);
}

CaptionBar::~CaptionBar() {
    // The host is told to forget this bar when it is destroyed; without a host there is nothing to
    // tell.
    if (m_host)
        m_host->ForgetWidget(this);
}

void CaptionBar::SetStyle(const Style& style) {
    m_style = style;
    update();
}

QString CaptionBar::ShownTitle() const {
    return windowTitle().isEmpty() ? window()->windowTitle() : windowTitle();
}

void CaptionBar::changeEvent(QEvent* e) {
    if (e->type() == QEvent::WindowTitleChange)
        update();
    QWidget::changeEvent(e);
}

void CaptionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(m_style.font);
    painter.setPen(m_style.color);
    // The title starts m_style.left pixels in. The elide width is clamped at 0 for when that inset
    // is wider than the bar.
    const QRect box = rect().adjusted(m_style.left, 0, 0, 0);
    const QString title =
        painter.fontMetrics().elidedText(ShownTitle(), Qt::ElideRight, std::max(box.width(), 0));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
}

void CaptionBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint global = e->globalPosition().toPoint();
    QWidget* top = window();
    // A window of the program moves the way all of them do; the engine's own windows let
    // the window system move them, or follow the pointer.
    const WindowHandle topHandle = m_host ? m_host->HandleFromWidget(top) : 0;
    // The host is asked only when it knows the window. If it declines, neither it nor the window
    // system is tried again, and the code falls through to the manual drag.
    if (topHandle && m_host->BeginWindowMove(topHandle, global))
        return;
    if (!topHandle && top->windowHandle() && top->windowHandle()->startSystemMove())
        return;
    m_dragging = true;
    // The offset keeps the same point of the window under the pointer: with the pointer at
    // (500,300) and the window at (400,280), the offset is (100,20).
    m_dragOffset = global - top->pos();
}

void CaptionBar::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging)
        window()->move(e->globalPosition().toPoint() - m_dragOffset);
}

void CaptionBar::mouseReleaseEvent(QMouseEvent*) {
    // Any button's release ends a manual drag.
    m_dragging = false;
}

}  // namespace kov::vantle
