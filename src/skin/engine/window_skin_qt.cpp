/*
 * Qt side of a skinned window. The skin parents itself to its widget, so Qt deletes it along with
 * the widget. It filters the widget's events to pass on size and place changes, track hover, and
 * paint in the widget's place when the kind asks to.
 */
#include "skin/engine/window_skin_qt.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

#include "skin/engine/engine.h"
#include "winapi/qt_bridge.h"

namespace kov::vantle {

QtWindowSkin::QtWindowSkin(Engine* engine, WindowHandle hwnd, QWidget* widget, SkinKind kind)
    : QObject(widget), WindowSkin(engine, hwnd, NativeOf(widget), kind), m_widget(widget) {
    widget->installEventFilter(this);
}

void QtWindowSkin::Repaint() {
    m_widget->update();
}

bool QtWindowSkin::Contains(const WindowSkin* other) const {
    return m_widget->isAncestorOf(WidgetOf(other->Native()));
}

void QtWindowSkin::Paint(Canvas*) {}

bool QtWindowSkin::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_widget)
        return false;
    switch (event->type()) {
        case QEvent::Resize:
            Resized();
            break;
        case QEvent::Move:
            Moved();
            break;
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
            m_hovered = event->type() == QEvent::HoverEnter;
            m_widget->update();
            break;
        case QEvent::Paint:
            // Returning true stops the widget's own painting; every other event, and a paint the
            // skin does not take, goes on to the widget.
            if (PaintsItself()) {
                QPainter painter(m_widget);
                QtCanvas canvas(&painter);
                Paint(&canvas);
                return true;
            }
            break;
        default:
            break;
    }
    return false;
}

}  // namespace kov::vantle
