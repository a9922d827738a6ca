// The progress bar of a running check (checking page, 376 x 15 pixels): a track with caps
// at both ends and its middle tiled, and a fill with rounded ends as wide as the percent
// given. Values above 99 are ignored, so the fill never reaches the full width.
#pragma once

#include <memory>

#include "skin/skin_engine.h"
#include "widgets/custom_draw_wnd.h"

namespace kov {

// Fill width of a percent on a bar W pixels wide: percent / 100 in double precision,
// rounded to single precision, times W, truncated toward zero.
int ProgressFillWidth(int percent, int width);

class CXProgressWnd : public CXCustomDrawWnd {
public:
    bool ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // Ignores values above 99 (unsigned comparison) and the current value; otherwise keeps
    // the value and redraws at once.
    void SetPercent(int value);
    int Percent() const { return m_percent; }

protected:
    void DrawContent(Canvas& painter, const Size& size) override;

private:
    std::unique_ptr<SkinImage> m_track;     // 208
    std::unique_ptr<SkinImage> m_fill;      // 209
    std::unique_ptr<SkinImage> m_fillEnds;  // 210
    int m_percent = 0;
};

}  // namespace kov
