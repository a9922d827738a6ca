/*
 * Implements template dialogs on Qt. CreateFromTemplate builds a HostWidget (a child, or a
 * frameless top-level window), attaches it, adds the template's controls, sends WM_INITDIALOG and
 * shows modeless dialogs. DoModal takes the same path with modal set and runs a QEventLoop whose
 * address is kept in m_modalLoop. EndDialog and OnDetached exit that loop, so DoModal returns once
 * the dialog is ended or destroyed.
 */
#include "winapi/dialog.h"

#include <QEventLoop>
#include <QFont>
#include <QWidget>

#include "winapi/dialog_template.h"
#include "winapi/host_widget_qt.h"
#include "winapi/qt_bridge.h"
#include "winapi/window_manager_qt.h"

namespace kov {

WindowHandle CDialogBase::Create(WindowHandle parent, LPARAM initParam) {
    return CreateFromTemplate(parent, false, initParam);
}

WindowHandle CDialogBase::CreateFromTemplate(WindowHandle parent, bool modal, LPARAM initParam) {
    const DialogTemplate* tpl = FindDialogTemplate(m_templateId);
    // Fails for an unknown template, or when this object already has a window.
    if (!tpl || m_hWnd)
        return 0;
    QWidget* parentWidget = WidgetFromHandle(parent);
    // A modal dialog is always top-level, even when its template describes a page.
    const bool child = tpl->child && !modal;
    if (child && !parentWidget)
        return 0;
    // A pop-up is owned by the top-level window of the window it was created for, never by
    // a child: it stays above the whole window, and goes when that window goes.
    QWidget* ownerTop = parentWidget ? parentWidget->window() : nullptr;

    HostWidget* widget = nullptr;
    if (child) {
        widget = new HostWidget(parentWidget, Qt::Widget);
    } else {
        // The skin draws frames and captions; the window system draws none.
        const Qt::WindowFlags flags = (modal ? Qt::Dialog : Qt::Window) | Qt::FramelessWindowHint;
        widget = new HostWidget(ownerTop, flags);
    }
    widget->setFont(QFont(QString::fromStdString(tpl->fontFace), tpl->fontPoints));
    widget->resize(ToQt(DialogUnitsToPixels(tpl->size)));
    widget->setWindowTitle(QString::fromStdString(tpl->caption));

    WindowInfo info;
    info.className = tpl->className.empty() ? "#32770" : tpl->className;
    info.dialog = true;
    info.child = child;
    // For a pop-up, parent records the owner's top-level handle, or 0 when there is none.
    info.parent = child ? parent : HandleFromWidget(ownerTop);
    const WindowHandle hwnd = Attach(widget, info);
    if (!hwnd) {
        delete widget;
        return 0;
    }
    // Stays hidden while the controls are added and WM_INITDIALOG runs.
    widget->hide();

    for (const ControlTemplate& c : tpl->controls) {
        const WindowHandle control =
            CreateControl(hwnd, c.kind, c.id, c.text, DialogUnitsToPixels(c.rect), c.visible);
        if (control && c.disabled)
            EnableWindow(control, false);
    }

    if (modal) {
        widget->setDialogKeys(true);
        // With an owner, only the owner's window is blocked; without one, the whole application
        // is.
        widget->setWindowModality(ownerTop ? Qt::WindowModal : Qt::ApplicationModal);
    }
    SendMessage(hwnd, WM_INITDIALOG, 0, initParam);
    // The WM_INITDIALOG handler may destroy the dialog, and then 0 is returned.
    if (!IsWindow(hwnd))
        return 0;
    if (tpl->visible && !modal)
        ShowWindow(hwnd, SW_SHOWNORMAL);
    return hwnd;
}

INT_PTR CDialogBase::DoModal(WindowHandle owner, LPARAM initParam) {
    if (m_hWnd)
        return -1;
    m_ended = false;
    // Starting at -1 makes a dialog destroyed without EndDialog answer -1.
    m_result = -1;
    const WindowHandle hwnd = CreateFromTemplate(owner, true, initParam);
    if (!hwnd)
        return m_ended ? m_result : -1;
    const WindowHandle ownerTop = GetParent(hwnd);

    QEventLoop loop;
    // When EndDialog already ran during WM_INITDIALOG, the dialog is never shown and no loop runs.
    if (!m_ended) {
        ShowWindow(hwnd, SW_SHOW);
        m_modalLoop = &loop;
        ModalLoopScope scope;
        // Checked again just before exec, because once the dialog has ended or been destroyed
        // nothing would exit the loop.
        if (!m_ended && IsWindow(hwnd))
            loop.exec();
        m_modalLoop = nullptr;
    }
    const INT_PTR result = m_result;
    // The dialog is destroyed only here, after the loop; then the owner is brought to the front.
    if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    if (IsWindow(ownerTop))
        SetForegroundWindow(ownerTop);
    return result;
}

bool CDialogBase::EndDialog(INT_PTR result) {
    if (!m_hWnd)
        return false;
    m_result = result;
    m_ended = true;
    // Only a running modal loop is hidden and exited; for a modeless dialog, EndDialog only
    // records the result and the flag.
    if (m_modalLoop) {
        if (QWidget* widget = WidgetFromHandle(m_hWnd))
            widget->hide();
        static_cast<QEventLoop*>(m_modalLoop)->exit(0);
    }
    return true;
}

// A dialog destroyed while its loop runs also exits the loop, and DoModal then returns m_result.
void CDialogBase::OnDetached(WindowHandle) {
    if (m_modalLoop)
        static_cast<QEventLoop*>(m_modalLoop)->exit(0);
}

}  // namespace kov
