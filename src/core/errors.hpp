#pragma once
#include <stdexcept>
#include <string>

namespace vantorix {

// Bad input, a refused target, a parse error: answered 400 by handlers.
struct ValueError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A stored thing that does not exist: answered 404 by handlers.
struct NotFoundError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace vantorix

namespace vantorix {

// A failure that already knows its HTTP answer (401, 403, 503 ...): {"detail": message}.
struct HttpError : std::runtime_error {
    HttpError(int status_code, const std::string& detail) : std::runtime_error(detail), status(status_code) {}
    int status;
};

}  // namespace vantorix
