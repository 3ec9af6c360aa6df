#pragma once
#include "http/application.hpp"

// Each subsystem's endpoints are added to the one application here.
namespace vantorix::app {

void add_core_routes(http::Application& app);

}  // namespace vantorix::app
