// Test windows: dialogs made from test templates that record the messages they receive
// and let a test answer chosen messages.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "winapi/dialog.h"
#include "winapi/dialog_template.h"

namespace kov::test {

// Ids usable only after RegisterTestTemplates has run.
constexpr int kPageTemplate = 9001;   // child page: label, button, picture, link
constexpr int kTopTemplate = 9002;    // top-level pop-up of class "KovTestTop"
constexpr int kModalTemplate = 9003;  // pop-up with OK and Cancel buttons

constexpr int kLabelId = 1001;
constexpr int kButtonId = 1002;
constexpr int kPictureId = 1003;
constexpr int kLinkId = 1004;

// Call once before creating a RecordingDialog from one of these ids. The label's and link's text
// start with a [.]…[/.] style prefix that the dialog code reads.
inline void RegisterTestTemplates() {
    DialogTemplate page;
    page.id = kPageTemplate;
    // Makes the page a child dialog, unlike the two pop-ups.
    page.child = true;
    page.size = Size(200, 100);
    page.controls = {
        {kLabelId, ControlKind::Label, "[.]bold=true;fsize=-14[/.]标签", Rect(4, 4, 100, 10)},
        {kButtonId, ControlKind::PushButton, "按钮", Rect(4, 20, 50, 14)},
        {kPictureId, ControlKind::Picture, "", Rect(60, 20, 40, 40)},
        {kLinkId, ControlKind::Link, "[.]color=rgb(0,0,255)[/.]链接", Rect(4, 40, 50, 10)},
    };
    RegisterDialogTemplate(page);

    DialogTemplate top;
    top.id = kTopTemplate;
    top.className = "KovTestTop";
    top.caption = "top";
    top.size = Size(160, 120);
    RegisterDialogTemplate(top);

    DialogTemplate modal;
    modal.id = kModalTemplate;
    modal.caption = "modal";
    modal.size = Size(120, 60);
    modal.controls = {
        {IDOK, ControlKind::PushButton, "确定", Rect(10, 40, 40, 14)},
        {IDCANCEL, ControlKind::PushButton, "取消", Rect(60, 40, 40, 14)},
    };
    RegisterDialogTemplate(modal);
}

// One message exactly as it arrived.
struct Received {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

class RecordingDialog : public CDialogBase {
public:
    using Handler = std::function<bool(WPARAM, LPARAM, LRESULT&)>;
    explicit RecordingDialog(int templateId) : CDialogBase(templateId) {}

    // Every message is logged before any handler runs, including ones a handler answers. A handler
    // returning true ends processing with the result it wrote. Returning false passes the message
    // on to CDialogBase.
    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        log.push_back(Received{msg, wParam, lParam});
        auto it = handlers.find(msg);
        if (it != handlers.end() && it->second(wParam, lParam, result))
            return true;
        return CDialogBase::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
    }
    // Keeps the handle of the final message; 0 until one arrives.
    void OnFinalMessage(WindowHandle hwnd) override { finalFor = hwnd; }

    // Matching messages, in arrival order.
    std::vector<Received> Only(UINT msg) const {
        std::vector<Received> out;
        for (const Received& r : log)
            if (r.msg == msg)
                out.push_back(r);
        return out;
    }
    std::vector<UINT> Messages() const {
        std::vector<UINT> out;
        for (const Received& r : log)
            out.push_back(r.msg);
        return out;
    }

    std::vector<Received> log;
    // One handler per message; assigning again replaces the earlier one.
    std::map<UINT, Handler> handlers;
    WindowHandle finalFor = 0;
};

}  // namespace kov::test
