// The plain controls of the Qt window layer: an event filter paints the labels, links and
// push buttons of a dialog instead of Qt, with the plain rich text on a canvas over the
// control's painter.
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <map>

#include "widgets/nine_slice.h"
#include "widgets/plain_controls.h"
#include "widgets/plain_rich_text.h"
#include "winapi/qt_bridge.h"
#include "winapi/window.h"

namespace kov {
namespace {

// A dynamic property that marks a widget already given the event filter, so a second pass counts
// the widget without installing the filter again.
constexpr char kPlainProperty[] = "kovPlainControl";
constexpr int kButtonMargin = 4;  // the button faces' corners stay within 4 pixels

// A button's image strip and the number of equal frames laid side by side in it.
struct Strip {
    QImage image;
    int frames = 0;
};

// Draws the controls it watches instead of Qt; lives as a child of the dialog's widget.
class PlainPresenter : public QObject {
public:
    using QObject::QObject;

    // The destroyed connection is made only for the button's first strip, so one erase is queued
    // per button. The erase removes the entry when the button dies, so the map holds no pointer to
    // a freed button.
    void SetStrip(QPushButton* button, const QImage& image, int frames) {
        if (m_strips.find(button) == m_strips.end())
            QObject::connect(button, &QObject::destroyed, this,
                             [this, button] { m_strips.erase(button); });
        m_strips[button] = Strip{image, frames};
        button->update();
    }
    int Frame(const QPushButton* button) const {
        auto it = m_strips.find(button);
        if (it == m_strips.end())
            return -1;
        return FrameFor(button, it->second.frames);
    }

    // Disabled wins over pressed, and pressed wins over hover. The state is capped at the strip's
    // last frame, so a pressed button with a two-frame strip shows frame 1.
    static int FrameFor(const QPushButton* button, int frames) {
        int state = 0;
        if (!button->isEnabled())
            state = 3;
        else if (button->isDown())
            state = 2;
        else if (button->underMouse())
            state = 1;
        return std::min(state, frames - 1);
    }

protected:
    // Returning true swallows the paint event, so Qt does not draw the control itself; returning
    // false leaves it to Qt. A label that shows a pixmap is left to Qt.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Paint)
            return false;
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            PaintButton(button);
            return true;
        }
        if (auto* label = qobject_cast<QLabel*>(watched)) {
            if (!label->pixmap().isNull())
                return false;
            PaintLabel(label);
            return true;
        }
        return false;
    }

private:
    // The text colour comes from the label's foreground role, taken from the disabled palette
    // group when the label is disabled. Word wrap follows the label's own setting.
    static void PaintLabel(QLabel* label) {
        QPainter p(label);
        QtCanvas canvas(&p);
        PlainRichText text(FromQtFont(label->font()));
        text.SetTextColor(FromQt(label->palette().color(
            label->isEnabled() ? QPalette::Active : QPalette::Disabled, label->foregroundRole())));
        text.SetBox(FromQt(label->contentsRect()));
        text.SetText(FromQt(label->text()));
        text.Draw(&canvas, label->wordWrap() ? kRichTextWrap : kRichTextSingleLine,
                  kRichTextTopLeft, kRichTextMarkup);
    }

    // A button with a usable strip gets that frame nine-sliced over its whole rectangle; otherwise
    // the style draws only the bevel, sunken while pressed. The marked-up text is drawn on top in
    // both cases.
    void PaintButton(QPushButton* button) {
        QPainter p(button);
        auto it = m_strips.find(button);
        if (it != m_strips.end() && !it->second.image.isNull() && it->second.frames > 0) {
            const Strip& s = it->second;
            const int fw = s.image.width() / s.frames;
            const QRect source(FrameFor(button, s.frames) * fw, 0, fw, s.image.height());
            DrawFace(&p, s.image, source, button->rect());
        } else {
            QStyleOptionButton option;
            option.initFrom(button);
            option.state |= button->isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
            option.features = QStyleOptionButton::None;
            button->style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, button);
        }
        QtCanvas canvas(&p);
        PlainRichText text(FromQtFont(button->font()));
        text.SetTextColor(FromQt(button->palette().color(
            button->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText)));
        text.SetBox(FromQt(button->rect()));
        text.SetText(FromQt(button->text()));
        text.Draw(&canvas, kRichTextSingleLine, 3, kRichTextMarkup);
    }

    // A face drawn for another size keeps its corners: a nine-slice with 4-pixel margins.
    static void DrawFace(QPainter* p, const QImage& image, const QRect& source,
                         const QRect& target) {
        ForEachNineSlicePart(
            FromQt(source), FromQt(target), kButtonMargin,
            [&](const Rect& to, const Rect& from) { p->drawImage(ToQt(to), image, ToQt(from)); });
    }

    std::map<const QPushButton*, Strip> m_strips;
};

// Each dialog has at most one presenter, found among the dialog's direct children. It is made as a
// child, so Qt deletes it with the dialog; queries pass false so that they never create one.
PlainPresenter* PresenterOf(QWidget* dialog, bool create) {
    if (!dialog)
        return nullptr;
    for (QObject* child : dialog->children())
        if (auto* presenter = dynamic_cast<PlainPresenter*>(child))
            return presenter;
    return create ? new PlainPresenter(dialog) : nullptr;
}

}  // namespace

int PresentControlsPlainly(WindowHandle dialog) {
    QWidget* dialogWidget = WidgetFromHandle(dialog);
    if (!dialogWidget)
        return 0;
    int taken = 0;
    for (WindowHandle child : GetChildWindows(dialog)) {
        QWidget* widget = WidgetFromHandle(child);
        if (!widget)
            continue;
        const std::string cls = GetClassName(child);
        if (cls != "Static" && cls != "HyperLink" && cls != "Button")
            continue;
        // A widget marked on an earlier pass still counts, but it gets no second filter.
        if (widget->property(kPlainProperty).toBool()) {
            ++taken;
            continue;
        }
        // A presenter is made only once a matching control turns up, so a dialog without labels,
        // links or buttons gets none.
        PlainPresenter* presenter = PresenterOf(dialogWidget, true);
        widget->installEventFilter(presenter);
        widget->setProperty(kPlainProperty, true);
        // Buttons show a hover frame.
        widget->setAttribute(Qt::WA_Hover, true);
        widget->update();
        ++taken;
    }
    return taken;
}

bool SetPlainButtonImage(WindowHandle button, const Bitmap& strip, int frames) {
    auto* pushButton = qobject_cast<QPushButton*>(WidgetFromHandle(button));
    if (!pushButton || strip.isNull() || frames <= 0)
        return false;
    // The presenter is looked up on the button's own parent, which need not be the dialog that
    // PresentControlsPlainly was given.
    PlainPresenter* presenter = PresenterOf(WidgetFromHandle(GetParent(button)), true);
    if (!presenter)
        return false;
    // The same marking as in PresentControlsPlainly, so a later pass over the dialog counts this
    // button without filtering it twice.
    if (!pushButton->property(kPlainProperty).toBool()) {
        pushButton->installEventFilter(presenter);
        pushButton->setProperty(kPlainProperty, true);
        pushButton->setAttribute(Qt::WA_Hover, true);
    }
    presenter->SetStrip(pushButton, ImageFromBitmap(strip), frames);
    return true;
}

int PlainButtonFrame(WindowHandle button) {
    auto* pushButton = qobject_cast<QPushButton*>(WidgetFromHandle(button));
    if (!pushButton)
        return -1;
    // With no presenter on the parent there is no strip, and -1 is answered.
    PlainPresenter* presenter = PresenterOf(WidgetFromHandle(GetParent(button)), false);
    return presenter ? presenter->Frame(pushButton) : -1;
}

void GivePlainFrame(WindowHandle hwnd) {
    QWidget* widget = WidgetFromHandle(hwnd);
    if (!widget || !widget->isWindow() || !(widget->windowFlags() & Qt::FramelessWindowHint))
        return;
    // Changing window flags hides a Qt window, so one that was visible is shown again.
    const bool visible = widget->isVisible();
    widget->setWindowFlag(Qt::FramelessWindowHint, false);
    widget->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    if (visible)
        widget->show();
}

}  // namespace kov
