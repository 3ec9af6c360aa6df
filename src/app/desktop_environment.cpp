/*
 * Finds the per-user application folder and prepares the backend's environment: it creates a
 * scenarios folder there and sets defaults for the scenario path, private targets, allowed hosts
 * and allowed origins.
 */
#include "app/desktop_environment.hpp"

#include <cstdlib>
#include <stdexcept>

namespace vantorix {

namespace {
std::filesystem::path home_folder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME throws; main reports the error and exits with status 1.
    if (home == nullptr || *home == '\0') throw std::runtime_error("HOME is not set");
    return home;
}
}  // namespace

std::filesystem::path application_folder() {
#ifdef __APPLE__
    return home_folder() / "Library" / "Application Support" / "Vantorix";
#else
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An empty XDG_DATA_HOME counts as unset.
    if (xdg != nullptr && *xdg != '\0') return std::filesystem::path(xdg) / "Vantorix";
    return home_folder() / ".local" / "share" / "Vantorix";
#endif
}

void _configure_desktop_environment() {
    const std::filesystem::path scenarios = application_folder() / ".scenarios";
    std::filesystem::create_directories(scenarios);  // throws filesystem_error when it cannot
    // Passing 0 as setenv's last argument keeps values the caller already set, so only missing
    // variables get these defaults.
    const int keep_existing = 0;
    setenv("VANTORIX_SCENARIOS_DIR", scenarios.string().c_str(), keep_existing);
    setenv("VANTORIX_ALLOW_PRIVATE_TARGETS", "true", keep_existing);
    setenv("VANTORIX_ALLOWED_HOSTS", "localhost,127.0.0.1", keep_existing);
    setenv("VANTORIX_ALLOWED_ORIGINS", "http://127.0.0.1:8765,http://localhost:8765", keep_existing);
}

}  // namespace vantorix
