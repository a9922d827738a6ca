// One skinned window or control, as the engine keeps it. Each kind of skinned object is a
// class of its own on each platform (dialog_skin_*.h, control_skin_*.h); this base holds
// what every kind shares on every platform: the window, the base object and the commands
// object the program asks for by interface number, and re-skinning a window with what lies
// inside it. A platform's skin goes when its window goes (window_skin_qt.h, _win.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "skin/skin_engine.h"
#include "skin/skin_host.h"

namespace kov::vantle {

class Engine;

enum class SkinKind { Dialog, Caption, Button, Shape, Link, Label, Other };

// The kind of skinning a control of a window class gets.
SkinKind KindOfControlClass(const std::string& className);

class WindowSkin {
public:
    virtual ~WindowSkin();
    WindowSkin(const WindowSkin&) = delete;
    WindowSkin& operator=(const WindowSkin&) = delete;

    WindowHandle Handle() const { return m_hwnd; }
    NativeWindow Native() const { return m_native; }
    SkinKind Kind() const { return m_kind; }
    // The window's object of an interface number: the base object and the commands for
    // every kind, the kind's own object for its number; null otherwise.
    SkinWindowObject* Object(int interfaceNumber);
    // The window and every skinned window inside it, drawn anew from the current skin.
    void Apply();

    // Draws the window anew with the skin it has now (a dialog's background and caption).
    virtual void Refresh() {}
    // Asks the window layer to paint the window again.
    virtual void Repaint() = 0;
    // Called each time the skin has painted the window's background; only dialogs have one.
    virtual void SetPaintCallback(SkinBaseObject::PaintCallback callback);
    // A command of SkinCommands; 0 when the kind does not take it.
    virtual std::intptr_t Execute(int command, const CommandArg& first, const CommandArg& second,
                                  const CommandArg& third);

protected:
    WindowSkin(Engine* engine, WindowHandle hwnd, NativeWindow native, SkinKind kind);

    // The kind's own object (kSkinFrame, kSkinCaptionBar, ...), or null.
    virtual SkinWindowObject* KindObject(int interfaceNumber);
    // This one window drawn anew from the current skin.
    virtual void Reapply() { Repaint(); }
    // Whether `other` is a window inside this one (in the same top-level window).
    virtual bool Contains(const WindowSkin* other) const = 0;

    Engine* m_engine;
    WindowHandle m_hwnd;
    NativeWindow m_native;

private:
    class Objects;

    SkinKind m_kind;
    std::unique_ptr<Objects> m_objects;
};

// The platform's skins, made by the engine.
// The skin of a window the program asks to skin as a dialog.
WindowSkin* NewDialogSkin(Engine* engine, WindowHandle hwnd, NativeWindow native);
// The skin of a control of kind Button, Shape, Link or Label; null for any other kind.
WindowSkin* NewControlSkin(Engine* engine, WindowHandle hwnd, NativeWindow native, SkinKind kind);
// The skinned message boxes of GetVantle3.
std::unique_ptr<SkinMessageBoxes> NewMessageBoxes(Engine* engine);

}  // namespace kov::vantle
