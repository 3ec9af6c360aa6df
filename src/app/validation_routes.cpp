#include "app/routes.hpp"

namespace vantorix::app {

void add_validation_routes(http::Application&) {}

}  // namespace vantorix::app
