// The shrunk-result page (template 215): the drive holds less than it reports. It shows the
// measured capacity, the nominal one, the shrunk amount and the advice not to store more
// than the measured capacity, and a drive graphic filled in proportion while it is shown.
// It shares the result from the microblog link and icon and offers "返回" (back) and
// "重新鉴定" (check the same drive again, command 1007, a button this page adds).
#pragma once

#include <cstdint>

#include "platform/message_map.h"
#include "resources/resource_ids.h"
#include "ui/base_ui.h"
#include "ui/dialog_impl_ex.h"
#include "widgets/disk_shrink_wnd.h"

namespace kov {

// The capacity the drive graphic fills to: the measured one, but never less than 2 % of
// the nominal one, so that a drive that keeps next to nothing still shows a green sliver.
std::uint64_t ShrunkGraphicCapacity(std::uint64_t measured, std::uint64_t nominal);

class CCheckedShrinkUDiskDlg : public CDialogImplEx<CCheckedShrinkUDiskDlg>,
                               public CBaseUIImpl<CCheckedShrinkUDiskDlg> {
public:
    static constexpr int IDD = IDD_SHRUNK_PAGE;
    // Where the page puts its pieces (pixels, in the page's client area).
    static constexpr QRect kGraphicPlace{105, 90, 206, 87};
    static constexpr QRect kRetestPlace{21, 345, 70, 25};

    CCheckedShrinkUDiskDlg() = default;

    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    char Letter() const { return m_letter; }
    std::uint64_t Measured() const { return m_measured; }
    std::uint64_t Nominal() const { return m_nominal; }
    CXUIDiskShrinkWnd& Graphic() { return m_graphic; }

private:
    LRESULT OnInitDialog(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnShowWindow(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnPageData(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnDriveNotice(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnShare(WORD code, WORD id, WindowHandle control, bool& handled);
    LRESULT OnBack(WORD code, WORD id, WindowHandle control, bool& handled);
    LRESULT OnRetest(WORD code, WORD id, WindowHandle control, bool& handled);
    LRESULT OnIgnoredCommand(WORD code, WORD id, WindowHandle control, bool& handled);

    char m_letter = 0;
    std::uint64_t m_measured = 0;
    std::uint64_t m_nominal = 0;
    CXUIDiskShrinkWnd m_graphic;
};

}  // namespace kov
