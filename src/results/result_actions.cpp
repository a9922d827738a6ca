/*
 * Helpers for the result pages. Page commands are copied to the heap and posted to the main
 * window, with the record's address in lParam. RetestCommand turns a letter into either a
 * start-check command or a show-ready command, depending on the drive list. AddRetestButton makes
 * a push button under a page and registers it under IDC_RETEST so the page can find it by id.
 */
#include "results/result_actions.h"

#include <QWidget>

#include "drives/udisk_info_list.h"
#include "platform/controls.h"
#include "platform/dialog_template.h"
#include "platform/window.h"
#include "platform/window_manager.h"
#include "resources/resource_ids.h"
#include "shell/main_window.h"

namespace kov {

// Once the post succeeds, the receiver of WM_PAGE_COMMAND holds the record.
bool PostPageCommand(WindowHandle sender, const PageCommand& command) {
    auto* record = new PageCommand(command);
    if (PostMessage(g_hMainWnd, WM_PAGE_COMMAND, sender, reinterpret_cast<LPARAM>(record)))
        return true;
    // The post failed, so nobody else will see the record and it is freed here.
    delete record;
    return false;
}

bool PostShowReady(WindowHandle sender) {
    PageCommand command;
    command.command = PAGECMD_SHOW_READY;
    return PostPageCommand(sender, command);
}

PageCommand RetestCommand(char letter) {
    PageCommand command;
    // A zero letter skips the lookup and leads to the ready page.
    const UDiskInfo* drive = letter ? UDiskInfoList::Instance().FindByLetter(letter) : nullptr;
    if (drive) {
        command.command = PAGECMD_START_CHECK;
        command.letter = drive->letter;
    } else {
        command.command = PAGECMD_SHOW_READY;
    }
    return command;
}

// Returns 0 if there is no parent widget, the button cannot be made, or it cannot be registered.
WindowHandle AddRetestButton(WindowHandle page, const QRect& place) {
    QWidget* parent = WidgetFromHandle(page);
    if (!parent)
        return 0;
    QWidget* button =
        CreateControlWidget(ControlKind::PushButton, parent, QString::fromUtf8(kRetestLabel));
    if (!button)
        return 0;
    button->setGeometry(place);
    WindowInfo info;
    info.className = ControlClassName(ControlKind::PushButton);
    info.id = IDC_RETEST;
    info.parent = page;
    info.child = true;
    const WindowHandle handle = WindowManager::Instance().Add(button, nullptr, info);
    // A button the window manager did not take is deleted here, so nothing is left under the page.
    if (!handle) {
        delete button;
        return 0;
    }
    button->show();
    return handle;
}

}  // namespace kov
