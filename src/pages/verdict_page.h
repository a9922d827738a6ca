// What the two verdict pages share, the normal-result page (template 216) and the
// shrunk-result page (template 215): one message table, the retest button the pages add to
// their templates, the back, retest and share commands, the drive graphic that plays while
// the page is shown, and the result a page keeps from its page command.
//
// A page T derives from CVerdictPageImpl<T, Graphic>, names its template (IDD) and gives
// its layout, its texts for a result and its share text; InitContent adds pictures of its
// own before the graphic is made.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "resources/resource_ids.h"
#include "widgets/base_ui.h"
#include "widgets/dialog_impl_ex.h"

namespace kov {

struct ControlPlace {
    int id;
    Rect rect;
};

struct VerdictLayout {
    std::uint32_t command;  // the page command the page shows (PAGECMD_SHOW_...)
    Rect graphic;           // the drive graphic
    Rect retest;            // the retest button the page adds
    std::span<const ControlPlace> controls;
};

// A capacity as the result pages write it: two decimals and a unit ("7.27 GB").
std::string CapacityText(std::uint64_t bytes);

// The part that does not depend on the page's class.
class VerdictPageCore {
public:
    char Letter() const { return m_letter; }
    std::uint64_t Measured() const { return m_measured; }
    std::uint64_t Nominal() const { return m_nominal; }

protected:
    VerdictPageCore() = default;
    virtual ~VerdictPageCore() = default;

    // The shared message table; false for a message it leaves to the dialog.
    bool ProcessVerdictMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Where the page's pieces go, and the page command it shows.
    virtual const VerdictLayout& Layout() const = 0;

    char m_letter = 0;
    std::uint64_t m_measured = 0;
    std::uint64_t m_nominal = 0;

private:
    LRESULT OnInitDialog(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnShowWindow(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnPageData(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnDriveNotice(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT OnShare(WORD code, WORD id, WindowHandle control, bool& handled);
    LRESULT OnBack(WORD code, WORD id, WindowHandle control, bool& handled);
    LRESULT OnRetest(WORD code, WORD id, WindowHandle control, bool& handled);
    LRESULT OnIgnoredCommand(WORD code, WORD id, WindowHandle control, bool& handled);

    virtual WindowHandle PageWindow() const = 0;
    // The page's pictures once it is skinned: buttons, its own, the graphic.
    virtual void SetUpPictures() = 0;
    virtual void ShowGraphic(bool shown) = 0;
    // The texts (and graphic) for m_letter, m_measured and m_nominal, just set.
    virtual void ShowResult() = 0;
    virtual std::string ShareText() const = 0;
};

template <class T, class Graphic>
class CVerdictPageImpl : public CDialogImplEx<T>, public CBaseUIImpl<T>, public VerdictPageCore {
public:
    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        return ProcessVerdictMessage(msg, wParam, lParam, result) ||
               CDialogImplEx<T>::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
    }

protected:
    CVerdictPageImpl() = default;

    virtual void InitContent() {}

    Graphic m_graphic;

private:
    WindowHandle PageWindow() const override { return this->m_hWnd; }
    void SetUpPictures() override {
        this->SetButtonImage(IDC_BACK, IDB_BUTTON, 4);
        this->SetButtonImage(IDC_RETEST, IDB_BUTTON, 4);
        this->SetButtonImage(IDC_SHARE_ICON, IDB_SHARE_ICON, 1);
        InitContent();
        m_graphic.Create(this->m_hWnd, Layout().graphic);
    }
    void ShowGraphic(bool shown) override {
        if (shown)
            m_graphic.StartAnimation();
        else
            m_graphic.StopAnimation();
    }
};

}  // namespace kov
