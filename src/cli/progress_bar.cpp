/*
 * Draws a 40-column bar of '#' and '-' for a percentage clamped to 0..100, each time returning to
 * the line's start and clearing it so the bar redraws in place. Finish ends the line with a
 * newline only when a bar was drawn since the last Finish.
 */
#include "cli/progress_bar.h"

#include <algorithm>
#include <string>

namespace kov {

const char* StageName(int value) {
    if (value < 4)
        return "opening";
    if (value < 15)
        return "planning samples";
    if (value < 50)
        return "writing samples";
    if (value < 90)
        return "verifying samples";
    return "restoring samples";
}

void ProgressBar::Show(int value, const char* note) {
    constexpr int kWidth = 40;
    value = std::clamp(value, 0, 100);
    // Integer division rounds down: 37 gives 37*40/100 = 14 columns of '#' and 26 of '-'.
    const int filled = value * kWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '-');
    std::fprintf(m_out, "\r\033[K[%s] %3d%%  %s", bar.c_str(), value,
                 note ? note : StageName(value));
    std::fflush(m_out);
    m_drawn = true;
}

void ProgressBar::Finish() {
    if (m_drawn)
        std::fputc('\n', m_out);
    m_drawn = false;
}

}  // namespace kov
