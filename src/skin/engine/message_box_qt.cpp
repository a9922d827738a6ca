/*
 * Builds the skinned message box on the Qt window layer, taking every size and position from the
 * MessageBoxPlan that PlanMessageBox computes from the layout, text and flags. The constructor
 * turns the plan into a fixed size, a caption bar, close and OK buttons and an optional window
 * mask; paintEvent hands the body to PaintMessageBoxBody with the same plan. MessageBoxes is
 * reachable only through NewMessageBoxes, and ShowSkinMessageBox runs the box modally within the
 * host's modal loop count.
 */
#include "skin/engine/message_box_qt.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "skin/engine/caption_bar_qt.h"
#include "skin/engine/engine.h"
#include "skin/engine/skin_image.h"
#include "skin/skin_host.h"
#include "winapi/qt_bridge.h"

namespace kov::vantle {
namespace {

class MessageBoxes final : public SkinMessageBoxes {
public:
    explicit MessageBoxes(Engine* engine) : m_engine(engine) {}
    int ShowSkinMessageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                           UINT flags) override;

private:
    Engine* m_engine;
};

}  // namespace

// The engine's constructor gets its provider from here.
std::unique_ptr<SkinMessageBoxes> NewMessageBoxes(Engine* engine) {
    return std::make_unique<MessageBoxes>(engine);
}

SkinnedMessageBox::SkinnedMessageBox(Engine* engine, QWidget* owner, const std::string& text,
                                     const std::string& caption, UINT flags)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), m_engine(engine) {
    const SkinLayout& layout = engine->Layout();
    setWindowTitle(ToQt(caption));
    setModal(true);
    // Computed before any child is made, because the size, caption bar and button rectangles all
    // come from it.
    m_plan = PlanMessageBox(engine, text, flags);
    setFixedSize(ToQt(m_plan.size));

    auto* bar = new CaptionBar(this, nullptr);
    bar->SetStyle(CaptionStyleOf(layout));
    bar->setGeometry(ToQt(m_plan.bar));

    auto* close = new StripButton(this);
    close->SetStrip(engine->Images().Load(layout.closeButton.source), layout.closeButton.frames,
                    layout.closeButton.margins);
    close->setGeometry(ToQt(m_plan.close));
    // Close ends the box the same way OK does.
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);

    m_ok = new StripButton(this);
    m_ok->SetStrip(engine->Images().Load(layout.button.source), layout.button.frames,
                   layout.button.margins);
    TextDefaults okText = layout.text;
    okText.color = layout.buttonTextColor;
    m_ok->SetLabel(layout.okText, okText);
    m_ok->setGeometry(ToQt(m_plan.ok));
    m_ok->setFocusPolicy(Qt::StrongFocus);
    m_ok->setFocus();
    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);

    // A null shape leaves the box rectangular.
    const Bitmap shape = MessageBoxShape(engine, m_plan);
    if (!shape.isNull())
        setMask(QRegion(QBitmap::fromImage(WrapBitmap(shape).createAlphaMask())));
}

void SkinnedMessageBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QtCanvas canvas(&painter);
    // Frame, icon and text are drawn from the plan that sized the box, so painting matches the
    // layout.
    PaintMessageBoxBody(m_engine, &canvas, m_plan);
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
    // The window system's move is used when offered; otherwise the box follows the mouse from the
    // offset kept here.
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
