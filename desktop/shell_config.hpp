// Fixed configuration of the desktop shell and every text it shows or writes.
#pragma once

#include <chrono>

namespace vantorix::desktop {

inline constexpr const char* PRODUCT_NAME = "Vantorix";
inline constexpr const char* BUNDLE_IDENTIFIER = "com.vantorix.desktop";

inline constexpr const char* BACKEND_PROGRAM = "vantorix-backend";
inline constexpr const char* BACKEND_HOST = "127.0.0.1";

inline constexpr const char* MAIN_WINDOW_LABEL = "main";
inline constexpr const char* MAIN_WINDOW_TITLE = "Vantorix";
inline constexpr int MAIN_WINDOW_WIDTH = 1440;
inline constexpr int MAIN_WINDOW_HEIGHT = 960;
inline constexpr int MAIN_WINDOW_MIN_WIDTH = 1100;
inline constexpr int MAIN_WINDOW_MIN_HEIGHT = 760;

inline constexpr std::chrono::milliseconds HEALTH_DEADLINE{20000};
inline constexpr std::chrono::milliseconds HEALTH_ATTEMPT_TIMEOUT{2000};
inline constexpr std::chrono::milliseconds HEALTH_PAUSE{250};

// A backend that exits before it is healthy most likely lost its port to another program between the
// reservation and its bind; one more start on a fresh port covers that race.
inline constexpr int BACKEND_START_RETRIES = 1;

inline constexpr const char* BUILD_FAILURE_TEXT = "error while building Vantorix desktop shell";
inline constexpr const char* FAILURE_DIALOG_TITLE = "Vantorix backend failed";
inline constexpr const char* PORT_RESERVE_FAILURE = "Failed to reserve a Vantorix backend port: ";
inline constexpr const char* PORT_READ_FAILURE = "Failed to read reserved Vantorix backend port: ";
inline constexpr const char* SIDECAR_PREPARE_FAILURE = "Failed to prepare Vantorix backend sidecar: ";
inline constexpr const char* SIDECAR_START_FAILURE = "Failed to start Vantorix backend sidecar: ";
inline constexpr const char* HEALTH_CLIENT_FAILURE = "Failed to build health-check client: ";
inline constexpr const char* HEALTH_TIMEOUT_TEXT = "Vantorix backend did not become healthy in time.";

// Test hooks: another backend program, a shorter health deadline, a failure dialog that dismisses itself.
inline constexpr const char* BACKEND_PATH_ENV = "VANTORIX_DESKTOP_BACKEND_PATH";
inline constexpr const char* HEALTH_DEADLINE_ENV = "VANTORIX_DESKTOP_HEALTH_DEADLINE_MS";
inline constexpr const char* DIALOG_TIMEOUT_ENV = "VANTORIX_DESKTOP_DIALOG_TIMEOUT_MS";

}  // namespace vantorix::desktop
