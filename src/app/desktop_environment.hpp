#pragma once
#include <filesystem>

namespace vantorix {

// The per-user application folder: "Library/Application Support/Vantorix" under the home folder on
// macOS; $XDG_DATA_HOME/Vantorix (default ~/.local/share/Vantorix) elsewhere.
std::filesystem::path application_folder();

// Creates the scenarios folder and sets the desktop defaults of the environment that the caller has
// not set already. Throws when the folder cannot be created.
void _configure_desktop_environment();

}  // namespace vantorix
