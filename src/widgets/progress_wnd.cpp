/*
 * Draws the progress bar from three program images loaded on WM_CREATE: the track (left cap, tiled
 * middle, right cap), then the fill on top of it. SetPercent stores the value and redraws, and
 * DrawContent turns m_percent into a pixel width with ProgressFillWidth. Each image that failed to
 * load is skipped, so a missing track still lets the fill draw.
 */
#include "widgets/progress_wnd.h"

#include "resources/resource_ids.h"
#include "widgets/widget_images.h"

namespace kov {
namespace {

constexpr int kCap = 5;        // columns of the track's caps
constexpr int kFillLeft = 12;  // image 210: columns [0, 12) the left end, [12, 18) the right

}  // namespace

// Example: 50 on 376 gives 0.5f * 376 = 188. 33 gives about 0.33f * 376 = 124.08, truncated to
// 124.
int ProgressFillWidth(int percent, int width) {
    const float share = static_cast<float>(static_cast<double>(percent) / 100.0);
    return static_cast<int>(share * static_cast<float>(width));
}

bool CXProgressWnd::ProcessWindowMessage(WindowHandle hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                         LRESULT& result) {
    if (msg == WM_CREATE) {
        m_track = LoadProgramImage(IDB_PROGRESS_TRACK);
        m_fill = LoadProgramImage(IDB_PROGRESS_FILL);
        m_fillEnds = LoadProgramImage(IDB_PROGRESS_FILL_ENDS);
        result = 0;
        return true;
    }
    return CXCustomDrawWnd::ProcessWindowMessage(hwnd, msg, wParam, lParam, result);
}

void CXProgressWnd::SetPercent(int value) {
    // The unsigned cast also rejects negative values, since -1 becomes 4294967295.
    if (static_cast<unsigned>(value) > 99 || value == m_percent)
        return;
    m_percent = value;
    RedrawNow();
}

void CXProgressWnd::DrawContent(Canvas& painter, const Size& size) {
    const int W = size.width();
    if (IsImageLoaded(m_track)) {
        const int w = m_track->Width();
        const int h = m_track->Height();
        // A track no wider than its two caps has no middle to tile, so only the caps are drawn.
        const int tile = w - 2 * kCap;
        m_track->DrawPart(&painter, Point(0, 0), Rect(0, 0, kCap, h));
        if (tile > 0) {
            for (int x = kCap; x < W; x += tile) {
                // The last tile ends exactly where the right cap begins.
                const int at = x + tile > W - kCap ? W - kCap - tile : x;
                m_track->DrawPart(&painter, Point(at, 0), Rect(kCap, 0, tile, h));
            }
        }
        m_track->DrawPart(&painter, Point(W - kCap, 0), Rect(w - kCap, 0, kCap, h));
    }

    // The fill width is 0 at 0 percent and can be at most 99 percent of W.
    const int b = ProgressFillWidth(m_percent, W);
    if (!IsImageLoaded(m_fillEnds))
        return;
    const int endsWidth = m_fillEnds->Width();
    const int h = m_fillEnds->Height();
    // A fill wider than the ends picture draws the whole picture for its left end, stretches the
    // fill picture from column 12 to b - 6, then draws the ends picture's columns from 12 at b - 6
    // as the right end. A narrower fill over 4 pixels squeezes the whole ends picture into b
    // pixels. Anything smaller draws no fill.
    if (b > endsWidth) {
        m_fillEnds->Draw(&painter, 0, 0);
        if (IsImageLoaded(m_fill))
            m_fill->DrawStretched(&painter, Rect(kFillLeft, 0, b - 6 - kFillLeft, 15));
        m_fillEnds->DrawPart(&painter, Point(b - 6, 0),
                             Rect(kFillLeft, 0, endsWidth - kFillLeft, h));
    } else if (b > 4) {
        m_fillEnds->DrawStretched(&painter, Rect(0, 0, b, 15));
    }
}

}  // namespace kov
