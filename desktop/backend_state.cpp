/*
 * Keeps the one backend child in BackendState and guards every access with its mutex. Children are
 * moved out under the lock and killed only after the lock is released, so the blocking wait in
 * kill never holds it.
 */
#include "backend_state.hpp"

#include <system_error>
#include <utility>

namespace vantorix::desktop {

void store_backend(BackendState& state, BackendChild child) {
    // `previous` outlives the lock scope, so the replaced child's destructor kills it after the
    // mutex is free.
    std::optional<BackendChild> previous;
    {
        std::lock_guard lock(state.mutex);
        previous = std::exchange(state.child, std::move(child));
    }
}

void stop_backend(BackendState& state) {
    std::optional<BackendChild> taken;
    try {
        std::lock_guard lock(state.mutex);
        taken = std::exchange(state.child, std::nullopt);
    } catch (const std::system_error&) {
        return;  // the lock itself failed: nothing safe to do
    }
    if (taken) taken->kill();
}

std::optional<int> backend_exit_status(BackendState& state) {
    std::lock_guard lock(state.mutex);
    if (!state.child) return std::nullopt;
    return state.child->exit_status();
}

void _handle_run_event(BackendState& state, RunEvent event) {
    // Both events stop the backend; on the second one the state is already empty.
    if (event == RunEvent::exit_requested || event == RunEvent::exit) stop_backend(state);
}

}  // namespace vantorix::desktop
