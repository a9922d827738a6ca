// Runs a program of the build as a user would, with stdin from /dev/null, capturing its
// output and exit status; optionally sends it a signal after a delay.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kov::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when killed by a signal
    std::string out, err;
};

struct SignalAfter {
    int signal;
    std::chrono::milliseconds delay;
};

// A signal at a moment the test chose: when a simulated drive (hold_at, or the rig's armed hold)
// says it holds a request by creating holdFile, the signal goes to the process and the file is
// removed, which lets the drive serve the request it held.
struct SignalAtHold {
    int signal;
    std::string holdFile;
};

// Children keep their recovery journals in a folder of this test process, never in the
// user's own state folder, unless a test names one; the folder goes with the process.
struct ChildStateDir {
    std::string path = "/tmp/kov-test-journals-" + std::to_string(::getpid());
    ~ChildStateDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
inline ChildStateDir g_childStateDir;

inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const std::vector<std::string>& extraEnv,
                                std::optional<SignalAfter> signalAfter,
                                std::optional<SignalAtHold> signalAtHold);

inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const std::vector<std::string>& extraEnv = {},
                                std::optional<SignalAfter> signalAfter = std::nullopt) {
    return RunProcess(argv, extraEnv, signalAfter, std::nullopt);
}

inline ProcessResult RunProcess(const std::vector<std::string>& argv,
                                const std::vector<std::string>& extraEnv,
                                std::optional<SignalAfter> signalAfter,
                                std::optional<SignalAtHold> signalAtHold) {
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        if (!std::getenv("KOV_UDISK_STATE_DIR"))
            setenv("KOV_UDISK_STATE_DIR", g_childStateDir.path.c_str(), 1);
        for (const std::string& e : extraEnv)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    ProcessResult r;
    const auto start = std::chrono::steady_clock::now();
    bool signalled = false;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        int timeout = 50;
        if (signalAfter && !signalled &&
            std::chrono::steady_clock::now() - start >= signalAfter->delay) {
            kill(pid, signalAfter->signal);
            signalled = true;
        }
        if (signalAtHold && !signalled) {
            timeout = 1;
            if (access(signalAtHold->holdFile.c_str(), F_OK) == 0) {
                kill(pid, signalAtHold->signal);
                signalled = true;
                unlink(signalAtHold->holdFile.c_str());
            }
        }
        if (poll(fds, 2, timeout) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace kov::test
