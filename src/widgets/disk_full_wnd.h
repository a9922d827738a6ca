// The drive animation of a normal result (215 x 86 pixels): over the green drive picture
// the body is first drawn grey, then fills green one column every 10 ms (timer 1) until
// the body's full width, then a tick is drawn in 13 further steps of 100 ms (timer 2), and
// the last frame stays.
#pragma once

#include <memory>

#include "skin/skin_engine.h"
#include "widgets/custom_draw_wnd.h"

namespace kov {

class CXUDiskFullWnd : public CXCustomDrawWnd {
public:
    enum State { kFilling = 0, kTicking = 1, kDone = 2 };
    static constexpr std::uintptr_t kFillTimer = 1;
    static constexpr std::uintptr_t kTickTimer = 2;
    static constexpr UINT kFillPeriodMs = 10;
    static constexpr UINT kTickPeriodMs = 100;

    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // State 0, fill width 0, frame 0; timer 1 every 10 ms.
    void StartAnimation();
    // Fill width 0; timers 1 and 2 stop, whatever the state.
    void StopAnimation();

    int AnimationState() const { return m_state; }
    int FillWidth() const { return m_fill; }
    int FrameIndex() const { return m_frame; }
    int FrameCount() const { return m_frameCount; }

protected:
    virtual void DoPaint(Canvas& painter);
    void DrawContent(Canvas& painter, const Size& size) override;

private:
    void OnTimer(std::uintptr_t id);

    std::unique_ptr<SkinImage> m_background;  // 222
    std::unique_ptr<SkinImage> m_filled;      // 223
    std::unique_ptr<SkinImage> m_empty;       // 225
    std::unique_ptr<SkinImage> m_tick;        // 232
    int m_state = kFilling;
    int m_fill = 0;
    int m_frame = 0;
    int m_frameCount = 0;
};

}  // namespace kov
