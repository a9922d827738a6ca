/*
 * Builds the skinned message box from the current layout in its constructor: it measures the text,
 * sizes the box around it, places the caption bar and the close and OK buttons, and shapes the
 * window from a nine-slice frame. paintEvent draws the frame, icon and text, and the mouse
 * handlers let the caption drag the box. ShowSkinMessageBox centres the box and runs it modally
 * between the host's EnterModalLoop and LeaveModalLoop calls; every way out is an accept.
 */
#include "skin/engine/message_box.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "skin/engine/caption_bar.h"
#include "skin/engine/engine.h"
#include "skin/engine/skin_image.h"
#include "skin/skin_host.h"
#include "winapi/qt_bridge.h"

namespace kov::vantle {
namespace {

constexpr int kPadding = 20;
constexpr int kIconGap = 12;
constexpr int kButtonWidth = 76;
constexpr int kButtonHeight = 26;
constexpr int kMinWidth = 280;
// Selects the icon bits of the message box flags, which is where MB_ICONERROR and MB_ICONWARNING
// live.
constexpr UINT kIconMask = 0xF0;

}  // namespace

SkinnedMessageBox::SkinnedMessageBox(Engine* engine, QWidget* owner, const std::string& text,
                                     const std::string& caption, UINT flags)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_engine(engine) {
    const SkinLayout& layout = engine->Layout();
    setWindowTitle(ToQt(caption));
    setModal(true);
    m_frame = engine->Images().Load(layout.frame.source);
    // Only error and warning have pictures; any other icon value leaves m_icon null and the text
    // starts at the padding.
    const UINT icon = flags & kIconMask;
    if (icon == MB_ICONERROR)
        m_icon = engine->Images().Load(layout.errorIcon);
    else if (icon == MB_ICONWARNING)
        m_icon = engine->Images().Load(layout.warningIcon);
    m_text = StyleText(text, kRichTextMarkup, layout.text);

    // Text beside the icon, wrapped at the skin's width; the box grows around it.
    const int top = layout.captionHeight + 5 + kPadding;
    // Example: with a 32-pixel-wide icon the text starts at 20 + 32 + 12 = 64, without one at 20.
    const int textLeft = kPadding + (m_icon.isNull() ? 0 : m_icon.width() + kIconGap);
    // The 10000-pixel height leaves only the skin's message width to limit the text, so it wraps
    // but is never cut.
    const Rect measured =
        MeasureStyled(nullptr, m_text, Rect(textLeft, top, layout.messageTextWidth, 10000),
                      TextFlags(kRichTextWrap, kRichTextTopLeft));
    const int bodyHeight = std::max(measured.height(), m_icon.isNull() ? 0 : m_icon.height());
    // Example: text 150 wide from x 64 needs 64 + 150 + 20 = 234, so the 280 minimum is used.
    const int width = std::max(kMinWidth, textLeft + measured.width() + kPadding);
    // Below the body come the padding, the button's height and 14 pixels under the button.
    const int height = top + bodyHeight + kPadding + kButtonHeight + 14;
    // The text starts level with the icon's middle when it is a single short line.
    const int textTop =
        top + std::max(0, (m_icon.isNull() ? 0 : m_icon.height()) - measured.height()) / 2;
    m_textBox = Rect(textLeft, textTop, measured.width() + 1, measured.height());
    m_iconAt = Point(kPadding, top);
    setFixedSize(width, height);

    auto* bar = new CaptionBar(this, nullptr);
    CaptionBar::Style style;
    style.color = layout.titleColor;
    style.font = MakeFont(layout.text.families, layout.titlePixelSize, layout.titleBold);
    style.left = layout.titleLeft;
    bar->SetStyle(style);
    // The bar stops short of the caption buttons so it does not cover the close button.
    bar->setGeometry(0, 0, width - layout.captionButtonsWidth, layout.captionHeight);

    auto* close = new StripButton(this);
    const Bitmap closeStrip = engine->Images().Load(layout.closeButton.source);
    close->SetStrip(closeStrip, layout.closeButton.frames, layout.closeButton.margins);
    const Bitmap closeFace = StripFrame(closeStrip, layout.closeButton.frames, 0);
    // Without a close strip the button keeps a 26 by 22 size.
    const QSize closeSize = closeFace.isNull() ? QSize(26, 22) : ToQt(closeFace.size());
    // Placed 4 pixels from the right edge and centred in the caption, never above the top edge.
    close->setGeometry(width - 4 - closeSize.width(),
                       std::max((layout.captionHeight - closeSize.height()) / 2, 0),
                       closeSize.width(), closeSize.height());
    // Close ends the box the same way OK does.
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);

    m_ok = new StripButton(this);
    m_ok->SetStrip(engine->Images().Load(layout.button.source), layout.button.frames,
                   layout.button.margins);
    TextDefaults okText = layout.text;
    okText.color = layout.buttonTextColor;
    m_ok->SetLabel(layout.okText, okText);
    // OK sits at the bottom right, the padding from the right edge and 14 pixels above the bottom.
    m_ok->setGeometry(width - kPadding - kButtonWidth, height - 14 - kButtonHeight, kButtonWidth,
                      kButtonHeight);
    m_ok->setFocusPolicy(Qt::StrongFocus);
    m_ok->setFocus();
    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);

    // Only a nine-slice frame shapes the window: the rendered frame's alpha becomes the window
    // mask.
    if (!m_frame.isNull() && layout.frame.drawMode == kDrawNineSlice) {
        const Bitmap shape =
            RenderDrawMode(m_frame, FromQt(size()), kDrawNineSlice, layout.frame.margins);
        if (!shape.isNull())
            setMask(QRegion(QBitmap::fromImage(WrapBitmap(shape).createAlphaMask())));
    }
}

void SkinnedMessageBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QtCanvas canvas(&painter);
    const SkinLayout& layout = m_engine->Layout();
    // Without a frame picture the box is plain white.
    if (m_frame.isNull())
        canvas.FillRect(FromQt(rect()), Color(255, 255, 255));
    else
        canvas.DrawBitmap(Point(0, 0), RenderDrawMode(m_frame, FromQt(size()),
                                                      layout.frame.drawMode, layout.frame.margins));
    if (!m_icon.isNull())
        canvas.DrawBitmap(m_iconAt, m_icon);
    DrawStyled(&canvas, m_text, m_textBox, TextFlags(kRichTextWrap, kRichTextTopLeft));
}

void SkinnedMessageBox::keyPressEvent(QKeyEvent* e) {
    // Return, Enter and Escape all close the box as OK.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void SkinnedMessageBox::mousePressEvent(QMouseEvent* e) {
    // Only a left press in the caption strip starts a move.
    if (e->button() != Qt::LeftButton || e->position().y() >= m_engine->Layout().captionHeight)
        return;
    // The window system's own move is used when it is offered; otherwise the box follows the mouse
    // from the offset kept here.
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    m_dragging = true;
    m_dragOffset = e->globalPosition().toPoint() - pos();
}

void SkinnedMessageBox::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging)
        move(e->globalPosition().toPoint() - m_dragOffset);
}

void SkinnedMessageBox::mouseReleaseEvent(QMouseEvent*) {
    m_dragging = false;
}

int MessageBoxes::ShowSkinMessageBox(WindowHandle owner, const std::string& text,
                                     const std::string& caption, UINT flags) {
    SkinHost* host = m_engine->Host();
    // The engine built on the Qt window layer: a native window is a QWidget.
    QWidget* ownerWidget = host ? static_cast<QWidget*>(host->NativeFromHandle(owner)) : nullptr;
    QWidget* top = ownerWidget ? ownerWidget->window() : nullptr;
    // Owned by the owner's top-level window, so it stays above that window.
    SkinnedMessageBox box(m_engine, top, text, caption, flags);
    // Centred on the owner when it is shown, else on the screen's work area.
    const QRect area = top && top->isVisible() && !top->isMinimized()
                           ? top->frameGeometry()
                           : (QGuiApplication::primaryScreen()
                                  ? QGuiApplication::primaryScreen()->availableGeometry()
                                  : QRect(0, 0, 800, 600));
    box.move(area.center() - QPoint(box.width() / 2, box.height() / 2));
    // exec runs between these calls so the host counts this loop as one of its modal loops.
    if (host)
        host->EnterModalLoop();
    box.exec();
    if (host)
        host->LeaveModalLoop();
    // The box has one answer, so the result is always IDOK.
    return IDOK;
}

}  // namespace kov::vantle
