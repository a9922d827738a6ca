/*
 * Shows the window layer's message box with QMessageBox. The high nibble of the MB_* type picks
 * the icon and the low nibble picks the buttons, each paired with the id it answers with. The box
 * runs under a modal loop scope, and the button it returns is mapped back to that id.
 */
#include "winapi/message_box.h"

#include <QMessageBox>
#include <QPushButton>

#include "winapi/qt_bridge.h"
#include "winapi/window.h"
#include "winapi/window_manager_qt.h"

namespace kov {

int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption, UINT type) {
    QWidget* ownerWidget = WidgetFromHandle(owner);
    // Parented to the owner's top-level window; an unknown or zero owner gives a box with no
    // parent.
    QMessageBox box(ownerWidget ? ownerWidget->window() : nullptr);
    box.setWindowTitle(ToQt(caption));
    box.setText(ToQt(text));
    // Plain text, so text that looks like markup is shown as it stands.
    box.setTextFormat(Qt::PlainText);
    switch (type & 0xF0) {
        case MB_ICONERROR:
            box.setIcon(QMessageBox::Critical);
            break;
        case MB_ICONQUESTION:
            box.setIcon(QMessageBox::Question);
            break;
        case MB_ICONWARNING:
            box.setIcon(QMessageBox::Warning);
            break;
        case MB_ICONINFORMATION:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int id;
    };
    std::vector<Choice> choices;
    switch (type & 0x0F) {
        case MB_OKCANCEL:
            choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
            break;
        case MB_YESNO:
            choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
            break;
        default:
            choices = {{QMessageBox::Ok, IDOK}};
            break;
    }
    for (const Choice& c : choices)
        box.addButton(c.button);
    // Escape answers as the last button: for MB_OKCANCEL that is Cancel, which gives IDCANCEL.
    box.setEscapeButton(choices.back().button);
    int answer = 0;
    {
        ModalLoopScope scope;
        answer = box.exec();
    }
    for (const Choice& c : choices)
        if (answer == c.button)
            return c.id;
    // An answer that matches no choice counts as the last button.
    return choices.back().id;
}

}  // namespace kov
