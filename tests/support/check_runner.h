// Runs a capacity check to its end on a plain message queue, as the windows would,
// recording every message the worker posts.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "drives/udisk_info.h"
#include "engine/check_codes.h"
#include "engine/message_queue.h"
#include "engine/udisk_check.h"

namespace kov::test {

struct RunRecord {
    std::vector<int> progress;
    int doneMessages = 0;
    bool timedOut = false;
};

// Begins the check, pumps messages until WM_CHECK_DONE, and makes sure no second done message
// follows.
// onProgress runs on this thread for each progress value, with the check, as the page would.
inline RunRecord RunToEnd(CUDiskCheck& check, const UDiskInfo& info,
                          const std::function<void(CUDiskCheck&, int)>& onProgress = {},
                          std::chrono::seconds limit = std::chrono::seconds(300)) {
    MessageQueue queue;
    SetMessagePoster(&queue);
    check.m_hNotifyWnd = queue.CreateWindowHandle();
    RunRecord record;
    check.Begin(info);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (record.doneMessages == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            record.timedOut = true;
            check.Stop(false, 0);
        }
        auto m = queue.Wait(std::chrono::milliseconds(50));
        if (!m) continue;
        if (m->msg == WM_CHECK_PROGRESS) {
            record.progress.push_back(static_cast<int>(m->lParam));
            if (onProgress) onProgress(check, static_cast<int>(m->lParam));
        } else if (m->msg == WM_CHECK_DONE) {
            ++record.doneMessages;
        }
    }
    check.Join(UINT32_MAX);
    while (auto m = queue.TryTake())
        if (m->msg == WM_CHECK_DONE) ++record.doneMessages;
    SetMessagePoster(nullptr);
    return record;
}

}  // namespace kov::test
