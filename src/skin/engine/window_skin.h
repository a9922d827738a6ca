// One skinned window or control: the objects the program asks for by interface number and
// the drawing that goes with them. A WindowSkin is a child QObject of its widget, so it
// goes when the window goes; it watches the widget's events to draw it:
// - a dialog: its background (the frame's picture by its draw mode for style 9, the part of
//   the parent's background behind it for style 0) becomes the widget's background brush,
//   which the window layer's erase paints; a top-level dialog gets the caption bar and its
//   buttons; the window's shape follows the picture's alpha when asked;
// - controls: buttons from their strips, "SimpleShape" pictures, "HyperLink" links and
//   labels with the markup applied are drawn by the skin instead of the platform.
#pragma once

#include <QImage>
#include <QMargins>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QRect>

#include <memory>
#include <string>

#include "skin/skin_engine.h"

class QPainter;
class QWidget;

namespace kov::vantle {

class Engine;
class CaptionBar;
class StripButton;

enum class SkinKind { Dialog, Caption, Button, Shape, Link, Label, Other };

// The kind of skinning a control of a window class gets.
SkinKind KindOfControlClass(const std::string& className);

class WindowSkin : public QObject {
public:
    WindowSkin(Engine* engine, WindowHandle hwnd, QWidget* widget, SkinKind kind);
    ~WindowSkin() override;

    WindowHandle Handle() const { return m_hwnd; }
    QWidget* Widget() const { return m_widget; }
    SkinKind Kind() const { return m_kind; }
    SkinWindowObject* Object(int interfaceNumber);
    // Everything drawn anew from the current skin.
    void Apply();

    // Dialogs.
    void SetFrameOptions(int drawBackground, int shapeFromAlpha);
    void SetFrameStyle(int style);
    int FrameStyle() const { return m_style; }
    bool SetBackground(const std::string& source, int drawMode, const QMargins& margins);
    void SetPaintCallback(SkinBaseObject::PaintCallback callback);
    void SetCaptionFlags(int close, int maximize, int minimize);
    // The background as drawn behind the window (null without one).
    const QImage& Background() const { return m_background; }
    void RefreshBackground();
    CaptionBar* Caption() const;

    // Caption bars.
    void SetOwner(WindowSkin* owner) { m_owner = owner; }
    void SetTitle(const QString& title);
    QString Title() const;

    // Buttons.
    bool SetButtonImage(const std::string& source, int frames);
    int CurrentButtonFrame() const;
    // Shapes.
    void SetShapeFrame(int index);
    void SetShapeLayout(int drawMode, int frames);
    bool SetShapeImage(const std::string& source);
    int ShapeFrame() const { return m_shapeFrame; }

    std::intptr_t Execute(int command, const CommandArg& first, const CommandArg& second,
                          const CommandArg& third);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Objects;

    void EnsureCaption();
    void LayoutCaption();
    void PaintControl(QPainter* painter);
    void PaintButton(QPainter* painter);
    void PaintShape(QPainter* painter);
    void PaintText(QPainter* painter, bool link);
    void ApplyBackgroundToWidget();
    void ReportPaint();

    Engine* m_engine;
    WindowHandle m_hwnd;
    QWidget* m_widget;
    SkinKind m_kind;
    std::unique_ptr<Objects> m_objects;

    // Dialogs.
    int m_style = kFrameStylePage;
    bool m_drawBackground = true;
    bool m_shapeFromAlpha = true;
    std::string m_bgSource;  // empty: the skin's frame
    int m_bgMode = kDrawNineSlice;
    QMargins m_bgMargins;
    QImage m_background;
    QPalette m_plainPalette;
    bool m_paletteChanged = false;
    SkinBaseObject::PaintCallback m_paintCallback;
    QPointer<CaptionBar> m_caption;
    QRect m_captionPlaced;  // where the skin last put the bar
    QPointer<StripButton> m_closeButton;
    QPointer<StripButton> m_minimizeButton;
    int m_captionFlags[3] = {1, 0, 1};

    // Caption bars: the dialog they belong to.
    QPointer<WindowSkin> m_owner;

    // Buttons and shapes.
    std::string m_imageSource;
    QImage m_strip;
    int m_frames = 1;
    int m_shapeFrame = 0;
    int m_shapeMode = kDrawNatural;
    bool m_hovered = false;
};

}  // namespace kov::vantle
