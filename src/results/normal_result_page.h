// The normal-result page (template 216): the drive holds what it reports. It shows the
// measured and the nominal capacity, plays the fill-and-tick animation while it is shown,
// shares the result from the microblog link and icon, and offers "返回" (back) and
// "重新鉴定" (check the same drive again, command 1007, a button this page adds).
#pragma once

#include <cstdint>

#include "platform/message_map.h"
#include "resources/resource_ids.h"
#include "ui/base_ui.h"
#include "ui/dialog_impl_ex.h"
#include "widgets/disk_full_wnd.h"

namespace kov {

class CCheckedFullDiskDlg : public CDialogImplEx<CCheckedFullDiskDlg>,
                            public CBaseUIImpl<CCheckedFullDiskDlg> {
public:
    static constexpr int IDD = IDD_NORMAL_PAGE;
    // Where the page puts its pieces (pixels, in the page's client area).
    static constexpr QRect kAnimationPlace{105, 128, 215, 86};
    static constexpr QRect kRetestPlace{21, 343, 70, 25};

    CCheckedFullDiskDlg() = default;

    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    char Letter() const { return m_letter; }
    std::uint64_t Measured() const { return m_measured; }
    std::uint64_t Nominal() const { return m_nominal; }
    CXUDiskFullWnd& Animation() { return m_animation; }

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
    CXUDiskFullWnd m_animation;
};

}  // namespace kov
