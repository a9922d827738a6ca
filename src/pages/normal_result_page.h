// The normal-result page (template 216): the drive holds what it reports. It shows the
// measured and the nominal capacity, plays the fill-and-tick animation while it is shown,
// shares the result from the microblog link and icon, and offers "返回" (back) and
// "重新鉴定" (check the same drive again, command 1007, a button this page adds).
#pragma once

#include "pages/verdict_page.h"
#include "widgets/disk_full_wnd.h"

namespace kov {

class CCheckedFullDiskDlg : public CVerdictPageImpl<CCheckedFullDiskDlg, CXUDiskFullWnd> {
public:
    static constexpr int IDD = IDD_NORMAL_PAGE;
    CXUDiskFullWnd& Animation() { return m_graphic; }

private:
    const VerdictLayout& Layout() const override;
    void ShowResult() override;
    std::string ShareText() const override;
};

}  // namespace kov
