/*
 * Builds Qt widgets for template controls and registers them in the window manager's handle table
 * as child windows with their ids. Each widget is wrapped in Control, which leaves the table when
 * destroyed and offers every event to DeliverPostedMessage before normal handling. Push buttons
 * and link labels turn a left click into a WM_COMMAND with BN_CLICKED, sent synchronously to the
 * parent through NotifyControlClicked.
 */
#include "winapi/controls.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "winapi/dialog_template.h"
#include "winapi/host_widget_qt.h"
#include "winapi/qt_bridge.h"
#include "winapi/window.h"
#include "winapi/window_manager_qt.h"

namespace kov {
namespace {

// Every control leaves the handle table before Qt deletes it, and takes posted messages.
template <class Base>
class Control : public Base {
public:
    using Base::Base;
    ~Control() override { WindowManager::Instance().ForgetWidget(this); }

protected:
    // When DeliverPostedMessage takes the event, the Qt base class never sees it.
    bool event(QEvent* e) override { return DeliverPostedMessage(e) || Base::event(e); }
};

class LinkLabel : public Control<QLabel> {
public:
    using Control<QLabel>::Control;

protected:
    // A click needs a left press and a left release. The release must land inside the label, so
    // dragging off before releasing cancels the click.
    void mousePressEvent(QMouseEvent* e) override {
        m_pressed = e->button() == Qt::LeftButton;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const bool click =
            m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
        // Cleared on every release, so a later release without a new press does not count as a
        // click.
        m_pressed = false;
        e->accept();
        if (click)
            NotifyControlClicked(this);
    }

private:
    bool m_pressed = false;
};

}  // namespace

// Does nothing for a widget without a handle or without a parent. wParam packs the control id into
// the low word and BN_CLICKED into the high word; lParam carries the control's own handle.
void NotifyControlClicked(QWidget* control) {
    const WindowHandle hwnd = HandleFromWidget(control);
    const WindowHandle parent = GetParent(hwnd);
    if (!hwnd || !parent)
        return;
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), BN_CLICKED),
                static_cast<LPARAM>(hwnd));
}

// Returns nullptr only for a value outside the enum.
QWidget* CreateControlWidget(ControlKind kind, QWidget* parent, const QString& text) {
    switch (kind) {
        case ControlKind::Label: {
            auto* label = new Control<QLabel>(text, parent);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::PushButton: {
            auto* button = new Control<QPushButton>(text, parent);
            // Keeps the button from becoming the Enter-key default when it takes focus.
            button->setAutoDefault(false);
            // The button is the context object, so the connection ends when the button is
            // destroyed.
            QObject::connect(button, &QPushButton::clicked, button,
                             [button] { NotifyControlClicked(button); });
            return button;
        }
        case ControlKind::Picture: {
            auto* picture = new Control<QLabel>(parent);
            picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return picture;
        }
        case ControlKind::Link: {
            auto* link = new LinkLabel(text, parent);
            link->setTextFormat(Qt::PlainText);
            link->setCursor(Qt::PointingHandCursor);
            QFont font = link->font();
            font.setUnderline(true);
            link->setFont(font);
            // The link draws in pure blue through the palette's WindowText role.
            QPalette palette = link->palette();
            palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
            link->setPalette(palette);
            return link;
        }
    }
    return nullptr;
}

// Returns 0 when the parent has no widget or registration fails; on a failed registration the
// widget is deleted. Geometry is set before registration, and visibility only after it.
WindowHandle CreateControl(WindowHandle parent, ControlKind kind, int id, const std::string& text,
                           const Rect& rect, bool visible) {
    QWidget* parentWidget = WidgetFromHandle(parent);
    if (!parentWidget)
        return 0;
    QWidget* control = CreateControlWidget(kind, parentWidget, ToQt(text));
    if (!control)
        return 0;
    control->setGeometry(ToQt(rect));
    WindowInfo info;
    info.className = ControlClassName(kind);
    info.id = id;
    info.parent = parent;
    info.child = true;
    const WindowHandle hwnd = WindowManager::Instance().Add(control, nullptr, info);
    if (!hwnd) {
        delete control;
        return 0;
    }
    control->setVisible(visible);
    return hwnd;
}

}  // namespace kov
