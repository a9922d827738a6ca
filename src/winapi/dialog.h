// Dialogs made from templates. Create makes a modeless dialog (a page inside a parent, or
// a top-level window); DoModal runs one in a nested loop until EndDialog and answers the
// value given to EndDialog. Either way the dialog's table receives WM_INITDIALOG (lParam
// the initialisation value) once its controls exist and before it is shown.
#pragma once

#include "winapi/window.h"

namespace kov {

class CDialogBase : public CWindowBase {
public:
    explicit CDialogBase(int templateId) : m_templateId(templateId) {}

    int TemplateId() const { return m_templateId; }

    // Modeless. parent is the parent of a page or the owner of a pop-up (0: none).
    // Returns the handle, or 0 when the template is unknown, a page has no parent, or the
    // dialog was destroyed during WM_INITDIALOG.
    WindowHandle Create(WindowHandle parent, LPARAM initParam = 0);

    // Modal: the owner's top-level window takes no input while the dialog runs. Returns
    // the EndDialog value; -1 when the dialog cannot be made or is destroyed without
    // EndDialog.
    INT_PTR DoModal(WindowHandle owner = 0, LPARAM initParam = 0);
    // Ends a modal dialog: it is hidden at once and destroyed when DoModal returns.
    bool EndDialog(INT_PTR result);
    bool IsModal() const { return m_modalLoop != nullptr; }

protected:
    void OnDetached(WindowHandle hwnd) override;

private:
    WindowHandle CreateFromTemplate(WindowHandle parent, bool modal, LPARAM initParam);

    int m_templateId;
    // The nested loop of DoModal while it runs (the platform's own object).
    void* m_modalLoop = nullptr;
    bool m_ended = false;
    INT_PTR m_result = 0;
};

}  // namespace kov
