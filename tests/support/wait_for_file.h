// Waiting for a moment a simulated drive announces (hold_at: it creates a file and holds its
// request until the file is gone), instead of guessing it with a sleep.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace kov::test {

// True once path exists; false only when it has not appeared within limit (a broken test, not a
// slow machine: the limit is far beyond any run here).
inline bool WaitForFile(const std::string& path,
                        std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::error_code ec;
    while (!std::filesystem::exists(path, ec)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace kov::test
