// The plain message box: text, caption, icon and the answer of the button pressed.
#include "winapi/message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "support/qt_test_app.h"
#include "support/recording_window.h"
#include "winapi/qt_bridge.h"

namespace kov {
namespace {

// Filled in by the timer callback from the live box. If that callback never runs, the defaults
// stay, so `buttons` stays 0 and the count check fails instead of passing by chance.
struct Seen {
    std::string text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};

// Presses the button with this role on the box once it is up, noting what it showed.
void PressWhenShown(QMessageBox::StandardButton which, Seen* seen) {
    // A zero delay queues the lambda for the next turn of an event loop. `MessageBox` blocks in
    // the modal box's own loop, so the lambda runs while the box is up and is the active modal
    // widget.
    QTimer::singleShot(0, [which, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Inside a void lambda, `ASSERT_NE` returns only from the lambda, not from the test. The
        // failure is still recorded.
        ASSERT_NE(box, nullptr);
        seen->text = FromQt(box->text());
        seen->caption = FromQt(box->windowTitle());
        seen->icon = box->icon();
        // The type's button flags decide this count: `MB_OK` gives 1, while `MB_OKCANCEL` and
        // `MB_YESNO` give 2.
        seen->buttons = static_cast<int>(box->buttons().size());
        // Clicking ends the modal loop, and `MessageBox` then returns the Win32 answer mapped from
        // the button, e.g. `QMessageBox::No` becomes `IDNO`.
        box->button(which)->click();
    });
}

TEST(MessageBoxTest, ShowsTheTextsAndAnswersTheButton) {
    test::RegisterTestTemplates();
    test::RecordingDialog owner(test::kTopTemplate);
    const WindowHandle h = owner.Create(0);
    ShowWindow(h, SW_SHOW);
    struct Case {
        UINT type;
        QMessageBox::StandardButton press;
        int answer;
        QMessageBox::Icon icon;
        int buttons;
    };
    // Each case pairs a box type with the button to press and the expected answer, icon and button
    // count. The last case has no icon flag, so the box must show `NoIcon`.
    const Case cases[] = {
        {MB_OK | MB_ICONERROR, QMessageBox::Ok, IDOK, QMessageBox::Critical, 1},
        {MB_OK | MB_ICONWARNING, QMessageBox::Ok, IDOK, QMessageBox::Warning, 1},
        {MB_OKCANCEL | MB_ICONQUESTION, QMessageBox::Cancel, IDCANCEL, QMessageBox::Question, 2},
        {MB_YESNO | MB_ICONINFORMATION, QMessageBox::No, IDNO, QMessageBox::Information, 2},
        {MB_YESNO, QMessageBox::Yes, IDYES, QMessageBox::NoIcon, 2},
    };
    for (const Case& c : cases) {
        Seen seen;
        // Armed before the call because `MessageBox` does not return until a button is pressed. A
        // timer set afterwards could never close the box.
        PressWhenShown(c.press, &seen);
        // The texts are non-ASCII UTF-8, so equality after `FromQt` shows they survive the trip
        // through `QString` byte for byte.
        EXPECT_EQ(MessageBox(h, "U盘写保护", "提示", c.type), c.answer);
        EXPECT_EQ(seen.text, "U盘写保护");
        EXPECT_EQ(seen.caption, "提示");
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
    }
    DestroyWindow(h);
    // Lets events queued by the destruction run while `owner` still exists.
    test::PumpPending();
}

}  // namespace
}  // namespace kov
