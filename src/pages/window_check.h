// The worker as the checking page owns it: it tells the page's window of the run by posted
// messages (WM_CHECK_PROGRESS, then exactly one WM_CHECK_DONE per start), and only while that
// handle is a window, so a page that went away mid-run is simply not told.
#pragma once

#include "engine/udisk_check.h"
#include "winapi/win_types.h"

namespace kov {

class CWindowCheck final : public CUDiskCheck, private CheckObserver {
public:
    CWindowCheck() { m_observer = this; }
    // The run calls back into this object until it ends: end it while the object is whole.
    ~CWindowCheck() override {
        Stop(false, 0);
        Join(UINT32_MAX);
    }

    WindowHandle m_hNotifyWnd = 0;

private:
    void OnCheckProgress(int value) override { Post(WM_CHECK_PROGRESS, value); }
    void OnCheckDone() override { Post(WM_CHECK_DONE, 0); }
    void Post(std::uint32_t msg, std::intptr_t lParam) const {
        MessagePoster* poster = GetMessagePoster();
        if (poster && m_hNotifyWnd && poster->IsWindow(m_hNotifyWnd))
            poster->PostMessage(m_hNotifyWnd, msg, 0, lParam);
    }
};

}  // namespace kov
