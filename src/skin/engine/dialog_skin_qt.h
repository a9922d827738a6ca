// Skinned dialogs and their caption bars on the Qt window layer.
//
// A dialog's background (the frame's picture by its draw mode for style 9, the part of the
// parent's background behind it for style 0) becomes the widget's background brush, which
// the window layer's erase paints; a top-level dialog gets the caption bar and its buttons;
// the window's shape follows the picture's alpha when asked. The caption bar is a window of
// the engine's own (child 32700) whose skin takes the caption flags for its dialog.
#pragma once

#include <QPalette>
#include <QPointer>
#include <QRect>

#include <memory>
#include <string>

#include "skin/engine/window_skin_qt.h"
#include "winapi/bitmap.h"
#include "winapi/geometry.h"

namespace kov::vantle {

class CaptionBar;
class StripButton;

class DialogSkin final : public QtWindowSkin {
public:
    DialogSkin(Engine* engine, WindowHandle hwnd, QWidget* widget);
    ~DialogSkin() override;

    void SetFrameOptions(int drawBackground, int shapeFromAlpha);
    void SetFrameStyle(int style);
    int FrameStyle() const { return m_style; }
    bool SetBackground(const std::string& source, int drawMode, const Margins& margins);
    void SetPaintCallback(SkinBaseObject::PaintCallback callback) override;
    void SetCaptionFlags(int close, int maximize, int minimize);
    // The background as drawn behind the window (null without one).
    const Bitmap& Background() const { return m_background; }
    // Draws the background anew, and the backgrounds of the pages inside the dialog.
    void RefreshBackground();
    void Refresh() override { RefreshBackground(); }

private:
    class Frame;

    SkinWindowObject* KindObject(int interfaceNumber) override;
    void Reapply() override;
    void Resized() override { RefreshBackground(); }
    void Moved() override;

    void EnsureCaption();
    void LayoutCaption();
    void ApplyBackgroundToWidget();
    void ReportPaint();

    std::unique_ptr<Frame> m_frame;
    int m_style;
    bool m_drawBackground = true;
    bool m_shapeFromAlpha = true;
    std::string m_bgSource;  // empty: the skin's frame
    int m_bgMode = kDrawNineSlice;
    Margins m_bgMargins;
    Bitmap m_background;
    QPalette m_plainPalette;
    bool m_paletteChanged = false;
    SkinBaseObject::PaintCallback m_paintCallback;
    QPointer<CaptionBar> m_caption;
    QRect m_captionPlaced;  // where the skin last put the bar
    QPointer<StripButton> m_closeButton;
    QPointer<StripButton> m_minimizeButton;
    int m_captionFlags[3] = {1, 0, 1};
};

// The dialog's skin behind a window, or null for a window of another kind or none.
DialogSkin* AsDialogSkin(WindowSkin* skin);

class CaptionSkin final : public QtWindowSkin {
public:
    CaptionSkin(Engine* engine, WindowHandle hwnd, CaptionBar* bar, DialogSkin* owner);
    ~CaptionSkin() override;

    // The flags belong to the dialog whose caption this is.
    void SetCaptionFlags(int close, int maximize, int minimize);
    void SetTitle(const std::string& title);
    std::string Title() const;

private:
    class Object;

    SkinWindowObject* KindObject(int interfaceNumber) override;

    CaptionBar* m_bar;
    std::unique_ptr<Object> m_object;
    QPointer<DialogSkin> m_owner;
};

}  // namespace kov::vantle
