// The ready page (template 201): the page the user sees first and comes back to after every
// check. Without a removable drive it says so and its start button is disabled; with drives
// it names the selected one in its title and, with several, offers a link to a menu of all
// of them. Start leads through the risk notice to the page command that starts the check.
// The page reads the process-wide drive list at every layout and keeps only the letter of
// the selected drive.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "resources/resource_ids.h"
#include "widgets/base_ui.h"
#include "widgets/dialog_impl_ex.h"

namespace kov {

class CXGroupBoxWnd;
struct UDiskInfo;

// The title shortened to a width: text unchanged when its width does not exceed maxWidth;
// otherwise its last character dropped again and again, each time with "..." appended, until
// such a candidate fits; "..." when no character is left. width() measures a marked-up text.
std::string FitTextToWidth(const std::string& text, int maxWidth,
                           const std::function<int(const std::string&)>& width);

class CNoUDiskDlg : public CDialogImplEx<CNoUDiskDlg>, public CBaseUIImpl<CNoUDiskDlg> {
public:
    static constexpr int IDD = IDD_READY_PAGE;
    // Menu item i has the command id kFirstDriveItem + i.
    static constexpr int kFirstDriveItem = 100;
    static constexpr int kLastDriveItem = 150;
    // A picture the skin may add beside the title; the template has none.
    static constexpr int kSkinTitleExtra = 1011;
    // Room the title leaves at the right: one drive, and several (the link's place too).
    static constexpr int kTitleMarginOne = 21;
    static constexpr int kTitleMarginSeveral = 131;

    CNoUDiskDlg();
    ~CNoUDiskDlg() override;

    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // Lays the page out from the drive list: no-drive or ready layout.
    void Refresh();
    void ShowDriveMenu();
    // The risk notice, then the start command for the selected drive.
    void StartCheck();

    // Width and height a marked-up text takes in the box (0, 0, 400, 30), drawn by the skin
    // engine (or, without it, with the platform's metrics in the title's font).
    Size MeasureRichText(const std::string& text) const;
    // The text shortened with "..." so that its measured width does not exceed maxWidth.
    std::string FitRichText(const std::string& text, int maxWidth) const;

    char SelectedLetter() const { return m_selected; }
    CXGroupBoxWnd* NoticeBox() const { return m_noticeBox.get(); }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnShowWindow(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnDriveNotice(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnStart(WORD, WORD, WindowHandle, bool&);
    LRESULT OnOtherDrive(WORD, WORD, WindowHandle, bool&);
    LRESULT OnDriveChosen(WORD, WORD id, WindowHandle, bool&);
    LRESULT OnIgnoredCommand(WORD, WORD, WindowHandle, bool&);

    std::unique_ptr<CXGroupBoxWnd> m_noticeBox;
    char m_selected = 0;
};

// How the pages name a drive in the title and the menu: "E:[VendorProduct]" or "E:".
std::string FormatDriveItem(const UDiskInfo& drive);

}  // namespace kov
