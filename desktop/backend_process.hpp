// The backend child process: where its program is, how it is started, and the handle that owns it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "outcome.hpp"

namespace vantorix::desktop {

using EnvironmentAdditions = std::vector<std::pair<std::string, std::string>>;

// Owns one started child. Killing or reaping it twice is harmless; the pid is never signalled once the child
// has been reaped, so a recycled pid cannot be hit.
class BackendChild {
public:
    explicit BackendChild(pid_t pid) : pid_(pid) {}
    BackendChild(BackendChild&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    BackendChild& operator=(BackendChild&& other) noexcept;
    BackendChild(const BackendChild&) = delete;
    BackendChild& operator=(const BackendChild&) = delete;
    // A handle that goes away still owns its child: the child is killed rather than left running unowned.
    ~BackendChild() { kill(); }

    pid_t pid() const { return pid_; }
    // Forced kill (SIGKILL), then waits for the child so it leaves no zombie. Errors are ignored.
    void kill();
    // The child's wait status if it has ended (and reaps it), else nothing. Never blocks.
    std::optional<int> exit_status();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The backend program: the test hook's path when set, else `vantorix-backend` beside this executable.
Outcome<std::filesystem::path> resolve_backend_program();

// Starts `program` without arguments, with the inherited environment plus `additions` (which win over
// inherited values), standard input and output on /dev/null. On Linux the child is killed when the thread
// that started it dies, so only the main thread may call this.
Outcome<BackendChild> start_backend_process(const std::filesystem::path& program, const EnvironmentAdditions& additions);

// "exit status N" or "killed by signal N", for messages.
std::string describe_wait_status(int status);

}  // namespace vantorix::desktop
