// Dialogs of the framework for the tests: any program template as a skinned dialog with the
// image mix-in, recording the messages its own table sees first.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "widgets/base_ui.h"
#include "widgets/dialog_impl_ex.h"
#include "winapi/window.h"

namespace kov::test {

template <int Id>
class TemplateDlg : public CDialogImplEx<TemplateDlg<Id>>, public CBaseUIImpl<TemplateDlg<Id>> {
public:
    static constexpr int IDD = Id;
    using Base = CDialogImplEx<TemplateDlg<Id>>;
    using Handler = std::function<bool(WPARAM, LPARAM, LRESULT&)>;

    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        seen.push_back(msg);
        if (auto it = handlers.find(msg);
            it != handlers.end() && it->second(wParam, lParam, result))
            return true;
        return Base::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
    }

    std::vector<UINT> seen;
    std::map<UINT, Handler> handlers;
};

}  // namespace kov::test
