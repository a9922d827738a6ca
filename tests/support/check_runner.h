// Runs a capacity check to its end, as its owner would, recording every event the worker
// reports.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "drives/udisk_info.h"
#include "engine/udisk_check.h"

namespace kov::test {

struct RunRecord {
    std::vector<int> progress;
    int doneMessages = 0;
    bool timedOut = false;
};

// Begins the check, takes its events until the end, and makes sure no second end follows.
// onProgress runs on this thread for each progress value, with the check, as the page would.
inline RunRecord RunToEnd(CUDiskCheck& check, const UDiskInfo& info,
                          const std::function<void(CUDiskCheck&, int)>& onProgress = {},
                          std::chrono::seconds limit = std::chrono::seconds(300)) {
    CheckEventQueue events;
    check.m_observer = &events;
    RunRecord record;
    check.Begin(info);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (record.doneMessages == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            record.timedOut = true;
            check.Stop(false, 0);
        }
        auto e = events.Wait(std::chrono::milliseconds(50));
        if (!e)
            continue;
        if (!e->done) {
            record.progress.push_back(e->progress);
            if (onProgress)
                onProgress(check, e->progress);
        } else {
            ++record.doneMessages;
        }
    }
    check.Join(UINT32_MAX);
    check.m_observer = nullptr;
    while (auto e = events.TryTake())
        if (e->done)
            ++record.doneMessages;
    return record;
}

}  // namespace kov::test
