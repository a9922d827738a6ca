// The checker's progress bar on a terminal: one line redrawn in place.
#pragma once

#include <cstdio>

namespace kov {

class ProgressBar {
public:
    explicit ProgressBar(std::FILE* out) : m_out(out) {}
    // Redraws the line for a progress value 0..100 and an optional note.
    void Show(int value, const char* note);
    // Ends the line so that following text starts on a fresh one.
    void Finish();

private:
    std::FILE* m_out;
    bool m_drawn = false;
};

// What the run is doing at a progress value.
const char* StageName(int value);

}  // namespace kov
