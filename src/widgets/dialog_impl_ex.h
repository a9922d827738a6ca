// The dialog base of every skinned dialog. T names its template with a static member IDD
// and handles its own messages first, passing the others to this class's table, which
// answers the hit test (the drag rule below) and then leaves the message to default
// dialog processing.
//
//   class CFailedCheckedDlg : public CDialogImplEx<CFailedCheckedDlg>,
//                             public CBaseUIImpl<CFailedCheckedDlg> {
//   public:
//       static constexpr int IDD = IDD_FAILED_PAGE;
//       bool ProcessWindowMessage(WindowHandle h, UINT m, WPARAM w, LPARAM l,
//                                 LRESULT& r) override {
//           static constexpr MessageEntry<CFailedCheckedDlg> kMap[] = {...};
//           return DispatchMessageMap(this, kMap, m, w, l, r) ||
//                  CDialogImplEx::ProcessWindowMessage(h, m, w, l, r);
//       }
//   };
#pragma once

#include "widgets/skin_setup.h"
#include "winapi/dialog.h"
#include "winapi/message_map.h"

namespace kov {

// Makes the program's resources ready for its dialogs: the embedded pictures, the dialog
// templates and the application's icon. Once per process; later calls do nothing.
void PrepareDialogResources();

// The drag rule of every skinned dialog and custom-drawn window: while the main window
// (g_hMainWnd) is the active window, a press anywhere on it or on its pages is passed to it
// as a press on its caption (WM_NCLBUTTONDOWN, HTCAPTION, the pointer position of the hit
// test), which moves it. The hit-test answer is always HTCLIENT. While a modal dialog is
// active nothing is passed on.
LRESULT HitTestDragsMainWindow(LPARAM hitTestPosition);

template <class T>
class CDialogImplEx : public CDialogBase {
public:
    CDialogImplEx() : CDialogBase(T::IDD) { PrepareDialogResources(); }

    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        static constexpr MessageEntry<CDialogImplEx> kMap[] = {
            OnMessage<CDialogImplEx>(WM_NCHITTEST, &CDialogImplEx::OnNcHitTest),
        };
        return DispatchMessageMap(this, kMap, msg, wParam, lParam, result) ||
               CDialogBase::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
    }

    // The skin settings of T's dialog class (the framework's table).
    static const DialogClassSettings* ClassSettings() { return FindDialogClass(T::IDD); }

protected:
    bool AttachSkin(int finalFrameStyle) { return kov::AttachSkin(m_hWnd, finalFrameStyle); }
    bool SetupCaption(const CaptionFlags& flags) { return kov::SetupCaption(m_hWnd, flags); }

private:
    LRESULT OnNcHitTest(UINT, WPARAM, LPARAM lParam, bool&) {
        return HitTestDragsMainWindow(lParam);
    }
};

}  // namespace kov
