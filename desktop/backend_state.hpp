// The shell's only shared state: the running backend child, guarded by a mutex.
#pragma once

#include <mutex>
#include <optional>

#include "backend_process.hpp"

namespace vantorix::desktop {

struct BackendState {
    std::mutex mutex;
    std::optional<BackendChild> child;  // empty before the start and after the stop
};

// Puts a newly started child into the state, replacing any previous one.
void store_backend(BackendState& state, BackendChild child);

// Takes the child out of the state and kills it. Idempotent: a second call finds nothing to kill.
void stop_backend(BackendState& state);

// The wait status of the stored child if it has already ended, else nothing.
std::optional<int> backend_exit_status(BackendState& state);

enum class RunEvent { exit_requested, exit, other };

// The backend is stopped on the exit request and again on the exit itself; the request is never vetoed.
void _handle_run_event(BackendState& state, RunEvent event);

}  // namespace vantorix::desktop
