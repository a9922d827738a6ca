// The skinned message box on the Qt window layer: the skin's frame and caption, an error or warning
// icon, the text (markup applied) and one OK button, run modally over its owner.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

#include <string>

#include "skin/engine/rich_text.h"
#include "skin/engine/skin_parts.h"
#include "skin/skin_engine.h"
#include "winapi/bitmap.h"
#include "winapi/geometry.h"

namespace kov::vantle {

class Engine;
class StripButton;

class SkinnedMessageBox : public QDialog {
public:
    SkinnedMessageBox(Engine* engine, QWidget* owner, const std::string& text,
                      const std::string& caption, UINT flags);

    StripButton* OkButton() const { return m_ok; }
    // The text as shown (markup applied).
    std::string ShownText() const { return m_plan.text.text; }
    bool HasIcon() const { return !m_plan.icon.isNull(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    Engine* m_engine;
    MessageBoxPlan m_plan;
    StripButton* m_ok = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

}  // namespace kov::vantle
