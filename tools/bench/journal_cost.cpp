// What the recovery journal costs a check: whole runs on simulated drives with a
// per-request latency like a USB stick's, with and without the journal, wall time each.
//
//   build/bin/kov-bench-journal [LATENCY] [REPEATS]      (defaults: 1ms, 3)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "drives/own_target.h"
#include "engine/journal.h"
#include "engine/udisk_check.h"
#include "sim/sim_model.h"

namespace {

using namespace kov;
namespace fs = std::filesystem;

// Times one whole check of the drive at path, from Configure until the observer reports done and
// the worker is joined; stores the run's sample count in samples and returns wall seconds.
double RunOnce(const std::string& path, bool journal, const std::string& journalDir,
               std::size_t* samples) {
    auto info = DescribeOwnTarget(path, nullptr);
    info->letter = 'B';
    CheckEventQueue events;
    CUDiskCheck check;
    check.m_observer = &events;
    check.m_journalEnabled = journal;
    check.m_journalDir = journalDir;
    // The clock starts before Configure, so setup and the journal's work both count towards the
    // time.
    const auto start = std::chrono::steady_clock::now();
    check.Configure(*info);
    // Wait returns after at most a second with or without an event; only an event marked done ends
    // the loop.
    for (;;) {
        auto e = events.Wait(std::chrono::seconds(1));
        if (e && e->done)
            break;
    }
    check.Join(UINT32_MAX);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A run that ends with an error is reported but still timed and counted.
    if (check.m_result != CHECK_OK)
        std::fprintf(stderr, "run ended with %d\n", check.m_result);
    *samples = check.m_sampleCount;
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string latency = argc > 1 ? argv[1] : "1ms";
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    const fs::path dir =
        fs::temp_directory_path() / ("kov-bench-journal-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The journal goes where a user's would: the home folder's file system, not /tmp.
    const std::string journalDir = JournalDirectory() + "-bench";
    std::printf("%-34s %8s %12s %12s %9s\n", "drive", "samples", "without (s)", "with (s)", "cost");
    // Each description becomes a simulated drive path such as the prefix followed by
    // "reported=8G,latency=1ms,file=<dir>/drive.img".
    for (const char* model : {"reported=8G", "reported=16G", "reported=64G,real=8G"}) {
        const std::string path = std::string(kSimPrefix) + model + ",latency=" + latency +
                                 ",file=" + (dir / "drive.img").string();
        double without = 0, with = 0;
        std::size_t samples = 0;
        // Runs alternate without and with the journal on the same image; samples keeps the last
        // run's count.
        for (int i = 0; i < repeats; ++i) {
            without += RunOnce(path, false, journalDir, &samples);
            with += RunOnce(path, true, journalDir, &samples);
        }
        without /= repeats;
        with /= repeats;
        // Cost is the relative slowdown: 10.0 s without and 11.0 s with prints 10.0%.
        std::printf("%-34s %8zu %12.3f %12.3f %8.1f%%\n",
                    (std::string(model) + " @" + latency).c_str(), samples, without, with,
                    100.0 * (with - without) / without);
        // Each model starts without the previous model's image file.
        fs::remove(dir / "drive.img");
    }
    fs::remove_all(dir);
    // The bench journal folder sits beside the user's own journal, not under dir, so it is removed
    // separately.
    fs::remove_all(journalDir);
    return 0;
}
