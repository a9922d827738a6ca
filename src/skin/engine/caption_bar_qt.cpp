/*
 * Implements the strip button and the caption bar on Qt widgets, converting between Qt types and
 * the engine's Bitmap, Margins, Rect, colour and font with the bridge's ToQt and FromQt.
 * StripButton paints through a QtCanvas that wraps its QPainter, and leaves face and label drawing
 * to DrawButtonFace and DrawButtonLabel. CaptionBar draws its elided title and moves its top-level
 * window on a left-button drag: through the host, then the window system, then by following the
 * pointer.
 */
#include "skin/engine/caption_bar_qt.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "skin/engine/skin_image.h"
#include "skin/skin_host.h"
#include "winapi/qt_bridge.h"

namespace kov::vantle {

StripButton::StripButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover, true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void StripButton::SetStrip(const Bitmap& strip, int frames, const Margins& margins) {
    m_strip = strip;
    // A count of zero or less becomes 1, so the m_frames - 1 in CurrentFrame stays at 0 or above.
    m_frames = frames > 0 ? frames : 1;
    m_margins = margins;
    update();
}

void StripButton::SetLabel(const std::string& text, const TextDefaults& defaults) {
    m_label = StyleText(text, kRichTextMarkup, defaults);
    // The widget's Qt text follows the styled label's text.
    setText(ToQt(m_label.text));
    update();
}

int StripButton::CurrentFrame() const {
    if (m_strip.isNull())
        return -1;
    // The state frame (0 normal, 1 hover, 2 pressed, 3 disabled) is capped at the last frame of
    // the strip: with a 1-frame strip, every state shows frame 0.
    return std::min(ButtonStateFrame(isEnabled(), isDown(), underMouse()), m_frames - 1);
}

bool StripButton::event(QEvent* e) {
    // WA_Hover delivers these events; repainting on them switches between the hover and normal
    // frames.
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(e);
}

void StripButton::keyPressEvent(QKeyEvent* e) {
    // Return and Enter click the button; all other keys go to QAbstractButton.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

void StripButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QtCanvas canvas(&painter);
    const int frame = CurrentFrame();
    // Without a strip, CurrentFrame is -1 and no face is drawn, but the label still is.
    if (frame >= 0)
        DrawButtonFace(&canvas, m_strip, m_frames, frame, FromQt(rect()), m_margins);
    DrawButtonLabel(&canvas, m_label, FromQt(rect()), isEnabled(), isDown());
}

CaptionBar::CaptionBar(QWidget* parent, SkinHost* host) : QWidget(parent), m_host(host) {
    setAttribute(Qt::WA_NoSystemBackground, false);
}

CaptionBar::~CaptionBar() {
    if (m_host)
        m_host->ForgetWindow(static_cast<QWidget*>(this));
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
    painter.setFont(ToQtFont(m_style.font));
    painter.setPen(ToQt(m_style.color));
    // The title is inset by m_style.left; a negative width from a large inset is clamped to 0
    // before eliding.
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
    const WindowHandle topHandle = m_host ? m_host->HandleFromNative(top) : 0;
    // The host's move is used only for windows it has a handle for. Failing that, the window
    // system's move is tried only for windows without a handle, and the manual drag is the last
    // resort.
    if (topHandle && m_host->BeginWindowMove(topHandle, FromQt(global)))
        return;
    if (!topHandle && top->windowHandle() && top->windowHandle()->startSystemMove())
        return;
    m_dragging = true;
    // The pointer's offset from the window's corner is kept, so mouseMoveEvent can place the
    // window relative to the pointer.
    m_dragOffset = global - top->pos();
}

void CaptionBar::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging)
        window()->move(e->globalPosition().toPoint() - m_dragOffset);
}

void CaptionBar::mouseReleaseEvent(QMouseEvent*) {
    // Releasing any button ends the manual drag.
    m_dragging = false;
}

}  // namespace kov::vantle
