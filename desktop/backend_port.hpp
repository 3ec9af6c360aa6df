// Reservation of a free loopback port for the backend.
#pragma once

#include <string>

#include "outcome.hpp"

namespace vantorix::desktop {

// The port the OS handed out for 127.0.0.1, as decimal text. It is free at that moment only: the socket is
// closed before the backend binds it.
Outcome<std::string> pick_backend_port();

}  // namespace vantorix::desktop
