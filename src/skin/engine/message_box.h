// The skinned message box: the skin's frame and caption, an error or warning icon, the text
// (markup applied) and one OK button, run modally over its owner.
#pragma once

#include <QDialog>
#include <QImage>

#include "skin/engine/rich_text.h"
#include "skin/skin_engine.h"

namespace kov::vantle {

class Engine;
class StripButton;

class SkinnedMessageBox : public QDialog {
public:
    SkinnedMessageBox(Engine* engine, QWidget* owner, const QString& text, const QString& caption,
                      UINT flags);

    StripButton* OkButton() const { return m_ok; }
    // The text as shown (markup applied).
    QString ShownText() const { return m_text.text; }
    bool HasIcon() const { return !m_icon.isNull(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    Engine* m_engine;
    QImage m_frame;
    QImage m_icon;
    StyledText m_text;
    QRect m_textBox;
    QPoint m_iconAt;
    StripButton* m_ok = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

class MessageBoxes final : public SkinMessageBoxes {
public:
    explicit MessageBoxes(Engine* engine) : m_engine(engine) {}
    int ShowSkinMessageBox(WindowHandle owner, const QString& text, const QString& caption,
                           UINT flags) override;

private:
    Engine* m_engine;
};

}  // namespace kov::vantle
