// The Qt side of the window layer's own types, for the files that implement the window
// layer (and the skin engine) with Qt. Nothing above the window layer includes it. The
// conversions and the canvas are the library kov_qt_canvas (the skin engine carries its own
// copy); the widgets behind the handles are the Qt window layer's, kov_winapi.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMargins>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <memory>
#include <string>

#include "winapi/canvas.h"
#include "winapi/controls.h"
#include "winapi/win_types.h"

class QWidget;

namespace kov {

inline QPoint ToQt(const Point& p) {
    return {p.x(), p.y()};
}
inline QSize ToQt(const Size& s) {
    return {s.width(), s.height()};
}
inline QRect ToQt(const Rect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}
inline QMargins ToQt(const Margins& m) {
    return {m.left(), m.top(), m.right(), m.bottom()};
}
inline QColor ToQt(Color c) {
    return {c.red, c.green, c.blue, c.alpha};
}
inline QString ToQt(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline Point FromQt(const QPoint& p) {
    return {p.x(), p.y()};
}
inline Size FromQt(const QSize& s) {
    return {s.width(), s.height()};
}
inline Rect FromQt(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}
inline Margins FromQt(const QMargins& m) {
    return {m.left(), m.top(), m.right(), m.bottom()};
}
inline Color FromQt(const QColor& c) {
    return {c.red(), c.green(), c.blue(), c.alpha()};
}
inline std::string FromQt(const QString& s) {
    return s.toStdString();
}

// A QImage over the bitmap's own pixels (no copy): valid while the bitmap lives and keeps
// its size. Drawing on it draws on the bitmap.
QImage WrapBitmap(Bitmap& bitmap);
QImage WrapBitmap(const Bitmap& bitmap);
// A copy of any image as a bitmap at its logical size; null for a null image.
Bitmap BitmapFromImage(const QImage& image);
QImage ImageFromBitmap(const Bitmap& bitmap);  // a deep copy

QFont ToQtFont(const Font& font);
Font FromQtFont(const QFont& font);
int ToQtTextFlags(int flags);

// The canvas of a QPainter. The painter is the caller's unless given with ownership.
class QtCanvas final : public Canvas {
public:
    explicit QtCanvas(QPainter* painter);
    explicit QtCanvas(std::unique_ptr<QPainter> owned);
    ~QtCanvas() override;

    QPainter* painter() const { return m_painter; }

    Size SurfaceSize() const override;
    void Save() override;
    void Restore() override;
    void ClipTo(const Rect& r) override;
    void SetBlendMode(BlendMode mode) override;
    void FillRect(const Rect& r, Color color) override;
    void DrawBitmap(const Rect& target, const Bitmap& bitmap, const Rect& source) override;
    using Canvas::DrawBitmap;
    void DrawText(const Rect& box, const std::string& text, const Font& font, Color color,
                  int flags) override;
    Rect MeasureText(const Rect& box, const std::string& text, const Font& font,
                     int flags) override;
    std::string ElideText(const std::string& text, const Font& font, int width) override;
    Bitmap Grab(const Rect& r) override;

private:
    std::unique_ptr<QPainter> m_owned;
    QPainter* m_painter = nullptr;
};

// The painter behind a canvas of the Qt window layer, or null.
QPainter* PainterOf(Canvas* canvas);

// --- the widgets behind the handles (the Qt window layer and its tests only: the skin
// engine links no part of the program and reaches windows through its SkinHost) ---
QWidget* WidgetFromHandle(WindowHandle hwnd);
WindowHandle HandleFromWidget(const QWidget* widget);

// Makes the widget of a control; the caller registers it in the handle table.
QWidget* CreateControlWidget(ControlKind kind, QWidget* parent, const QString& text);
// Reports a click on a control to its parent window.
void NotifyControlClicked(QWidget* control);

}  // namespace kov
