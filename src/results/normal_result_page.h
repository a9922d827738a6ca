// The normal-result page (template 216): the drive holds what it reports. The page grows in
// the following commits: texts, layout, the fill-and-tick animation, back, retest, sharing.
#pragma once

#include <cstdint>

#include "platform/dialog.h"

namespace kov {

class CCheckedFullDiskDlg : public CDialogBase {
public:
    CCheckedFullDiskDlg();

    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    char Letter() const { return m_letter; }
    std::uint64_t Measured() const { return m_measured; }
    std::uint64_t Nominal() const { return m_nominal; }

private:
    LRESULT OnPageData(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);

    char m_letter = 0;
    std::uint64_t m_measured = 0;
    std::uint64_t m_nominal = 0;
};

}  // namespace kov
