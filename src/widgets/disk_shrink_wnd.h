// The drive graphic of a shrunk result (206 x 87 pixels): over the grey drive picture the
// body fills green up to the share of the nominal capacity that the drive really holds,
// growing by the total divided by the body's width every 10 ms (timer 1).
#pragma once

#include <cstdint>
#include <memory>

#include "skin/skin_engine.h"
#include "widgets/custom_draw_wnd.h"

namespace kov {

// Where the green part ends: bodyWidth x min(current, shown) / total, in unsigned 64-bit
// arithmetic with integer division; 0 for a total of 0.
int ShrinkFillColumns(std::uint64_t current, std::uint64_t shown, std::uint64_t total,
                      int bodyWidth);

class CXUIDiskShrinkWnd : public CXCustomDrawWnd {
public:
    static constexpr std::uintptr_t kFillTimer = 1;
    static constexpr UINT kFillPeriodMs = 10;

    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    void SetCapacities(std::uint64_t shown, std::uint64_t total);
    // Only with the empty body loaded and wider than 0: current 0, step = total / its width,
    // timer 1 every 10 ms.
    void StartAnimation();
    // Step 0, current 0; timer 1 stops.
    void StopAnimation();

    std::uint64_t ShownCapacity() const { return m_shown; }
    std::uint64_t TotalCapacity() const { return m_total; }
    std::uint64_t Step() const { return m_step; }
    std::uint64_t CurrentCapacity() const { return m_current; }
    // The column where the green part ends in the next paint; 0 without the body pictures.
    int FillColumns() const;

protected:
    virtual void DoPaint(Canvas& painter);
    void DrawContent(Canvas& painter, const Size& size) override;

private:
    void OnTimer();

    std::unique_ptr<SkinImage> m_background;  // 221
    std::unique_ptr<SkinImage> m_filled;      // 223
    std::unique_ptr<SkinImage> m_empty;       // 225
    std::uint64_t m_shown = 0;
    std::uint64_t m_total = 0;
    std::uint64_t m_step = 0;
    std::uint64_t m_current = 0;
};

}  // namespace kov
