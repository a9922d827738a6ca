// A skinned window on the Qt window layer. The skin is a child QObject of its widget, so it
// goes when the window goes, and watches the widget's events to draw it: hover tracking and
// painting in place of the platform.
#pragma once

#include <QObject>

#include "skin/engine/window_skin.h"
#include "winapi/canvas.h"

class QEvent;
class QWidget;

namespace kov::vantle {

class QtWindowSkin : public QObject, public WindowSkin {
public:
    QWidget* Widget() const { return m_widget; }
    void Repaint() override;

protected:
    QtWindowSkin(Engine* engine, WindowHandle hwnd, QWidget* widget, SkinKind kind);

    bool Contains(const WindowSkin* other) const override;
    // Whether the skin draws the widget now instead of the platform.
    virtual bool PaintsItself() const { return false; }
    virtual void Paint(Canvas* canvas);
    // The widget's size or place changed.
    virtual void Resized() {}
    virtual void Moved() {}

    bool Hovered() const { return m_hovered; }

    QWidget* m_widget;

private:
    bool eventFilter(QObject* watched, QEvent* event) final;

    bool m_hovered = false;
};

// The widget behind a native window of the Qt window layer. Native windows travel as the
// QWidget* itself; every cast goes through QWidget*.
inline QWidget* WidgetOf(NativeWindow native) {
    return static_cast<QWidget*>(native);
}
inline NativeWindow NativeOf(QWidget* widget) {
    return static_cast<NativeWindow>(widget);
}

}  // namespace kov::vantle
