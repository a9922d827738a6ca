/*
 * Draws the drive animation and runs it from two window timers. WM_CREATE loads the four pictures.
 * StartAnimation starts the fill timer, which widens the green part by one column per tick until
 * it spans the filled body. The tick timer then steps through the tick frames and ends in the done
 * state. Each paint draws the background, the split body and, once ticking, the current tick
 * frame. The window must exist before StartAnimation, because the timers are set on m_hWnd.
 */
#include "widgets/disk_full_wnd.h"

#include "resources/resource_ids.h"
#include "widgets/dialog_impl_ex.h"
#include "widgets/widget_images.h"

namespace kov {
namespace {

// The tick picture is a strip of this many equal frames side by side; DoPaint divides the strip's
// width by it.
constexpr int kTickFrames = 14;
// The top-left corner of the tick frame, in the window's coordinates.
constexpr Point kTickAt(107, 26);

}  // namespace

bool CXUDiskFullWnd::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                          LRESULT& result) {
    switch (msg) {
        case WM_CREATE:
            // The pictures are loaded only here, so none exists before the window is created; each
            // may fail to load, which is why every later use checks IsImageLoaded.
            m_background = LoadProgramImage(IDB_DRIVE_TICK);
            m_filled = LoadProgramImage(IDB_BODY_FILLED);
            m_empty = LoadProgramImage(IDB_BODY_EMPTY);
            m_tick = LoadProgramImage(IDB_TICK_FRAMES);
            m_frameCount = kTickFrames;
            result = 0;
            return true;
        case WM_TIMER:
            OnTimer(wParam);
            result = 0;
            return true;
        case WM_NCHITTEST:
            result = HitTestDragsMainWindow(lParam);
            return true;
        // The message is still reported as handled, so the base class never sees it.
        case WM_SHOWWINDOW:
            // Showing or hiding alone neither starts nor stops the animation; the page does.
            result = 0;
            return true;
        default:
            return CXCustomDrawWnd::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
    }
}

void CXUDiskFullWnd::StartAnimation() {
    m_state = kFilling;
    m_fill = 0;
    m_frame = 0;
    // Starting again from any state restarts the animation from an empty body, but only timer 1 is
    // set; a tick timer that is already running is not killed here.
    SetTimer(m_hWnd, kFillTimer, kFillPeriodMs);
}

// The state and the frame are kept, so a window stopped while ticking or done still paints its
// tick frame on the next paint.
void CXUDiskFullWnd::StopAnimation() {
    m_fill = 0;
    KillTimer(m_hWnd, kFillTimer);
    KillTimer(m_hWnd, kTickTimer);
}

void CXUDiskFullWnd::OnTimer(std::uintptr_t id) {
    if (id == kFillTimer) {
        if (m_state == kFilling) {
            ++m_fill;
            // Without the filled body the animation keeps filling for as long as it runs.
            if (IsImageLoaded(m_filled) && m_fill >= m_filled->Width()) {
                m_state = kTicking;
                KillTimer(m_hWnd, kFillTimer);
                SetTimer(m_hWnd, kTickTimer, kTickPeriodMs);
            }
        }
        RedrawNow();
    } else if (id == kTickTimer) {
        if (m_state == kTicking) {
            // With 14 frames the frame rises from 0 to 13 over 13 ticks; the 14th tick finds the
            // last frame, kills the timer and sets the done state.
            if (m_frame < m_frameCount - 1) {
                ++m_frame;
            } else {
                KillTimer(m_hWnd, kTickTimer);
                m_state = kDone;
            }
        }
        RedrawNow();
    }
}

void CXUDiskFullWnd::DrawContent(Canvas& painter, const Size&) {
    DoPaint(painter);
}

void CXUDiskFullWnd::DoPaint(Canvas& painter) {
    if (IsImageLoaded(m_background))
        m_background->Draw(&painter, 0, 0);
    // The done state pins the last frame and the full body at every paint, so the final picture
    // stays even after StopAnimation has reset the fill width to 0.
    if (m_state == kDone) {
        m_frame = m_frameCount - 1;
        if (IsImageLoaded(m_filled))
            m_fill = m_filled->Width();
    }
    if (IsImageLoaded(m_filled) && IsImageLoaded(m_empty) && m_fill <= m_filled->Width())
        DrawBodySplit(painter, *m_filled, *m_empty, m_fill);
    if ((m_state == kTicking || m_state == kDone) && IsImageLoaded(m_tick) && m_frameCount > 0) {
        // For example, a 280-pixel strip over 14 frames gives 20-pixel frames, and frame 3 draws
        // source columns 60 to 80.
        const int fw = m_tick->Width() / m_frameCount;
        m_tick->DrawColumns(&painter, kTickAt.x(), kTickAt.y(), fw * m_frame, fw * m_frame + fw);
    }
}

}  // namespace kov
