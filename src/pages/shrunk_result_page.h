// The shrunk-result page (template 215): the drive holds less than it reports. It shows the
// measured capacity, the nominal one, the shrunk amount and the advice not to store more
// than the measured capacity, and a drive graphic filled in proportion while it is shown.
// It shares the result from the microblog link and icon and offers "返回" (back) and
// "重新鉴定" (check the same drive again, command 1007, a button this page adds).
#pragma once

#include <cstdint>

#include "pages/verdict_page.h"
#include "widgets/disk_shrink_wnd.h"

namespace kov {

// The capacity the drive graphic fills to: the measured one, but never less than 2 % of
// the nominal one, so that a drive that keeps next to nothing still shows a green sliver.
std::uint64_t ShrunkGraphicCapacity(std::uint64_t measured, std::uint64_t nominal);

class CCheckedShrinkUDiskDlg : public CVerdictPageImpl<CCheckedShrinkUDiskDlg, CXUIDiskShrinkWnd> {
public:
    static constexpr int IDD = IDD_SHRUNK_PAGE;
    CXUIDiskShrinkWnd& Graphic() { return m_graphic; }

private:
    const VerdictLayout& Layout() const override;
    // The legend's colour swatches.
    void InitContent() override;
    void ShowResult() override;
    std::string ShareText() const override;
};

}  // namespace kov
