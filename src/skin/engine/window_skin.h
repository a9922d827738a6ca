// One skinned window or control. A WindowSkin is a child QObject of its widget, so it goes
// when the window goes, and watches the widget's events to draw it. Each kind of skinned
// object is a class of its own (dialog_skin.h, control_skin.h); this base holds what every
// kind shares: the window, the base object and the commands object the program asks for by
// interface number, hover tracking, and painting in place of the platform.
#pragma once

#include <QObject>

#include <memory>
#include <string>

#include "skin/skin_engine.h"
#include "winapi/canvas.h"

class QEvent;
class QWidget;

namespace kov::vantle {

class Engine;

enum class SkinKind { Dialog, Caption, Button, Shape, Link, Label, Other };

// The kind of skinning a control of a window class gets.
SkinKind KindOfControlClass(const std::string& className);

class WindowSkin : public QObject {
public:
    ~WindowSkin() override;

    WindowHandle Handle() const { return m_hwnd; }
    QWidget* Widget() const { return m_widget; }
    SkinKind Kind() const { return m_kind; }
    // The window's object of an interface number: the base object and the commands for
    // every kind, the kind's own object for its number; null otherwise.
    SkinWindowObject* Object(int interfaceNumber);
    // The window and every skinned window inside it, drawn anew from the current skin.
    void Apply();

    // Called each time the skin has painted the window's background; only dialogs have one.
    virtual void SetPaintCallback(SkinBaseObject::PaintCallback callback);
    // A command of SkinCommands; 0 when the kind does not take it.
    virtual std::intptr_t Execute(int command, const CommandArg& first, const CommandArg& second,
                                  const CommandArg& third);

protected:
    WindowSkin(Engine* engine, WindowHandle hwnd, QWidget* widget, SkinKind kind);

    // The kind's own object (kSkinFrame, kSkinCaptionBar, ...), or null.
    virtual SkinWindowObject* KindObject(int interfaceNumber);
    // This one window drawn anew from the current skin.
    virtual void Reapply();
    // Whether the skin draws the widget now instead of the platform.
    virtual bool PaintsItself() const { return false; }
    virtual void Paint(Canvas* canvas);
    // The widget's size or place changed.
    virtual void Resized() {}
    virtual void Moved() {}

    bool Hovered() const { return m_hovered; }

    Engine* m_engine;
    WindowHandle m_hwnd;
    QWidget* m_widget;

private:
    class Objects;

    bool eventFilter(QObject* watched, QEvent* event) final;

    SkinKind m_kind;
    std::unique_ptr<Objects> m_objects;
    bool m_hovered = false;
};

}  // namespace kov::vantle
