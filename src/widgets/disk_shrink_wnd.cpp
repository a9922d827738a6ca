/*
 * Draws the shrunk-drive graphic. SetCapacities stores the shown and total capacities, and must
 * come first, because StartAnimation derives its per-tick step from the total. Each tick of timer
 * 1 adds the step to the current value until it reaches the shown capacity, then the timer stops.
 * Each paint draws the background and the body split at the column ShrinkFillColumns derives from
 * those three values.
 */
#include "widgets/disk_shrink_wnd.h"

#include <algorithm>

#include "resources/resource_ids.h"
#include "widgets/dialog_impl_ex.h"
#include "widgets/widget_images.h"

namespace kov {

// For example, with bodyWidth 100, total 120 and shown 60: a current of 30 gives 100 x 30 / 120 =
// 25 columns, and a current of 90 is capped at 60, giving 50.
int ShrinkFillColumns(std::uint64_t current, std::uint64_t shown, std::uint64_t total,
                      int bodyWidth) {
    if (total == 0 || bodyWidth <= 0)
        return 0;
    // The cap keeps a current value that has stepped past the shown capacity from drawing beyond
    // the shown share.
    const std::uint64_t v = std::min(current, shown);
    return static_cast<int>(static_cast<std::uint64_t>(bodyWidth) * v / total);
}

bool CXUIDiskShrinkWnd::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam,
                                             LPARAM lParam, LRESULT& result) {
    switch (msg) {
        case WM_CREATE:
            m_background = LoadProgramImage(IDB_DRIVE_WARNING);
            m_filled = LoadProgramImage(IDB_BODY_FILLED);
            m_empty = LoadProgramImage(IDB_BODY_EMPTY);
            result = 0;
            return true;
        case WM_TIMER:
            // Timers other than 1 are ignored but still reported as handled.
            if (wParam == kFillTimer)
                OnTimer();
            result = 0;
            return true;
        case WM_NCHITTEST:
            result = HitTestDragsMainWindow(lParam);
            return true;
        default:
            return CXCustomDrawWnd::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
    }
}

void CXUIDiskShrinkWnd::SetCapacities(std::uint64_t shown, std::uint64_t total) {
    m_shown = shown;
    m_total = total;
}

void CXUIDiskShrinkWnd::StartAnimation() {
    if (!IsImageLoaded(m_empty) || m_empty->Width() <= 0)
        return;
    m_current = 0;
    // One step is about one column of the body. For example, a total of 1000 over a 100-pixel body
    // gives 10 per tick, so a shown value of 600 is reached after 60 ticks, about 0.6 s.
    m_step = m_total / static_cast<std::uint64_t>(m_empty->Width());
    SetTimer(m_hWnd, kFillTimer, kFillPeriodMs);
}

void CXUIDiskShrinkWnd::StopAnimation() {
    m_step = 0;
    m_current = 0;
    KillTimer(m_hWnd, kFillTimer);
}

void CXUIDiskShrinkWnd::OnTimer() {
    m_current += m_step;
    // The current value is clamped to the shown capacity before the timer stops, so the last paint
    // ends exactly at the shown share; a shown value of 0 stops at the first tick.
    if (m_current >= m_shown) {
        m_current = m_shown;
        KillTimer(m_hWnd, kFillTimer);
    }
    RedrawNow();
}

int CXUIDiskShrinkWnd::FillColumns() const {
    if (!IsImageLoaded(m_filled) || !IsImageLoaded(m_empty))
        return 0;
    // The columns are counted over the filled body's width, although both pictures must be loaded.
    return ShrinkFillColumns(m_current, m_shown, m_total, m_filled->Width());
}

void CXUIDiskShrinkWnd::DrawContent(Canvas& painter, const Size&) {
    DoPaint(painter);
}

void CXUIDiskShrinkWnd::DoPaint(Canvas& painter) {
    if (IsImageLoaded(m_background))
        m_background->Draw(&painter, 0, 0);
    // With a total of 0 neither body picture is drawn, only the background.
    if (IsImageLoaded(m_filled) && IsImageLoaded(m_empty) && m_total != 0)
        DrawBodySplit(painter, *m_filled, *m_empty, FillColumns());
}

}  // namespace kov
