// The engine's own widgets on the Qt window layer: a button drawn from a strip of state frames (the
// caption's close and minimise buttons, the message box's OK), and the caption bar, the child
// window 32700 that shows the title and moves its top-level window when dragged.
#pragma once

#include <QAbstractButton>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "skin/engine/rich_text.h"
#include "skin/engine/skin_parts.h"
#include "winapi/bitmap.h"
#include "winapi/canvas.h"
#include "winapi/geometry.h"

namespace kov {
class SkinHost;
}

namespace kov::vantle {

class StripButton : public QAbstractButton {
public:
    explicit StripButton(QWidget* parent);

    void SetStrip(const Bitmap& strip, int frames, const Margins& margins);
    // A label drawn over the face (markup applied), in `color` unless the markup says.
    void SetLabel(const std::string& text, const TextDefaults& defaults);
    int CurrentFrame() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    Bitmap m_strip;
    int m_frames = 1;
    Margins m_margins;
    StyledText m_label;
};

class CaptionBar : public QWidget {
public:
    using Style = CaptionStyle;
    CaptionBar(QWidget* parent, SkinHost* host);
    ~CaptionBar() override;

    void SetStyle(const Style& style);
    // The bar's own title, or its top-level window's text when it has none.
    QString ShownTitle() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    SkinHost* m_host;
    Style m_style;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

}  // namespace kov::vantle
