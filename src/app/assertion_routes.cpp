#include "app/routes.hpp"

namespace vantorix::app {

void add_assertion_routes(http::Application&) {}

}  // namespace vantorix::app
