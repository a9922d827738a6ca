// A stand-in main window. The real main window, with its five pages, the skin and the
// drive tracking, is not part of this build yet; until it is, start-up shows this plain
// window instead so that the shell can be run and tested as a whole: it has the main
// window's class, size, placement, close behaviour and exit codes, it drags by any point,
// and it answers the skin reload request by resolving the skin folder afresh (the skin
// engine that would apply it is not here either). It says so on screen.
#pragma once

#include <QString>

#include "platform/dialog.h"
#include "shell/message_loop.h"

namespace kov {

class CStandInMainDlg : public CDialogBase, public CMessageFilter, public CIdleHandler {
public:
    static constexpr int kNoteLabel = 1001;
    static constexpr int kSkinLabel = 1002;
    static constexpr int kWidth = 422;
    static constexpr int kHeight = 412;
    static constexpr int kCaptionBand = 25;

    CStandInMainDlg();

    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;
    bool PreTranslateMessage(MSG* msg) override;
    bool OnIdle() override;

    // Destroys the window and asks the loop to end with the exit code.
    void CloseMainWindow(int exitCode);
    int SkinReloads() const { return m_skinReloads; }

    // Registers the stand-in's template 129.
    static void RegisterTemplate();

private:
    LRESULT OnInitDialog(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnPaint(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnHitTest(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnCopyData(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnOk(WORD code, WORD id, WindowHandle control, bool& handled);
    LRESULT OnCancel(WORD code, WORD id, WindowHandle control, bool& handled);
    void ShowSkinFolder();

    QString m_skinFolder;
    int m_skinReloads = 0;
};

}  // namespace kov
