/*
 * Runs the backend start-up: set_up reserves a port, starts the backend with its host and port in
 * the environment, stores the child in the shared state and starts a health thread. The thread
 * waits for /health and then posts its outcome to the UI thread. There on_health_outcome opens the
 * main window, gives up with the failure dialog, or, after an early backend exit, repeats set_up
 * on a fresh port while retries remain. shutdown joins the thread before it kills the backend.
 */
#include "shell_lifecycle.hpp"

#include <iostream>

namespace vantorix::desktop {

BackendAddresses backend_addresses(const std::string& port) {
    const std::string base = std::string("http://") + BACKEND_HOST + ":" + port;
    return {port, base + "/health", base + "/"};
}

std::optional<std::string> DesktopLifecycle::set_up() {
    const Outcome<std::string> port = pick_backend_port();
    if (!port.ok()) return port.error();
    const BackendAddresses addresses = backend_addresses(port.value());

    const EnvironmentAdditions environment{{"VANTORIX_DESKTOP_HOST", BACKEND_HOST},
                                           {"VANTORIX_DESKTOP_PORT", addresses.port}};
    const Outcome<std::filesystem::path> program = resolve_backend_program();
    if (!program.ok()) return program.error();
    Outcome<BackendChild> child = start_backend_process(program.value(), environment);
    if (!child.ok()) return child.error();
    std::cout << "vantorix_desktop: backend started (pid " << child.value().pid() << ", port " << addresses.port << ")"
              << std::endl;
    store_backend(state_, std::move(child.value()));

    // Replacing a finished health thread joins it; it has already handed over its outcome.
    health_thread_ = std::jthread([this, addresses](std::stop_token stop) { watch_health(stop, addresses); });
    return std::nullopt;
}

void DesktopLifecycle::shutdown() {
    health_thread_.request_stop();
    // Joining its own thread would throw, so a call from the health thread itself only requests
    // the stop.
    if (health_thread_.joinable() && health_thread_.get_id() != std::this_thread::get_id()) health_thread_.join();
    stop_backend(state_);
}

void DesktopLifecycle::watch_health(std::stop_token stop, BackendAddresses addresses) {
    const HealthOutcome outcome = wait_for_backend_health(addresses.health_url, policy_, stop,
                                                          [this] { return backend_exit_status(state_).has_value(); });
    // A cancelled wait means shutdown is under way, so nothing is posted.
    if (outcome.status == HealthStatus::cancelled) return;
    platform_.post_to_ui([this, outcome, addresses] { on_health_outcome(outcome, addresses); });
}

void DesktopLifecycle::on_health_outcome(const HealthOutcome& outcome, const BackendAddresses& addresses) {
    switch (outcome.status) {
        case HealthStatus::healthy:
            std::cout << "vantorix_desktop: backend healthy after " << outcome.attempts << " attempt(s)" << std::endl;
            platform_.open_main_window(addresses.ui_url);
            return;
        case HealthStatus::failed:
            give_up(outcome.message);
            return;
        case HealthStatus::backend_exited: {
            // Read from the status that was cached when the predicate reaped the child.
            const std::optional<int> status = backend_exit_status(state_);
            const std::string how = status ? describe_wait_status(*status) : "unknown status";
            std::cout << "vantorix_desktop: backend exited early (" << how << ")" << std::endl;
            // With BACKEND_START_RETRIES at 1, the first early exit starts the backend again and
            // the second one gives up.
            if (retries_left_ <= 0) {
                give_up("Vantorix backend exited before becoming healthy (" + how + ").");
                return;
            }
            --retries_left_;
            // Runs on the UI thread, as set_up requires; the new child replaces the exited one in
            // the state.
            if (const std::optional<std::string> error = set_up()) give_up(*error);
            return;
        }
        case HealthStatus::cancelled:
            return;
    }
}

void DesktopLifecycle::give_up(const std::string& message) {
    // The backend is stopped first because the dialog blocks until it is dismissed.
    stop_backend(state_);
    platform_.fail_with_dialog(message);
}

}  // namespace vantorix::desktop
