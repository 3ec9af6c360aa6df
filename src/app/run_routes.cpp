#include "app/routes.hpp"

namespace vantorix::app {

void add_run_routes(http::Application&) {}

}  // namespace vantorix::app
