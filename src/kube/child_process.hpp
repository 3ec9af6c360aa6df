#pragma once
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

// A child program started from an argument list (no shell) in its own process group, with no input and
// both output streams captured. The whole group is killed when the time limit passes or the owner goes
// away early; the child is always reaped.
namespace vantorix::kube {

struct ProcessOutcome {
    enum class Kind { exited, not_found, timed_out, start_failed };
    Kind kind = Kind::exited;
    int exit_status = 0;    // exit code, or 128 + signal number when killed by a signal
    std::string out;        // raw bytes of standard output
    std::string err;        // raw bytes of standard error
    std::string failure;    // why it could not start (start_failed)
};

using Environment = std::vector<std::pair<std::string, std::string>>;

class ChildProcess {
public:
    // Starts argv[0] (a path, or a bare name looked up in PATH) with the inherited environment plus
    // `overrides` (later entries win). Never throws for a program that cannot start: see outcome().
    ChildProcess(const std::vector<std::string>& argv, const Environment& overrides = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads both streams to the end and waits for the exit, at most `limit` in all.
    ProcessOutcome wait(std::chrono::milliseconds limit);

    pid_t pid() const { return pid_; }

private:
    void kill_group();
    void reap();

    pid_t pid_ = -1;
    bool reaped_ = true;
    int out_fd_ = -1;
    int err_fd_ = -1;
    ProcessOutcome outcome_;
};

// Convenience: start and wait.
ProcessOutcome run_process(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                           const Environment& overrides = {});

}  // namespace vantorix::kube
