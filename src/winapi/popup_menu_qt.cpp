/*
 * Builds a QMenu from the items, shifts it by the alignment flags and runs it in a nested loop
 * under a modal loop scope. A guarded pointer to the open menu lets CancelActivePopupMenu close it
 * from inside that loop; it is null again once the menu returns.
 */
#include "winapi/popup_menu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include "winapi/qt_bridge.h"
#include "winapi/window.h"
#include "winapi/window_manager_qt.h"

namespace kov {
namespace {
QPointer<QMenu> g_activeMenu;
}  // namespace

UINT CPopupMenu::Track(UINT flags, const Point& screenPos, WindowHandle owner) {
    // Only one menu is tracked at a time; a second Track while a menu is open returns 0.
    if (m_items.empty() || g_activeMenu)
        return 0;
    QMenu menu(WidgetFromHandle(owner));
    for (const Item& item : m_items) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(ToQt(item.text));
        // The command id travels on the action and is read back from the chosen action.
        action->setData(item.id);
        action->setEnabled(item.enabled);
    }
    QPoint at = ToQt(screenPos);
    const QSize size = menu.sizeHint();
    // Alignment uses the menu's size hint: TPM_RIGHTALIGN at x 500 with a menu 120 wide opens it
    // at x 380.
    if (flags & TPM_RIGHTALIGN)
        at.rx() -= size.width();
    else if (flags & TPM_CENTERALIGN)
        at.rx() -= size.width() / 2;
    if (flags & TPM_BOTTOMALIGN)
        at.ry() -= size.height();
    else if (flags & TPM_VCENTERALIGN)
        at.ry() -= size.height() / 2;

    g_activeMenu = &menu;
    QAction* chosen = nullptr;
    {
        ModalLoopScope scope;
        chosen = menu.exec(at);
    }
    // Cleared after the loop, since the menu on the stack is about to go.
    g_activeMenu = nullptr;
    const UINT id = chosen ? chosen->data().toUInt() : 0;
    if (flags & TPM_RETURNCMD)
        return id;
    // A posted command reaches the owner through its queue, after the menu has closed.
    if (id != 0)
        PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    return id != 0 ? 1 : 0;
}

bool CancelActivePopupMenu() {
    if (!g_activeMenu)
        return false;
    g_activeMenu->close();
    return true;
}

bool IsPopupMenuActive() {
    return !g_activeMenu.isNull();
}

}  // namespace kov
