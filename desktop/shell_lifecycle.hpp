// The portable part of the shell: set-up, the health thread and what follows it. Window, dialog and event
// loop belong to a platform layer (gtk_shell.cpp) behind `ShellPlatform`.
#pragma once

#include <optional>
#include <string>
#include <thread>

#include "backend_health.hpp"
#include "backend_port.hpp"
#include "backend_state.hpp"

namespace vantorix::desktop {

// What the lifecycle asks of the windowing toolkit. Every call except `post_to_ui` is made on the UI thread.
class ShellPlatform {
public:
    virtual ~ShellPlatform() = default;
    // Runs `task` later on the UI thread; callable from any thread.
    virtual void post_to_ui(std::function<void()> task) = 0;
    // Creates the "main" window on `ui_url`; a failure to create it is ignored.
    virtual void open_main_window(const std::string& ui_url) = 0;
    // Shows the blocking failure dialog with `message`, then ends the application with exit status 1.
    virtual void fail_with_dialog(const std::string& message) = 0;
};

struct BackendAddresses {
    std::string port;
    std::string health_url;
    std::string ui_url;
};

BackendAddresses backend_addresses(const std::string& port);

class DesktopLifecycle {
public:
    DesktopLifecycle(BackendState& state, ShellPlatform& platform, HealthPolicy policy)
        : state_(state), platform_(platform), policy_(policy) {}
    DesktopLifecycle(const DesktopLifecycle&) = delete;
    DesktopLifecycle& operator=(const DesktopLifecycle&) = delete;
    ~DesktopLifecycle() { shutdown(); }

    // Reserves a port, starts the backend on it and starts the health thread; does not wait for the backend.
    // The error text when any step fails. UI thread only (the backend dies with the thread that started it).
    std::optional<std::string> set_up();

    // Stops the health thread and the backend. Safe to call more than once.
    void shutdown();

private:
    void watch_health(std::stop_token stop, BackendAddresses addresses);
    void on_health_outcome(const HealthOutcome& outcome, const BackendAddresses& addresses);
    void give_up(const std::string& message);

    BackendState& state_;
    ShellPlatform& platform_;
    HealthPolicy policy_;
    int retries_left_ = BACKEND_START_RETRIES;
    std::jthread health_thread_;
};

}  // namespace vantorix::desktop
